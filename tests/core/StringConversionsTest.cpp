/*
 * Pins down the text helpers: character tests, number reading and writing, padding and splitting,
 * bounded copying, hex dumps and XML conversion. Most tests run a table of inputs beside their
 * expected results, with the input printed on failure. The rows lean towards the edges, such as
 * empty text, embedded NUL bytes, values too large for 64 bits and malformed input, because
 * callers depend on what comes back there. Some helpers return buffers that the caller has to
 * free, and the tests release each with its matching call.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "core/Platform.h"
#include "core/StringConversions.h"

namespace
{

TEST(StringTests, CharacterClassTests)
{
    struct Case
    {
        std::string text;
        bool digits;
        bool numeric;
        bool hex;
    };
    // Empty text passes all three tests, as it holds no character that breaks a rule. The numeric
    // test looks at characters, not at the value: "1.2.3" and a lone "-" pass, but a minus is
    // accepted only in front and a plus not at all. A bare "0x" likewise passes as hex.
    const std::vector<Case> cases = {
        {"", true, true, true},
        {"0123", true, true, true},
        {"-", false, true, false},
        {"1.2.3", false, true, false},
        {"-1.5", false, true, false},
        {"+1", false, false, false},
        {"1-", false, false, false},
        {"0x", false, false, true},
        {"0x1F", false, false, true},
        {"0X1f", false, false, true},
        {"0xG1", false, false, false},
        {"x1", false, false, false},
        {"1f", false, false, true},
        {" 1", false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(IsNumeric(c.text), c.numeric) << c.text;
        EXPECT_EQ(IsHexString(c.text), c.hex) << c.text;
    }
}

TEST(StringTests, ComparisonsAndSearch)
{
    EXPECT_TRUE(StartsWith("nvme0n1", "nvme"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("nv", "nvme"));
    EXPECT_FALSE(StartsWith("x*yz", "*"));  // '*' is a plain character

    EXPECT_TRUE(EqualsNoCase("Vexel SSD", "vEXEL ssd"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_TRUE(EqualsNoCase("", ""));

    EXPECT_TRUE(ContainsNoCase("INTEL SSDSC2BB", "ssdsc"));
    EXPECT_TRUE(ContainsNoCase("anything", ""));
    EXPECT_TRUE(ContainsNoCase("abc", std::string("b\0zz", 4)));  // pattern ends at NUL
    EXPECT_FALSE(ContainsNoCase("abc", "abd"));

    // The pattern may match anywhere unless it is anchored, and one that does not compile counts
    // as no match instead of throwing.
    EXPECT_TRUE(RegexSearch("Model X25-M", "X[0-9]+"));
    EXPECT_FALSE(RegexSearch("Model", "^odel"));
    EXPECT_FALSE(RegexSearch("abc", "("));  // does not compile
}

TEST(StringToNumber, DecimalReading)
{
    struct Case
    {
        std::string text;
        int64_t expected;
    };
    // Reading stops at the first character that does not fit, so "0x1F" gives the 0 before the x.
    // Values out of range stop at the 64-bit limits and do not wrap.
    const std::vector<Case> cases = {
        {"12abc", 12},
        {"abc", 0},
        {"  -7", -7},
        {"0x1F", 0},
        {"12.7", 12},
        {"", 0},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToInteger(c.text), c.expected) << c.text;
    }
}

TEST(StringToNumber, HexReadingAndParseNumber)
{
    struct Case
    {
        std::string text;
        int64_t hex;
        int64_t parsed;
    };
    // HexToInteger reads base 16 with or without the prefix, while ParseNumber does so only when
    // the prefix is there: "1f" is 31 for one and 1 for the other. The markup row gives
    // ParseNumber 0 and not 2, so its decimal reading starts at the raw "<". Seventeen F digits
    // exceed 64 bits and stop at the maximum.
    const std::vector<Case> cases = {
        {"1f", 31, 1},
        {"1F", 31, 1},
        {"0x1F", 31, 31},
        {"0X10", 16, 16},
        {"010", 16, 10},  // no prefix: ParseNumber reads decimal
        {"0xZ", 0, 0},
        {"TRANS_ff", 255, 0},            // the marker goes before parsing
        {"<c:RED>2A</c>", 42, 0},        // and colour markup is reduced to its text
        {"FFFFFFFFFFFFFFFFF", INT64_MAX, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HexToInteger(c.text), c.hex) << c.text;
        EXPECT_EQ(ParseNumber(c.text), c.parsed) << c.text;
    }
}

TEST(StringToNumber, HexTextToBytes)
{
    // Starts at a value no call here produces, so the check after the odd-length text shows that a
    // refusal leaves the count alone.
    uint32_t count = 99;
    EXPECT_EQ(HexTextToBytes("abc", count), nullptr);
    EXPECT_EQ(count, 99u);

    // Empty text is a success with zero bytes: the pointer is not null and still has to be freed.
    uint8_t* empty = HexTextToBytes("", count);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(count, 0u);
    FreeBuffer(empty);

    // Eight characters make four bytes: 0a is 10, ff is 255, zz is 0, and in 0g the valid first
    // digit is itself 0.
    uint8_t* bytes = HexTextToBytes("0affzz0g", count);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 0);  // not a hex digit
    EXPECT_EQ(bytes[3], 0);  // only the first digit counts
    FreeBuffer(bytes);
}

TEST(StringFromNumber, Formats)
{
    EXPECT_EQ(ToDecimalString(7, 3), "007");
    EXPECT_EQ(ToDecimalString(0), "0");
    EXPECT_EQ(ToDecimalString(UINT64_MAX), "18446744073709551615");
    // The width is a minimum: 7 at width 3 is filled to "007", while 1234 at width 2 keeps all its
    // digits.
    EXPECT_EQ(ToDecimalString(1234, 2), "1234");
    EXPECT_EQ(ToSignedDecimalString(-42), "-42");
    EXPECT_EQ(ToSignedDecimalString(-7, 4), "00-7");  // fill ahead of the sign
    EXPECT_EQ(ToHexString(255, 4), "00FF");
    EXPECT_EQ(ToHexString(4660, 2), "1234");  // the width never cuts
    EXPECT_EQ(ToHexString(0), "0");
    // The cast turns -1 into the largest unsigned value, so sixteen digits appear although the
    // width asks for eight.
    EXPECT_EQ(ToHexString(static_cast<uint64_t>(int64_t{-1}), 8), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(ToFixedString(0, 2, 100.0), "100.00");
    EXPECT_EQ(ToFixedString(1, 2, 1.456), "1.46");
    // The arguments are width, decimals and value. 2.25 is exact in binary, so it is a true tie
    // and goes to the even digit, 2.2, then is filled with zeros to six characters.
    EXPECT_EQ(ToFixedString(6, 1, 2.25), "0002.2");
    EXPECT_EQ(BoolToText(true), "True");
    EXPECT_EQ(BoolToText(false), "False");

    const uint8_t bytes[] = {1, 2, 255};
    EXPECT_EQ(BytesToHexString(bytes, 3), "0102FF");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
    // A negative length is treated as empty, not converted to a huge unsigned count.
    EXPECT_EQ(BytesToHexString(bytes, -1), "");
    EXPECT_EQ(JoinBytes(bytes, 3), "1~2~255");
    EXPECT_EQ(JoinBytes(bytes, 0), "");
}

TEST(StringFromNumber, FormatSize)
{
    struct Case
    {
        int64_t bytes;
        bool base1000;
        bool integer;
        std::string expected;
    };
    const int64_t KiB = 1024;
    // MB is the smallest unit, so 512 KiB shows as 0.50 MB. The value moves up a unit for as long
    // as it is at least the base, up to PB. The integer form cuts the fraction: 1536 TB is 1.536
    // PB and prints as "1 PB", where rounding would give 2.
    const std::vector<Case> cases = {
        {0, false, false, "0.00 MB"},
        {512 * KiB, false, false, "0.50 MB"},
        {3 * KiB * KiB * KiB, false, false, "3.00 GB"},
        {1000LL * 1000 * 1000, true, false, "1.00 GB"},  // the step happens at equality
        {2000LL * 1000 * 1000 * 1000, true, true, "2 TB"},
        {1536LL * 1000 * 1000 * 1000 * 1000, true, true, "1 PB"},
        {5LL * KiB * KiB * KiB * KiB * KiB * KiB, false, true, "5120 PB"},  // no larger unit
        {999 * 1000 * 1000, true, true, "999 MB"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatSize(c.bytes, c.base1000, c.integer), c.expected) << c.bytes;
    }
}

TEST(StringShaping, ReplacePadAndClean)
{
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("a-b-c", "-", ""), "abc");

    // Only visible characters count towards the width: the tags are ignored, "ab" is two wide, and
    // two blanks follow the closing tag.
    EXPECT_EQ(PadRight("<c:LIGHTRED>ab</c>", 4), "<c:LIGHTRED>ab</c>  ");
    EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
    EXPECT_EQ(PadRight("ab", -3), "ab");

    struct Case
    {
        std::string input;
        std::string expected;
    };
    // Blanks at the ends go, and so do tabs, NUL bytes and bytes from 0x7F up wherever they stand;
    // the text around them closes up.
    const std::vector<Case> cases = {
        {"  ab\tc  ", "abc"},
        {"     ", ""},
        {"x\x80y\x7F\xFFz", "xyz"},
        {std::string(" a\0b ", 5), "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.input;
        CleanText(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(StringShaping, SplitKeepsEmptyPieces)
{
    struct Case
    {
        std::string text;
        std::string delimiters;
        std::vector<std::string> pieces;
    };
    // Each character of the delimiter text splits on its own, and every delimiter found adds one
    // piece, so "," gives two empty pieces and empty text gives one.
    const std::vector<Case> cases = {
        {"a,,b", ",", {"a", "", "b"}},
        {",", ",", {"", ""}},
        {"", ",", {""}},
        {"a~b,c", ",~", {"a", "b", "c"}},
        {"Partition~", "~", {"Partition", ""}},
        {"a,b", "", {"a,b"}},
        {"a,b~c", std::string(",\0~", 3), {"a", "b~c"}},  // delimiters end at NUL
    };
    for (const Case& c : cases)
    {
        // The entry already in the list must survive in front, as this overload appends. The
        // overload that returns a vector has to give the same pieces.
        std::list<std::string> list = {"before"};
        SplitString(c.text, list, c.delimiters);
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), expected) << c.text;
        EXPECT_EQ(SplitString(c.text, c.delimiters), c.pieces) << c.text;
    }

    // Unlike the list overload, this one puts the new pieces ahead of what the vector already
    // holds.
    std::vector<std::string> vector = {"x", "y"};
    SplitToVector("a,b", vector, ",");
    EXPECT_EQ(vector, (std::vector<std::string>{"a", "b", "x", "y"}));
}

TEST(StringShaping, CopiesAndSafeMemcpy)
{
    // The explicit length keeps the NUL and the two letters after it in the source, so the
    // two-letter copy shows that copying ends at the NUL.
    std::string source("ab\0cd", 5);
    std::string copy = DeepCopyString(source);
    EXPECT_EQ(copy, "ab");
    EXPECT_NE(static_cast<const void*>(copy.data()), static_cast<const void*>(source.data()));

    // The caller owns this copy and releases it with free, not delete.
    char* duplicate = DuplicateCString("model");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_STREQ(duplicate, "model");
    free(duplicate);

    // The buffer is larger than the capacity of 4 passed below, so a write past the stated size
    // lands in a 0xAA byte where it can be seen.
    uint8_t destination[8];
    memset(destination, 0xAA, sizeof(destination));
    const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(SafeMemcpy(destination, 4, data, 4), 0);
    EXPECT_EQ(0, memcmp(destination, data, 4));
    EXPECT_EQ(destination[4], 0xAA);

    // More than the destination holds: nothing is written at all.
    memset(destination, 0xAA, sizeof(destination));
    EXPECT_EQ(SafeMemcpy(destination, 4, data, 12), ERANGE);
    for (uint8_t byte : destination)
    {
        EXPECT_EQ(byte, 0xAA);
    }
    // A null pointer is an error only when there is something to copy; with a count of zero the
    // call succeeds.
    EXPECT_EQ(SafeMemcpy(nullptr, 4, data, 2), EINVAL);
    EXPECT_EQ(SafeMemcpy(destination, 4, nullptr, 2), EINVAL);
    EXPECT_EQ(SafeMemcpy(nullptr, 0, nullptr, 0), 0);
}

TEST(StringDumps, HexDumpLayout)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    const auto* bytes = reinterpret_cast<const uint8_t*>(letters.data());
    // A second blank parts the eighth byte from the ninth only when a ninth follows, and the last
    // row ends without a newline.
    EXPECT_EQ(HexDump(bytes, 20, 16),
              "0000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
              "0010: 51 52 53 54  QRST");
    EXPECT_EQ(HexDump(bytes, 16, 16),
              "0000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    // A full first row is 72 characters: 6 for the offset, 23 for each half of the hex, 2 blanks
    // after each half and 16 of text. The rest therefore starts at the newline.
    EXPECT_EQ(HexDump(bytes, 17, 16).substr(72), "\n0010: 51  Q");
    EXPECT_EQ(HexDump(bytes, 8, 16), "0000: 41 42 43 44 45 46 47 48  ABCDEFGH");  // no extra blank
    EXPECT_EQ(HexDump(bytes, 0, 16), "");
    EXPECT_EQ(HexDump(nullptr, 4, 16), "");
    // A row length of zero falls back to 16.
    EXPECT_EQ(HexDump(bytes, 20, 0), HexDump(bytes, 20, 16));

    const uint8_t odd[] = {0x20, 0x7E, 0x7F, 0x00};
    // In the text column 0x7E is the last byte shown as itself; a blank, like the control bytes,
    // becomes a dot.
    EXPECT_EQ(HexDump(odd, 4, 16), "0000: 20 7E 7F 00  .~..");

    std::vector<uint8_t> big(0x10010, 0);
    std::string dump = HexDump(big.data(), big.size(), 16);
    EXPECT_NE(dump.find("\n10000: 00"), std::string::npos);  // offsets grow past four digits

    // The compact form groups four bytes together and puts a single blank before the text.
    EXPECT_EQ(CompactHexDump(bytes, 20),
              "0000: 41424344 45464748 494A4B4C 4D4E4F50 ABCDEFGHIJKLMNOP\n"
              "0010: 51525354 QRST");
}

TEST(StringXml, RoundTripAndFailures)
{
    boost::property_tree::ptree tree;
    // Boost's property tree keeps an element's attributes under the special child name <xmlattr>.
    tree.put("root.<xmlattr>.name", "attributeCollection");
    tree.put("root.value", "42");
    std::string text = PtreeToXmlText(tree);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<root name=\"attributeCollection\"><value>42</value></root>");

    boost::property_tree::ptree parsed;
    ASSERT_TRUE(XmlTextToPtree(text, parsed));
    EXPECT_EQ(parsed.get<std::string>("root.value"), "42");

    // The console writer's rules apply before parsing.
    ASSERT_TRUE(XmlTextToPtree("<a>TRANS_<c:RED>  x  </c></a>", parsed));
    EXPECT_EQ(parsed.get<std::string>("a"), "x");

    boost::property_tree::ptree kept;
    kept.put("keep", "1");
    // The tags do not match, so parsing fails, and the caller's tree must keep what it held before
    // the call.
    EXPECT_FALSE(XmlTextToPtree("<a><b></a>", kept));
    EXPECT_EQ(kept.get<std::string>("keep"), "1");

    // A character reference the reader turns into a NUL, in a value or an attribute, is refused:
    // written out again, the document would not read back.
    for (const char* nul : {"<a>x&#0;y</a>", "<a b=\"x&#;y\"/>", "<a><c d=\"&#x0;\">1</c></a>"})
    {
        EXPECT_FALSE(XmlTextToPtree(nul, kept)) << nul;
        EXPECT_EQ(kept.get<std::string>("keep"), "1") << nul;
    }
    // Other character references are still decoded, 65 to "A" and 66 to "B", so only those that
    // yield a NUL are refused.
    ASSERT_TRUE(XmlTextToPtree("<a b=\"&#65;\">&#66;</a>", parsed));
    EXPECT_EQ(parsed.get<std::string>("a"), "B");
    EXPECT_EQ(parsed.get<std::string>("a.<xmlattr>.b"), "A");
}

}  // namespace
