#pragma once

#include <array>
#include <cstdint>

namespace DeviceManagement
{

// The 64-byte images of the last command sent and the last response received that every path
// keeps: zero at construction, rewritten by every command. Never holds a data buffer.
using CommandImage = std::array<uint8_t, 64>;
using LastCommandImage = CommandImage;
using LastResponseImage = CommandImage;

} // namespace DeviceManagement
