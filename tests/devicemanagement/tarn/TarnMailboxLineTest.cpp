/*
 * Checks the text exchanged with the simulator: the request line made from a command record, the
 * status line read back into one, and the hex reader for signed numbers. Payload bytes travel as
 * 64-bit words written in hex, low byte first in memory, 32 words out and 16 back. The tests call
 * the static formatting and parsing functions directly, so no simulator runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/StringConversions.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"

namespace
{

using namespace DeviceManagement;
using Fennik = CommandPath_Tarn_Fennik;

// Each word is followed by a space, the last one too, as in the payload text. A case fills up to
// 32 words with it: two data words and Zeros(30).
std::string Zeros(int words)
{
    std::string text;
    for (int i = 0; i < words; ++i)
        text += "0x0000000000000000 ";
    return text;
}

struct RequestCase
{
    const char* name;
    std::vector<uint8_t> payload;
    uint32_t inputLength;
    // A separate flag, because data() of an empty vector need not be null.
    bool nullData;
    std::string expectedPayload;
};

TEST(TarnMailboxLine, TheRequestLineCarriesThePayloadAsLittleEndianWords)
{
    // The first eight bytes fill word 0 with the first byte lowest, giving 0x0807060504030201; the
    // ninth starts word 1 as 0xab and the rest of that word is zero.
    std::vector<uint8_t> nine{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xAB};
    // Longer than the 32 * 8 = 256 bytes that the line holds, so the last 44 bytes must be left
    // out.
    std::vector<uint8_t> long300(300);
    for (size_t i = 0; i < long300.size(); ++i)
        long300[i] = static_cast<uint8_t>(i);
    std::string first32;
    for (int k = 0; k < 32; ++k)
    {
        char word[24];
        uint64_t value = 0;
        // Goes from the highest byte down, so byte 8 * k ends up lowest: word 1 covers bytes 8 to
        // 15 and reads 0x0f0e0d0c0b0a0908.
        for (int b = 7; b >= 0; --b)
            value = (value << 8) | static_cast<uint8_t>(8 * k + b);
        std::snprintf(word, sizeof(word), "0x%016llx ", static_cast<unsigned long long>(value));
        first32 += word;
    }
    const RequestCase cases[] = {
        {"no payload", {}, 0, true, Zeros(32)},
        {"nine bytes", nine, 9, false, "0x0807060504030201 0x00000000000000ab " + Zeros(30)},
        {"length shorter than the buffer", nine, 3, false, "0x0000000000030201 " + Zeros(31)},
        {"300 bytes send the first 256", long300, 300, false, first32},
        // A length without data is an empty payload, nothing is read.
        {"length without data", {}, 64, true, Zeros(32)},
    };
    for (const RequestCase& c : cases)
    {
        TarnCommandRecord record{};
        record.Opcode = 0x0E;
        record.SubOpcode = 0x03;
        record.InputLength = c.inputLength;
        record.InputData = c.nullData ? nullptr : c.payload.data();
        EXPECT_EQ(Fennik::FormatPayload(record), c.expectedPayload) << c.name;
        // The two literals join into one number, in which the sub-opcode 03 comes just before the
        // opcode 0e. The payload's own trailing space stays in front of the newline.
        EXPECT_EQ(Fennik::FormatRequestLine(record),
                  "Mailbox: 0x000103" "0e00000000 0x0 0 " + c.expectedPayload + "\n")
            << c.name;
    }
}

// A status line: "S" token 1, the status token, 17 filler tokens, then the response words.
std::string StatusLine(const std::string& status, const std::vector<std::string>& words)
{
    std::string line = "S " + status;
    // Tokens 3 to 19 are the 17 fillers, which makes the first response word token 20.
    for (int i = 3; i <= 19; ++i)
        line += " f";
    for (const std::string& word : words)
        line += " " + word;
    return line;
}

struct StatusCase
{
    const char* name;
    std::string line;
    uint32_t status;
    // The first three response words as the bytes read.
    uint64_t word0;
    uint64_t word1;
    // The last of the sixteen words, at bytes 120 to 127.
    uint64_t word15;
};

// Puts the word together byte by byte, so the result does not depend on the machine's byte order.
// The output must hold at least 8 * k + 8 bytes.
uint64_t WordAt(const TarnCommandRecord& record, size_t k)
{
    uint64_t value = 0;
    for (int b = 7; b >= 0; --b)
        value = (value << 8) | record.OutputData[8 * k + static_cast<size_t>(b)];
    return value;
}

TEST(TarnMailboxLine, TheStatusLineGivesTheStatusWordAndEachResponseWordInItsPlace)
{
    std::vector<std::string> full;
    for (int k = 0; k < 16; ++k)
    {
        char word[24];
        // Word k repeats the hex digit k sixteen times, so a word in the wrong place shows at
        // once. The largest, k = 15, is all f and still fits in 64 bits.
        std::snprintf(word, sizeof(word), "0x%016llx", 0x1111111111111111ull * static_cast<unsigned>(k));
        full.push_back(word);
    }
    // The status is cut to 16 digits, held to the signed 64-bit range and then reduced to 32 bits:
    // 8000000000000000 becomes 7fffffffffffffff, whose low half is ffffffff. Response words are
    // not held that way, as word 15 keeps all its bits. Two spaces in a row make an empty token,
    // and an unreadable status does not keep the words from being read.
    const StatusCase cases[] = {
        {"0x and 16 digits", StatusLine("0x00000000deadbeef", full), 0xdeadbeef, 0, 0x1111111111111111ull,
         0xffffffffffffffffull},
        {"16 digits without 0x", StatusLine("00000000000000a5", full), 0xa5, 0, 0x1111111111111111ull,
         0xffffffffffffffffull},
        {"more than 16 digits are cut", StatusLine("0x00000000000000012", full), 0x1, 0, 0x1111111111111111ull,
         0xffffffffffffffffull},
        {"2^63 and above held to the signed range", StatusLine("8000000000000000", full), 0xffffffff, 0,
         0x1111111111111111ull, 0xffffffffffffffffull},
        {"a carriage return belongs to its token", StatusLine("0x7", full) + "\r", 7, 0, 0x1111111111111111ull,
         0xffffffffffffffffull},
        {"short words stay in their own place", StatusLine("1", {"0x5", "0x12", "zz"}), 1, 5, 0x12, 0},
        {"words without 0x", StatusLine("2", {"ab", "0X0c"}), 2, 0xab, 0x0c, 0},
        {"no response words", StatusLine("0x3", {}), 3, 0, 0, 0},
        {"only one token", "lonely", 0, 0, 0, 0},
        {"an empty token 2", "S  x", 0, 0, 0, 0},
        {"garbage status", StatusLine("0xqq", full), 0, 0, 0x1111111111111111ull, 0xffffffffffffffffull},
    };
    for (const StatusCase& c : cases)
    {
        TarnCommandRecord record{};
        Fennik::ParsePayload(c.line, record);
        // Even a line without response words gives the full 128 bytes, zero where nothing was
        // read. Both asserts come before WordAt, which reads without checking.
        ASSERT_EQ(record.OutputLength, 128u) << c.name;
        ASSERT_NE(record.OutputData, nullptr) << c.name;
        EXPECT_EQ(WordAt(record, 0), c.word0) << c.name;
        EXPECT_EQ(WordAt(record, 1), c.word1) << c.name;
        EXPECT_EQ(WordAt(record, 15), c.word15) << c.name;
        EXPECT_EQ(Fennik::ReadStatusWord(c.line), c.status) << c.name;
        ReleaseTarnOutput(record);
    }
}

struct HexCase
{
    const char* text;
    int64_t value;
};

TEST(TarnMailboxLine, HexNumbersReadLikeTheSimulatorWritesThem)
{
    // Leading blanks, a sign and 0x are accepted, and reading stops at the first character that is
    // no hex digit, so 12g4 gives 0x12. Too large a value is held to the nearest signed limit;
    // seventeen digits are not cut to sixteen here, unlike in a status token.
    const HexCase cases[] = {
        {"ff", 0xff},
        {"0x1F", 0x1f},
        {"  -0x10", -16},
        {"+a", 10},
        {"", 0},
        {"0x", 0},
        {"12g4", 0x12},
        {"7fffffffffffffff", INT64_MAX},
        {"ffffffffffffffff", INT64_MAX},
        {"123456789abcdef01", INT64_MAX},
        {"-ffffffffffffffff", INT64_MIN},
    };
    for (const HexCase& c : cases)
        EXPECT_EQ(HexToInteger(c.text), c.value) << c.text;
}

} // namespace
