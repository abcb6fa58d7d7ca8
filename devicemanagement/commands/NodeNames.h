#pragma once

#include <cstddef>
#include <string>

namespace DeviceManagement
{

// Small tests on device node names ("nvme0n1", "/dev/sg3"), shared by the paths and adapters
// that take such names apart.
namespace NodeNames
{

// True when text[from, to) is not empty and holds only '0'..'9'; false when `to` is past the end.
bool AllDigits(const std::string& text, size_t from, size_t to);

// What follows the last '/', or the whole text when there is none.
std::string BaseName(const std::string& path);

} // namespace NodeNames

} // namespace DeviceManagement
