/*
 * Sets or removes the sector size that the command set tests run with, and copies a taskfile into
 * an array that can be compared whole.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "tests/support/CapturedLog.h"

namespace QuillonTest
{

// A device attribute store with a sector size (or none with 0).
inline void SetSectorSize(AttributeCollection& attributes, uint32_t bytes)
{
    if (bytes == 0)
        attributes.Remove(DeviceManagement::DevAttr::SectorSize);
    else
        attributes.Add(new Attribute(DeviceManagement::DevAttr::SectorSize, bytes));
}

// The pointer must lead to at least eight readable bytes; exactly eight are copied, whatever type
// they came from.
inline std::array<uint8_t, 8> TaskfileBytes(const void* taskfile)
{
    std::array<uint8_t, 8> bytes{};
    const auto* source = static_cast<const uint8_t*>(taskfile);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = source[i];
    return bytes;
}

} // namespace QuillonTest
