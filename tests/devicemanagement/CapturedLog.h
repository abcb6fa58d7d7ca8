#pragma once

#include "tests/support/CapturedLog.h"

namespace DeviceTest
{

// The device tests keep records of every level the logger knows and above.
class CapturedLog : public QuillonTest::CapturedLog
{
public:
    CapturedLog() : QuillonTest::CapturedLog(5) {}
};

} // namespace DeviceTest
