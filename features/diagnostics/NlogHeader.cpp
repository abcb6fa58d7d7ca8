#include "features/diagnostics/NlogHeader.h"

#include "core/StringConversions.h"
#include "features/diagnostics/Log.h"

namespace ReadLog
{

namespace
{
uint16_t ReadUInt16(const uint8_t* bytes, uint32_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
} // namespace

NlogHeader NlogHeader::From(const uint8_t* bytes)
{
    NlogHeader header;
    header.VersionMajor = ReadUInt16(bytes, 0);
    header.VersionMinor = ReadUInt16(bytes, 2);
    header.NumNlogs = Log::ReadUInt32(bytes, Bytes, 4);
    header.TotalBytes = Log::ReadUInt32(bytes, Bytes, 8);
    header.HeaderBytes = Log::ReadUInt32(bytes, Bytes, 12);
    header.TimestampVersionMajor = ReadUInt16(bytes, 16);
    header.TimestampVersionMinor = ReadUInt16(bytes, 18);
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
