/*
 * Rebuilds an Nlog image without a fixed set of buffers, in two passes: the first checks every
 * descriptor against the image's end and only notes the pieces to keep, the second copies them
 * into a new allocation. The caller's pointer and length change at the very end, so a false return
 * leaves both as they were.
 */
#include "features/diagnostics/CompactNlogImage.h"

#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "features/diagnostics/Log.h"
#include "features/diagnostics/NlogDescriptor.h"
#include "features/diagnostics/NlogHeader.h"

namespace ReadLog
{

namespace
{

constexpr uint32_t DroppedNlogs[] = {1, 2, 3, 4, 13, 16, 19, 21};

bool IsDropped(uint32_t num)
{
    for (uint32_t dropped : DroppedNlogs)
        if (dropped == num)
            return true;
    return false;
}

} // namespace

bool CompactNlogImage(uint8_t*& buffer, uint32_t& length)
{
    if (buffer == nullptr || length < NlogHeader::Bytes)
        return false;
    const NlogHeader header = NlogHeader::From(buffer);
    if (header.HeaderBytes != NlogHeader::Bytes)
        return false;

    // Walk every buffer first: one that runs past the image leaves the image as read.
    struct Piece
    {
        uint64_t offset;
        uint64_t bytes;
    };
    std::vector<Piece> kept;
    uint64_t at = NlogHeader::Bytes;
    uint64_t keptBytes = NlogHeader::Bytes;
    for (uint32_t i = 0; i < header.NumNlogs; ++i)
    {
        if (at + NlogDescriptor::Bytes > length)
            return false;
        const NlogDescriptor descriptor = NlogDescriptor::From(buffer + at);
        // BufSize counts dwords, so a BufSize of 256 takes the descriptor plus 1024 bytes; the sum
        // is 64-bit so that a huge count fails the length check below instead of wrapping.
        const uint64_t bytes = NlogDescriptor::Bytes + 4ull * descriptor.BufSize;
        if (at + bytes > length)
            return false;
        if (!IsDropped(descriptor.Num))
        {
            kept.push_back({at, bytes});
            keptBytes += bytes;
        }
        at += bytes;
    }

    const auto newLength = static_cast<uint32_t>(keptBytes);
    uint8_t* image = AllocZeroed(newLength);
    std::memcpy(image, buffer, NlogHeader::Bytes);
    uint64_t out = NlogHeader::Bytes;
    for (const Piece& piece : kept)
    {
        std::memcpy(image + out, buffer + piece.offset, piece.bytes);
        out += piece.bytes;
    }
    WriteUInt32LE(static_cast<uint32_t>(kept.size()), image, 4);
    // With every buffer dropped the image is the 52-byte header alone, and this field holds 52 -
    // 20 = 32.
    WriteUInt32LE(newLength - 20, image, 8);
    FreeBuffer(buffer);
    buffer = image;
    length = newLength;
    return true;
}

} // namespace ReadLog
