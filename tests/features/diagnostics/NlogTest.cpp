/*
 * Tests how Nlog images are compacted and how an NVMe Nlog is put together again from its header
 * and compacted images. Image builds an input, Compact runs the compaction on it, and Rebuild
 * feeds a header from NvmeHeader to GetLogSize and then the data to PostProcess. That order
 * matters, because PostProcess receives only the data and relies on the header the layout saw
 * before. Input that does not add up has to come back with its bytes unchanged, which several
 * tests compare in full.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "features/diagnostics/CompactNlogImage.h"
#include "features/diagnostics/NlogDescriptor.h"
#include "features/diagnostics/NlogHeader.h"
#include "features/diagnostics/Nlog_ATA.h"
#include "features/diagnostics/Nlog_NVMe.h"

namespace
{

// Reads little-endian by starting at the highest byte and shifting it up, the inverse of
// PutUInt32. The caller must keep offset + 4 within the vector.
uint32_t GetUInt32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[offset + i];
    return value;
}
void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One buffer to place in an image. It takes 20 descriptor bytes plus 4 bytes per dword, so {5, 2}
// occupies 28 bytes.
struct Buffer
{
    uint32_t num;
    uint32_t dwords;
};

// An Nlog image: header (HeaderBytes as given), then each buffer's descriptor (Name 0xAAAA0000 +
// index, BufPtr 0x100 + index, Config 7) and data bytes that tell the buffer.
std::vector<uint8_t> Image(const std::vector<Buffer>& buffers, uint32_t headerBytes = 52)
{
    // The header really is 52 bytes whatever headerBytes says, so passing 64 produces an image
    // whose header contradicts its layout.
    std::vector<uint8_t> image(52, 0);
    PutUInt32(image, 0, 0x00020001); // versions
    PutUInt32(image, 4, static_cast<uint32_t>(buffers.size()));
    // Deliberately not the real total, so a test can see whether the compaction rewrote this
    // field.
    PutUInt32(image, 8, 0x12345678);
    PutUInt32(image, 12, headerBytes);
    PutUInt32(image, 16, 0x00040003);
    // Bytes 20 to 51 get the distinct values 0x74 to 0x93, so a shifted or overwritten header byte
    // shows up in a comparison.
    for (size_t i = 20; i < 52; ++i)
        image[i] = static_cast<uint8_t>(0x60 + i);
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const size_t at = image.size();
        // Fills descriptor and data alike with 0x10 + i; the five writes below then replace the
        // first 20 bytes and leave the data pattern.
        image.resize(at + 20 + 4ull * buffers[i].dwords, static_cast<uint8_t>(0x10 + i));
        PutUInt32(image, at, 0xAAAA0000u + static_cast<uint32_t>(i));
        PutUInt32(image, at + 4, buffers[i].num);
        PutUInt32(image, at + 8, 0x100u + static_cast<uint32_t>(i));
        PutUInt32(image, at + 12, buffers[i].dwords);
        PutUInt32(image, at + 16, 7);
    }
    return image;
}

// Runs the compaction on a buffer of the program's allocation; the bytes afterwards.
std::vector<uint8_t> Compact(const std::vector<uint8_t>& input, bool& reworked)
{
    // Passed to the compaction and read again afterwards, when it holds the new size. A shortened
    // image is therefore copied out at its shortened length.
    uint32_t length = static_cast<uint32_t>(input.size());
    uint8_t* buffer = AllocZeroed(length);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length)
        std::memcpy(buffer, input.data(), length);
    reworked = ReadLog::CompactNlogImage(buffer, length);
    std::vector<uint8_t> output(buffer, buffer + length);
    FreeBuffer(buffer);
    return output;
}

TEST(NlogCompaction, DropsTheInternalBuffersAndRewritesTheHeader)
{
    bool reworked = false;
    // The input is 52 + 28 + 24 + 20 = 124 bytes. Dropping the Num 13 buffer removes 24 and leaves
    // 100, and the rewritten total is 100 - 20 = 80.
    const std::vector<uint8_t> input = Image({{5, 2}, {13, 1}, {0, 0}});
    const std::vector<uint8_t> output = Compact(input, reworked);
    EXPECT_TRUE(reworked);
    ASSERT_EQ(output.size(), 100u);
    EXPECT_EQ(GetUInt32(output, 4), 2u);
    EXPECT_EQ(GetUInt32(output, 8), 80u);
    // Header bytes other than the two counts stay as read.
    EXPECT_EQ(0, std::memcmp(output.data(), input.data(), 4));
    EXPECT_EQ(0, std::memcmp(output.data() + 12, input.data() + 12, 40));
    // The Num 5 buffer (28 bytes) then the Num 0 descriptor, unchanged.
    EXPECT_EQ(0, std::memcmp(output.data() + 52, input.data() + 52, 28));
    EXPECT_EQ(0, std::memcmp(output.data() + 80, input.data() + 52 + 28 + 24, 20));
}

TEST(NlogCompaction, EveryDroppedNumber)
{
    // A buffer of 3 dwords takes 20 + 12 = 32 bytes, so the image ends at 84 bytes when kept and
    // 52 when dropped. The rework flag is true in both cases: it reports a valid image, not a
    // removed buffer.
    for (uint32_t num = 0; num < 25; ++num)
    {
        bool reworked = false;
        const std::vector<uint8_t> output = Compact(Image({{num, 3}}), reworked);
        const bool dropped = num == 1 || num == 2 || num == 3 || num == 4 || num == 13 || num == 16 || num == 19 ||
                             num == 21;
        EXPECT_TRUE(reworked);
        EXPECT_EQ(output.size(), dropped ? 52u : 52u + 32u) << num;
        EXPECT_EQ(GetUInt32(output, 4), dropped ? 0u : 1u) << num;
    }
}

TEST(NlogCompaction, ImagesLeftAsRead)
{
    std::vector<uint8_t> runsPast = Image({{5, 4}});
    runsPast.resize(runsPast.size() - 4); // the buffer's data is cut short
    std::vector<uint8_t> descriptorPast = Image({{5, 1}});
    PutUInt32(descriptorPast, 4, 2); // a second descriptor that is not there
    std::vector<uint8_t> hugeBuffer = Image({{5, 1}});
    // Offset 12 of the descriptor is the buffer size in dwords. In 32 bits, 20 + 4 * 0xFFFFFFFF
    // would wrap to 16 and look as if it fitted.
    PutUInt32(hugeBuffer, 52 + 12, 0xFFFFFFFFu);
    std::vector<uint8_t> hugeCount = Image({});
    PutUInt32(hugeCount, 4, 0xFFFFFFFFu);
    const std::vector<uint8_t> cases[] = {
        Image({{5, 2}}, 64), runsPast, descriptorPast, hugeBuffer, hugeCount, std::vector<uint8_t>(51, 0), {},
    };
    for (const auto& input : cases)
    {
        // Starts as true so that the check below proves the compaction set it to false.
        bool reworked = true;
        EXPECT_EQ(Compact(input, reworked), input);
        EXPECT_FALSE(reworked);
    }
    bool reworked = false;
    // An image without buffers is valid, unlike the empty input above: it keeps its 52 bytes and
    // gets the total 52 - 20 = 32.
    const std::vector<uint8_t> empty = Compact(Image({}), reworked);
    EXPECT_TRUE(reworked);
    EXPECT_EQ(empty.size(), 52u);
    EXPECT_EQ(GetUInt32(empty, 8), 32u);
}

TEST(NlogRecords, TextRenderings)
{
    // The low half of a version dword is the major number: 0x00020001 prints as 1 and 2. The total
    // prints as stored, 0x12345678 = 305419896, with no check against the real size.
    const std::vector<uint8_t> image = Image({{9, 2}});
    EXPECT_EQ(ReadLog::NlogHeader::From(image.data()).ToText(),
              "VersionMajor: 1\nVersionMinor: 2\nNumNlogs: 1\nTotalBytes: 305419896\nHeaderBytes: 52\n"
              "TimestampVersionMajor: 3\nTimestampVersionMinor: 4\n");
    EXPECT_EQ(ReadLog::NlogDescriptor::From(image.data() + 52).ToText(),
              "Name: 2863267840\nNum: 9\nBufPtr: 256\nBufSize: 2\nConfig: 7\n");
}

// ---- NVMe rebuild ----

struct Slot
{
    // Counted from the start of the header. The data begins at dword 1024 (byte 4096), so 1024 +
    // 50 means byte 200 of the data.
    uint32_t offsetDwords;
    uint32_t dwords;
};

std::vector<uint8_t> NvmeHeader(uint32_t count, const std::vector<Slot>& slots, uint32_t dataStart = 1024,
                                uint32_t total = 0)
{
    std::vector<uint8_t> header(4096, 0);
    PutUInt32(header, 0, 0xFEEDBEEF);
    PutUInt32(header, 4, dataStart);
    PutUInt32(header, 8, total);
    PutUInt32(header, 12, count);
    // The header has room for two images: lengths at 16 and 20, offsets at 24 and 28. The count is
    // written separately, so a test can claim more images than there are slots.
    for (size_t i = 0; i < slots.size() && i < 2; ++i)
    {
        PutUInt32(header, 16 + 4 * i, slots[i].dwords);
        PutUInt32(header, 24 + 4 * i, slots[i].offsetDwords);
    }
    for (size_t i = 32; i < 4096; ++i)
        header[i] = static_cast<uint8_t>(i * 7);
    return header;
}

// GetLogSize on the header, then PostProcess on the data behind it.
std::vector<uint8_t> Rebuild(const std::vector<uint8_t>& header, const std::vector<uint8_t>& data)
{
    // No device is needed, since the rebuild works on bytes already read.
    ReadLog::Nlog_NVMe layout(nullptr);
    std::vector<uint32_t> segments{4096};
    layout.GetLogSize(header.data(), static_cast<uint32_t>(header.size()), segments);
    uint32_t length = static_cast<uint32_t>(data.size());
    uint8_t* buffer = AllocZeroed(length);
    if (length)
        std::memcpy(buffer, data.data(), length);
    layout.PostProcess(buffer, length);
    // Both variables are read after PostProcess, because the result can be 4096 bytes longer than
    // the allocation made above.
    std::vector<uint8_t> output(buffer, buffer + length);
    FreeBuffer(buffer);
    return output;
}

TEST(NlogNvmeRebuild, OneImageKeptOrCompacted)
{
    // Num 7 is kept and Num 2 is dropped. The image has 52 + 20 + 28 = 100 bytes, the 25 dwords
    // given in the slot, and shrinks to 52 without its buffer.
    for (uint32_t num : {7u, 2u})
    {
        const std::vector<uint8_t> image = Image({{num, 7}});
        ASSERT_EQ(image.size(), 100u);
        std::vector<uint8_t> data = image;
        data.resize(512, 0xEE); // bytes after the image are never carried over
        const std::vector<uint8_t> header = NvmeHeader(1, {{1024, 25}});
        const std::vector<uint8_t> output = Rebuild(header, data);
        const uint32_t imageBytes = num == 7 ? 100 : 52;
        ASSERT_EQ(output.size(), 4096u + imageBytes) << num;
        // The total counts dwords including the header: (4096 + 100) / 4 = 1049 or (4096 + 52) / 4
        // = 1037.
        EXPECT_EQ(GetUInt32(output, 8), (4096u + imageBytes) / 4);
        EXPECT_EQ(GetUInt32(output, 16), imageBytes / 4);
        EXPECT_EQ(GetUInt32(output, 24), 1024u);
        EXPECT_EQ(GetUInt32(output, 0), 0xFEEDBEEFu);
        EXPECT_EQ(GetUInt32(output, 4), 1024u);
        EXPECT_EQ(GetUInt32(output, 12), 1u);
        EXPECT_EQ(0, std::memcmp(output.data() + 32, header.data() + 32, 4096 - 32));
        if (num == 7)
        {
            // Kept whole; the compaction rewrites only the image's TotalBytes (100 - 20).
            EXPECT_EQ(0, std::memcmp(output.data() + 4096, image.data(), 8));
            EXPECT_EQ(GetUInt32(output, 4096 + 8), 80u);
            EXPECT_EQ(0, std::memcmp(output.data() + 4096 + 12, image.data() + 12, 88));
        }
    }
}

TEST(NlogNvmeRebuild, TwoImagesCloseUpTheGapBetweenThem)
{
    const std::vector<uint8_t> first = Image({{5, 1}, {3, 2}}); // 52 + 24 + 28 = 104
    const std::vector<uint8_t> second = Image({{0, 0}});        // 72
    std::vector<uint8_t> data(1000, 0xEE);
    std::copy(first.begin(), first.end(), data.begin());
    std::copy(second.begin(), second.end(), data.begin() + 200);
    // The first image ends at data byte 104 and the second starts at 200. Dropping Num 3 shortens
    // the first to 76 bytes, so the second must move to dword (4096 + 76) / 4 = 1043.
    const std::vector<uint8_t> output =
        Rebuild(NvmeHeader(2, {{1024, 104 / 4}, {1024 + 50, 72 / 4}}), data);
    ASSERT_EQ(output.size(), 4096u + 76 + 72);
    EXPECT_EQ(GetUInt32(output, 16), 76u / 4);
    EXPECT_EQ(GetUInt32(output, 20), 72u / 4);
    EXPECT_EQ(GetUInt32(output, 24), 1024u);
    EXPECT_EQ(GetUInt32(output, 28), (4096u + 76) / 4);
    EXPECT_EQ(0, std::memcmp(output.data() + 4096 + 76 + 12, second.data() + 12, 60));
    // Starts behind the header because its fill pattern contains 0xEE itself: 34 * 7 = 238. The
    // two images hold no such byte, so a hit would be gap data.
    for (size_t i = 4096; i < output.size(); ++i)
        EXPECT_NE(output[i], 0xEE) << i;
}

TEST(NlogNvmeRebuild, NoImagesLeavesTheHeader)
{
    // With a count of 0 the 64 data bytes belong to no image and are dropped; the total becomes
    // 4096 / 4 = 1024 dwords.
    const std::vector<uint8_t> output = Rebuild(NvmeHeader(0, {}), std::vector<uint8_t>(64, 0xEE));
    ASSERT_EQ(output.size(), 4096u);
    EXPECT_EQ(GetUInt32(output, 8), 1024u);
}

TEST(NlogNvmeRebuild, HeadersThatDoNotFitAreSavedAsRead)
{
    // 52 + 28 = 80 bytes, or 20 dwords, so the slots {1024, 20} below describe it exactly.
    const std::vector<uint8_t> data = Image({{5, 2}});
    const std::vector<std::vector<uint8_t>> headers = {
        NvmeHeader(3, {{1024, 20}, {1024, 20}}),         // more images than slots
        NvmeHeader(1, {{1024, 1000}}),                   // an image longer than the data
        NvmeHeader(1, {{0xFFFFFFFFu, 20}}),              // an image past the data
        NvmeHeader(2, {{1024, 20}, {0x40000000u, 0x40000000u}}),
    };
    for (const auto& header : headers)
    {
        const std::vector<uint8_t> output = Rebuild(header, data);
        // Even when the rebuild is refused, the header is placed in front of the data, so the
        // saved log still holds both.
        std::vector<uint8_t> asRead = header;
        asRead.insert(asRead.end(), data.begin(), data.end());
        EXPECT_EQ(output, asRead);
    }
}

TEST(NlogNvmeRebuild, WithoutAHeaderNothingChanges)
{
    // GetLogSize is left out on purpose: without a header the layout must neither replace the
    // buffer nor change its length.
    ReadLog::Nlog_NVMe layout(nullptr);
    uint32_t length = 8;
    uint8_t* buffer = AllocZeroed(length);
    uint8_t* before = buffer;
    layout.PostProcess(buffer, length);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(length, 8u);
    FreeBuffer(buffer);
}

} // namespace
