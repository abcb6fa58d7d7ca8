/*
 * Decodes the five dwords of a buffer descriptor and prints them as decimal lines.
 */
#include "features/diagnostics/NlogDescriptor.h"

#include "core/StringConversions.h"
#include "features/diagnostics/Log.h"

namespace ReadLog
{

NlogDescriptor NlogDescriptor::From(const uint8_t* bytes)
{
    NlogDescriptor descriptor;
    // The length passed is the fixed 20, not the size of the caller's buffer, so the check inside
    // ReadUInt32 only catches a null pointer here, which leaves the fields 0.
    descriptor.Name = Log::ReadUInt32(bytes, Bytes, 0);
    descriptor.Num = Log::ReadUInt32(bytes, Bytes, 4);
    descriptor.BufPtr = Log::ReadUInt32(bytes, Bytes, 8);
    descriptor.BufSize = Log::ReadUInt32(bytes, Bytes, 12);
    descriptor.Config = Log::ReadUInt32(bytes, Bytes, 16);
    return descriptor;
}

std::string NlogDescriptor::ToText() const
{
    return "Name: " + ToDecimalString(Name) + "\nNum: " + ToDecimalString(Num) + "\nBufPtr: " +
           ToDecimalString(BufPtr) + "\nBufSize: " + ToDecimalString(BufSize) + "\nConfig: " +
           ToDecimalString(Config) + "\n";
}

} // namespace ReadLog
