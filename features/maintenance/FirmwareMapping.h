#pragma once

#include "core/Attribute.h"

// The fields of a target-firmware mapping: the attribute collection a firmware source answers
// for one drive.
namespace FirmwareMapping
{
namespace Attr
{
extern const Attribute Source;      // string; declared only
extern const Attribute Package;     // vector_string: the binaries to send, in order
extern const Attribute Destination; // string: what the update brings (message interface)
extern const Attribute Status;      // uint64: the verdict, see MappingStatus
} // namespace Attr

// The values of "Status" and what they mean to the update.
struct MappingStatus
{
    enum : uint64_t
    {
        Current = 0,        // the drive's firmware is current (18)
        Update = 1,         // an update applies (any value not named here does too)
        Unsupported = 2,    // 67
        PreProduction = 3,  // 66
        ContactSupport = 4, // 68
        NotOnPlatform = 5,  // 69
        Representative = 6, // 103
        NotFound = 900,     // no source offered a mapping (302 without a file)
    };
};
} // namespace FirmwareMapping
