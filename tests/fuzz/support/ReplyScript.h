#pragma once

#include <cstdint>
#include <vector>

#include "support/FuzzInput.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

// Device replies taken from the input one after the other, as a drive answers the commands it
// is sent: each reply is a small header (its statuses, its data length) and its data. When the
// input is spent every further command gets an all-zero reply of no data.
class ReplyScript
{
public:
    explicit ReplyScript(FuzzInput& input) : input_(input) {}
    QuillonTest::ScsiReply Scsi(const QuillonTest::ScsiRequest& request);
    QuillonTest::NvmeReply Nvme(const QuillonTest::NvmeRequest& request);
    QuillonTest::FakeSatDevice::AtaResult Ata(const QuillonTest::FakeSatDevice::AtaCommand& command);

private:
    std::vector<uint8_t> Data(uint32_t limit);
    FuzzInput& input_;
};
