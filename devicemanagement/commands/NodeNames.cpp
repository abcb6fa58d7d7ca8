/*
 * Stateless string helpers that test a half-open character range for ASCII digits and cut a path
 * to its last component.
 */
#include "devicemanagement/commands/NodeNames.h"

namespace DeviceManagement
{

namespace NodeNames
{

bool AllDigits(const std::string& text, size_t from, size_t to)
{
    // An empty range counts as false.
    if (from >= to || to > text.size())
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// "/dev/sda" gives "sda"; a trailing slash gives an empty string.
std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace NodeNames

} // namespace DeviceManagement
