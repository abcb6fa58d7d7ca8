/*
 * Drops the first four characters of a firmware text: "ABCD0360" gives "0360", "ABCD" gives false.
 */
#include "features/diagnostics/FirmwareRevision.h"

bool FirmwareRevision::Get(const std::string& firmware, std::string& revision)
{
    if (firmware.size() <= 4)
    {
        revision.clear();
        return false;
    }
    revision = firmware.substr(4);
    return true;
}
