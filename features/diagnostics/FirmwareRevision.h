#pragma once

#include <string>

// The firmware revision of the maker's drives: the Firmware text from its fifth character on.
// Revisions compare as text, byte by byte, a proper prefix sorting first ("02M" < "02M0").
class FirmwareRevision
{
public:
    // True and the revision when the firmware text is longer than four characters; false and ""
    // otherwise (there is then no revision to compare).
    static bool Get(const std::string& firmware, std::string& revision);
};
