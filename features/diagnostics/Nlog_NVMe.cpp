/*
 * Reads an NVMe Nlog in two steps and rebuilds it with compacted images. GetLogSize must run
 * first: it keeps a copy of the header, because the second read brings only the data behind it.
 * PostProcess joins the two again, cuts out each image, compacts it, and writes a new log whose
 * header fields match the new lengths and positions.
 */
#include "features/diagnostics/Nlog_NVMe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "features/diagnostics/CompactNlogImage.h"

namespace ReadLog
{

namespace
{

// Byte offsets of dwords in the header. Lengths sit at 16 and 20, positions at 24 and 28, so a
// third length would fall on the first position.
constexpr uint32_t DataStartOffset = 4;
constexpr uint32_t TotalOffset = 8;
constexpr uint32_t CountOffset = 12;
constexpr uint32_t LengthsOffset = 16;
constexpr uint32_t PositionsOffset = 24;

} // namespace

Nlog_NVMe::Nlog_NVMe(DeviceManagement::Device* boundDevice) : Nlog(boundDevice)
{
    logAddress = 0;
    firstReadLength = HeaderBytes;
}

Nlog_NVMe::~Nlog_NVMe()
{
    FreeBuffer(savedHeader);
}

uint64_t Nlog_NVMe::GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments)
{
    FreeBuffer(savedHeader);
    // Zero-filled, so a short or missing first read leaves the fields 0 and the log length comes
    // out as 0.
    savedHeader = AllocZeroed(HeaderBytes);
    if (first != nullptr)
        std::memcpy(savedHeader, first, std::min(firstLength, HeaderBytes));
    const uint32_t dataStart = ReadUInt32(savedHeader, HeaderBytes, DataStartOffset);
    const uint32_t total = ReadUInt32(savedHeader, HeaderBytes, TotalOffset);
    // A total below the start has nothing behind the header.
    const uint64_t bytes = total >= dataStart ? 4ull * (total - dataStart) : 0;
    // One segment covers all the data. With a start of 1024 and a total of 3072 dwords it is 4 x
    // 2048 = 8192 bytes.
    segments.assign(1, SegmentLength(bytes));
    return bytes;
}

void Nlog_NVMe::PostProcess(uint8_t*& buffer, uint32_t& length)
{
    if (savedHeader == nullptr || buffer == nullptr)
        return;
    // The header and the data behind it: the header's offsets index this directly.
    const uint64_t combinedLength = static_cast<uint64_t>(HeaderBytes) + length;
    std::vector<uint8_t> combined(combinedLength, 0);
    std::memcpy(combined.data(), savedHeader, HeaderBytes);
    std::memcpy(combined.data() + HeaderBytes, buffer, length);

    // The fallback for a header that cannot be followed: the caller's buffer is replaced by the
    // header and data joined together.
    auto keepAsRead = [&]()
    {
        uint8_t* whole = AllocZeroed(static_cast<uint32_t>(combinedLength));
        std::memcpy(whole, combined.data(), combinedLength);
        FreeBuffer(buffer);
        buffer = whole;
        length = static_cast<uint32_t>(combinedLength);
    };

    const uint32_t count = ReadUInt32(savedHeader, HeaderBytes, CountOffset);
    if (count > MaximumImages)
        return keepAsRead();
    struct Image
    {
        uint8_t* bytes;
        uint32_t length;
    };
    std::vector<Image> images;
    auto release = [&images]()
    {
        for (Image& image : images)
            FreeBuffer(image.bytes);
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t bytes = 4ull * ReadUInt32(savedHeader, HeaderBytes, LengthsOffset + 4 * i);
        const uint64_t start = 4ull * ReadUInt32(savedHeader, HeaderBytes, PositionsOffset + 4 * i);
        // Both values are 64-bit products of 32-bit dwords, so the sum cannot wrap. Positions
        // count from the header's start: dword 1024 is byte 4096, the first data byte.
        if (start + bytes > combinedLength)
        {
            release();
            return keepAsRead();
        }
        Image image{AllocZeroed(static_cast<uint32_t>(bytes)), static_cast<uint32_t>(bytes)};
        std::memcpy(image.bytes, combined.data() + start, bytes);
        // Compacted before it is stored, so the list holds the pointer and length as they stand
        // afterwards.
        CompactNlogImage(image.bytes, image.length);
        images.push_back(image);
    }

    uint64_t newLength = HeaderBytes;
    for (const Image& image : images)
        newLength += image.length;
    uint8_t* rebuilt = AllocZeroed(static_cast<uint32_t>(newLength));
    std::memcpy(rebuilt, savedHeader, HeaderBytes);
    // Patched after the header copy, which would otherwise bring the old total back. Images of
    // 1000 and 600 bytes give 4096 + 1600 = 5696 bytes, a total of 1424 dwords, with positions
    // 1024 and 1274.
    WriteUInt32LE(static_cast<uint32_t>(newLength / 4), rebuilt, TotalOffset);
    uint32_t at = HeaderBytes;
    for (uint32_t k = 0; k < images.size(); ++k)
    {
        std::memcpy(rebuilt + at, images[k].bytes, images[k].length);
        WriteUInt32LE(images[k].length / 4, rebuilt, LengthsOffset + 4 * k);
        WriteUInt32LE(at / 4, rebuilt, PositionsOffset + 4 * k);
        at += images[k].length;
    }
    release();
    FreeBuffer(buffer);
    buffer = rebuilt;
    length = static_cast<uint32_t>(newLength);
}

} // namespace ReadLog
