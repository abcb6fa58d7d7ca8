/*
 * Decodes the leading fields of an Nlog image header and prints them as decimal lines, one field
 * to a line.
 */
#include "features/diagnostics/NlogHeader.h"

#include "core/Platform.h"
#include "core/StringConversions.h"
#include "features/diagnostics/Log.h"

namespace ReadLog
{

NlogHeader NlogHeader::From(const uint8_t* bytes)
{
    NlogHeader header;
    // The 16-bit fields do not pass through Log::ReadUInt32 and its null and length check, so they
    // rest on the caller having 52 bytes there.
    header.VersionMajor = ReadUInt16LE(bytes, 0);
    header.VersionMinor = ReadUInt16LE(bytes, 2);
    header.NumNlogs = Log::ReadUInt32(bytes, Bytes, 4);
    header.TotalBytes = Log::ReadUInt32(bytes, Bytes, 8);
    header.HeaderBytes = Log::ReadUInt32(bytes, Bytes, 12);
    header.TimestampVersionMajor = ReadUInt16LE(bytes, 16);
    // The last field taken ends at byte 20; the rest of the header is not decoded.
    header.TimestampVersionMinor = ReadUInt16LE(bytes, 18);
    return header;
}

std::string NlogHeader::ToText() const
{
    return "VersionMajor: " + ToDecimalString(VersionMajor) + "\nVersionMinor: " + ToDecimalString(VersionMinor) +
           "\nNumNlogs: " + ToDecimalString(NumNlogs) + "\nTotalBytes: " + ToDecimalString(TotalBytes) +
           "\nHeaderBytes: " + ToDecimalString(HeaderBytes) +
           "\nTimestampVersionMajor: " + ToDecimalString(TimestampVersionMajor) +
           "\nTimestampVersionMinor: " + ToDecimalString(TimestampVersionMinor) + "\n";
}

} // namespace ReadLog
