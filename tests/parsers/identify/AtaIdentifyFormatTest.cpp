/*
 * Tests the ATA identify feature from the row table to the property tree. The table tests compare
 * the words and bits named in a row's text with the numbers the row stores. The value and buffer
 * tests build a 256-word page, turn it into lines through Format and look up single values with
 * ValueOf. The read tests use a simulated drive and check which commands go out, in what order and
 * with what length. The tree test takes formatted text through the parser's table into nested
 * nodes, which needs the rows added and the status set to 0 first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "IdentifyTestSupport.h"
#include "parsers/identify/AtaIdentifyRows.h"
#include "core/StringConversions.h"
#include "parsers/identify/ParseIdentify_ATA.h"

using namespace IdentifyTest;
using AtaIdentifyRows::Row;
using QuillonTest::AtaIdentifyPage;

namespace
{

// The formatted text of a page on an ATA drive of the maker, the buffer as large as the feature
// hands over.
std::string Format(const AtaIdentifyPage& page, DeviceManagement::Device* device = nullptr)
{
    // This drive is used when the caller passes none. A caller passes its own to control the
    // serial number, firmware and model texts, which come from device attributes and not from the
    // page.
    TestDrive drive(Protocol::Ata);
    std::vector<uint8_t> buffer = page.Bytes();
    buffer.resize(ParseIdentify::DataSize);
    ParseIdentify_ATA parser(device != nullptr ? device : &drive);
    return parser.FormatText(buffer.data());
}

// The value of the first line that starts with `rowText` after the first line that starts with
// `label` (the label itself when rowText is empty); "<missing>" when there is none.
std::string ValueOf(const std::string& text, const std::string& label, const std::string& rowText = "")
{
    const std::vector<std::string> lines = Lines(text);
    size_t i = 0;
    // rfind with position 0 can match at the start of the line alone, so it is a prefix test. The
    // label must be found first because bit rows such as "~    Bit 15:8~" carry no word number and
    // can recur under several words.
    while (i < lines.size() && lines[i].rfind(label, 0) != 0)
        ++i;
    const std::string& wanted = rowText.empty() ? label : rowText;
    // The search begins at the label's own line, so with an empty rowText that line itself
    // matches. An unknown label has already moved i to the end, and the loop is skipped.
    for (; i < lines.size(); ++i)
    {
        if (lines[i].rfind(wanted, 0) == 0)
            return lines[i].substr(wanted.size());
    }
    return "<missing>";
}

// ---- The row table itself: a mistyped row is a wrong field on every drive ----

// Label rows cover words 0 to 255 once each, in order, and name the words they read.
TEST(AtaIdentifyRowTable, LabelRowsCoverEveryWordOnceInOrder)
{
    // The word the coming label must start with: after "60-61~" it becomes 62, so a gap, an
    // overlap or a swapped row fails at the first label that breaks the run.
    unsigned next = 0;
    for (const Row& row : AtaIdentifyRows::All())
    {
        if (row.kind == Row::Bit || row.kind == Row::Bits)
            continue;
        const std::string text = row.text;
        // "N~Name~" or "N-M~Name~"
        size_t end = 0;
        // For "60-61~Total..." stoul stops at end = 2 on the dash, the second number 61 takes two
        // characters, and end becomes 2 + 1 + 2 = 5, the index of the first tilde.
        const unsigned first = std::stoul(text, &end);
        unsigned last = first;
        if (text[end] == '-')
        {
            size_t more = 0;
            last = std::stoul(text.substr(end + 1), &more);
            end += 1 + more;
        }
        ASSERT_EQ(text[end], '~') << text;
        // The second tilde has to be the last character: the value is appended after it, and a
        // tilde inside the name would split the row into too many cells.
        EXPECT_EQ(text.find('~', end + 1), text.size() - 1) << text;
        EXPECT_EQ(first, next) << text;
        next = last + 1;
        switch (row.kind)
        {
        case Row::Word:
            EXPECT_EQ(row.first, first) << text;
            EXPECT_EQ(first, last) << text;
            break;
        case Row::Words:
            EXPECT_EQ(row.first, first) << text;
            EXPECT_EQ(row.last, last) << text;
            break;
        case Row::WordsDescending:
            // A descending row stores the higher word as first, since that word is printed first;
            // for a label 60-61 this means first 61 and last 60.
            EXPECT_EQ(row.first, last) << text;
            EXPECT_EQ(row.last, first) << text;
            break;
        // Rows of other kinds, such as the serial number whose text comes from the device, are
        // checked for their label and their place in the sequence alone.
        default:
            break;
        }
    }
    // The last label has to end at word 255, which leaves next at 256; a table cut short would
    // pass the loop and fail here.
    EXPECT_EQ(next, 256u);
}

// Each bit row reads the bits its text names, in as many digits as those bits need (two fields
// keep a wider form), and sits under a single-word label.
TEST(AtaIdentifyRowTable, BitRowsReadTheBitsTheyName)
{
    const std::string prefix = "~    Bit ";
    // Starts false and is cleared by a label that spans several words, so a bit row with no single
    // word above it to read from fails.
    bool underWord = false;
    for (const Row& row : AtaIdentifyRows::All())
    {
        const std::string text = row.text;
        if (row.kind != Row::Bit && row.kind != Row::Bits)
        {
            underWord = row.kind == Row::Word;
            continue;
        }
        EXPECT_TRUE(underWord) << text;
        // "~    Bit H~", "~    Bit H - Name~", "~    Bit H:L~" or "~    Bit H:L - Name~"
        ASSERT_TRUE(text.starts_with(prefix) && text.ends_with("~")) << text;
        size_t end = 0;
        const std::string bits = text.substr(prefix.size());
        // For "13:2 - Reserved~" high is 13 and end is 2; the colon there leads to low = 2, end
        // becomes 4, and rest is " - Reserved~".
        const unsigned high = std::stoul(bits, &end);
        bool range = false;
        unsigned low = high;
        if (bits[end] == ':')
        {
            size_t more = 0;
            low = std::stoul(bits.substr(end + 1), &more);
            end += 1 + more;
            range = true;
        }
        const std::string rest = bits.substr(end);
        // A size above 4 means " - ", at least one character of name and the closing tilde.
        EXPECT_TRUE(rest == "~" || (rest.starts_with(" - ") && rest.size() > 4)) << text;
        EXPECT_EQ(rest.find('~'), rest.size() - 1) << text;
        EXPECT_EQ(row.kind == Row::Bits, range) << text;
        EXPECT_EQ(row.first, high) << text;
        if (!range)
            continue;
        EXPECT_EQ(row.last, low) << text;
        // Rounds the bit count up to whole hex digits: bits 15:5 are 11 bits, and (11 + 3) / 4 = 3
        // digits. The two texts below get one digit more, so bits 13:2 need 3 and show 4, as in
        // 0FFF.
        unsigned needed = (high - low + 1 + 3) / 4;
        if (text == "~    Bit 13:2 - Reserved~" || text == "~    Bit 11:8 - Reserved~")
            ++needed;
        EXPECT_EQ(row.digits, needed) << text;
    }
}

// ---- Values of single fields ----

struct AtaValueCase
{
    std::string name;
    // Pairs of word number and value; words left out keep what a new AtaIdentifyPage holds.
    std::vector<std::pair<unsigned, uint16_t>> words;
    std::string label;
    std::string row; // empty: the label row itself
    std::string value;
};

// GoogleTest finds this overload through the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const AtaValueCase& valueCase, std::ostream* stream)
{
    *stream << valueCase.name;
}

class AtaValueTest : public ::testing::TestWithParam<AtaValueCase>
{
};

TEST_P(AtaValueTest, RowShowsTheField)
{
    const AtaValueCase& c = GetParam();
    AtaIdentifyPage page;
    for (const auto& [word, value] : c.words)
        page.Word(word, value);
    EXPECT_EQ(ValueOf(Format(page), c.label, c.row), c.value);
}

// The expected texts follow from the words. Word 0 = 0x0038 has bits 5:3 set, so that row shows 7
// and its neighbours 0. Word 50 = 0x3FFC shifted right by 2 gives FFF, shown as 0FFF. Words 60-61
// put the higher word first, 1234 then 5678, while words 7-8 go low word first, 0001 then 0002. A
// blank splits long values between whole words: 70-74 breaks after three words, 112-116 after
// four, and 54-58 has none.
const AtaValueCase AtaValueCases[] = {
    {"word 0 label", {{0, 0x0038}}, "0~General Configuration~", "", "0038"},
    {"word 0 bits 5:3", {{0, 0x0038}}, "0~General Configuration~", "~    Bit 5:3 - Retired~", "7"},
    {"word 0 bits 7:6", {{0, 0x0038}}, "0~General Configuration~", "~    Bit 7:6 - Obsolete~", "0"},
    {"word 0 bits 14:8", {{0, 0x0038}}, "0~General Configuration~", "~    Bit 14:8 - Retired~", "00"},
    {"word 0 bit 2", {{0, 0x0038}}, "0~General Configuration~", "~    Bit 2 - Response Incomplete~", "0"},
    {"a word of 64 shows 0040", {{2, 64}}, "2~Specific Configuration~", "", "0040"},
    {"words 60-61 high word first", {{60, 0x5678}, {61, 0x1234}}, "60-61~Total Number of user addressable sectors~",
     "", "12345678"},
    {"words 7-8 low word first", {{7, 0x0001}, {8, 0x0002}}, "7-8~Reserved~", "", "00010002"},
    {"words 54-58 without blank", {{54, 1}, {58, 5}}, "54-58~Obsolete~", "", "00010000000000000005"},
    {"words 70-74 blank after the third", {{70, 0x0A0A}, {73, 0x0B0B}}, "70-74~Reserved~", "",
     "0A0A00000000 0B0B0000"},
    {"word 50 bits 13:2 in four digits", {{50, 0x3FFC}}, "50~Capabilities~", "~    Bit 13:2 - Reserved~", "0FFF"},
    {"word 50 bit 14", {{50, 0x3FFC}}, "50~Capabilities~", "~    Bit 14 - Must be set to 1~", "0"},
    {"word 75 bits 15:5", {{75, 0x001F}}, "75~Queue Depth~", "~    Bit 15:5 - Reserved~", "000"},
    {"word 75 bits 4:0", {{75, 0x001F}}, "75~Queue Depth~", "~    Bit 4:0 - Maximum Queue Depth - 1~", "1F"},
    {"word 47 high byte", {{47, 0x8010}}, "47~READ/WRITE MULTIPLE Support~", "~    Bit 15:8~", "80"},
    {"word 47 low byte", {{47, 0x8010}}, "47~READ/WRITE MULTIPLE Support~", "~    Bit 7:0 - Maximum Sectors~", "10"},
    {"word 76 bit 0 has no name", {{76, 0x0001}}, "76~Serial ATA Capabilities~", "~    Bit 0~", "1"},
    {"words 100-103 read as one number", {{100, 0x5678}, {101, 0x1234}}, "100-103~Maximum User 48-Bit LBA~", "",
     "0000000012345678"},
    {"words 98-99 low word first", {{98, 0x0001}, {99, 0x0002}}, "98-99~Streaming Performance Granularity~", "",
     "00010002"},
    {"words 117-118 low word first", {{117, 0x0200}}, "117-118~Logical Sector Size~", "", "02000000"},
    {"words 108-111 in order", {{108, 0x5001}, {111, 0x4A12}}, "108-111~World Wide Name~", "",
     "5001000000004A12"},
    {"words 112-116 blank after four", {{116, 0xABCD}}, "112-116~Reserved~", "", "0000000000000000 ABCD"},
    {"words 121-126 blank after four", {{125, 0x1111}}, "121-126~Reserved For Expanded Supported and Enabled Settings~",
     "", "0000000000000000 11110000"},
    {"word 206 bits 15:12", {{206, 0xFFFF}}, "206~SCT Command Transport~", "~    Bit 15:12 - Vendor Specific~", "F"},
    {"word 206 bits 11:8 in two digits", {{206, 0xFFFF}}, "206~SCT Command Transport~", "~    Bit 11:8 - Reserved~",
     "0F"},
    {"word 206 bit 7", {{206, 0xFFFF}}, "206~SCT Command Transport~", "~    Bit 7 - Reserved for Serial ATA~", "1"},
    {"word 168 bits 15:4", {{168, 0xFFFF}}, "168~Device Nominal Form Factor~", "~    Bit 15:4 - Reserved~", "FFF"},
    {"word 168 bits 3:0", {{168, 0xFFFF}}, "168~Device Nominal Form Factor~", "~    Bit 3:0 - Form Factor~", "F"},
    {"word 169 bits 15:1", {{169, 0xFFFF}}, "169~Data Set Management Support~", "~    Bit 15:1 - Reserved~", "7FFF"},
    {"word 169 bit 0", {{169, 0xFFFF}}, "169~Data Set Management Support~",
     "~    Bit 0 - Data Set Management Supported~", "1"},
    {"word 128 bits 15:9", {{128, 0xFFFF}}, "128~Security Status~", "~    Bit 15:9 - Reserved~", "7F"},
    {"word 128 bits 7:6", {{128, 0xFFFF}}, "128~Security Status~", "~    Bit 7:6 - Reserved~", "3"},
    {"word 84 bits 10:9", {{84, 0x0600}}, "84~Features/Command Sets Supported~", "~    Bit 10:9 - Obsolete~", "3"},
    {"word 84 bit 8 beside them", {{84, 0x0600}}, "84~Features/Command Sets Supported~",
     "~    Bit 8 - 64-Bit World Wide Name Supported~", "0"},
    {"word 89 label", {{89, 0x801E}}, "89~SECURITY ERASE UNIT Time~", "", "801E"},
    {"word 89 bit 15", {{89, 0x801E}}, "89~SECURITY ERASE UNIT Time~",
     "~    Bit 15 - Extended Time Reported In Bits 14:0~", "1"},
    {"word 89 bits 14:8", {{89, 0x801E}}, "89~SECURITY ERASE UNIT Time~",
     "~    Bit 14:8 - Extended Time Required Normal Mode SECURITY ERASE UNIT~", "00"},
    {"word 89 bits 7:0", {{89, 0x801E}}, "89~SECURITY ERASE UNIT Time~",
     "~    Bit 7:0 - Normal or Extended Time Required Normal Mode SECURITY ERASE UNIT~", "1E"},
    {"word 94 bits 15:8", {{94, 0xFE80}}, "94~Current Automatic Acoustic Management Value~",
     "~    Bit 15:8 - Vendor's Recommended Value~", "FE"},
    {"word 94 bits 7:0", {{94, 0xFE80}}, "94~Current Automatic Acoustic Management Value~",
     "~    Bit 7:0 - Current Value~", "80"},
    {"words 119-120 shown without word 86 bit 15", {{86, 0x0000}, {119, 0x4114}}, "119~Features/Command Sets Supported~",
     "~    Bit 8 - Accessible Max Address Configuration Feature Supported~", "1"},
    {"a bit row reads the word of its own label", {{82, 0x0001}, {85, 0x0000}}, "85~Features/Command Sets Enabled~",
     "~    Bit 0 - SMART Feature Set Enabled~", "0"},
};

INSTANTIATE_TEST_SUITE_P(Fields, AtaValueTest, ::testing::ValuesIn(AtaValueCases),
                         [](const ::testing::TestParamInfo<AtaValueCase>& info) {
                             // GoogleTest wants letters, digits and underscores in a test name, so
                             // "word 0 bits 5:3" becomes word_0_bits_5_3. Names that differ only
                             // in punctuation would collide, and a suite needs unique names. The
                             // cast keeps negative char values away from isalnum, whose result is
                             // undefined for them.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// ---- Whole buffers ----

TEST(AtaIdentifyFormat, ZeroDataShowsZerosOfEveryWidthAndTheDeviceTexts)
{
    TestDrive drive(Protocol::Ata);
    SetAttribute(drive, DevAttr::SerialNumber, std::string("SN1"));
    SetAttribute(drive, DevAttr::Firmware, std::string("FW1"));
    SetAttribute(drive, DevAttr::ModelNumber, std::string("MODEL 1"));
    // Without the checksum word 255 stays 0 like the others, so a row that is not filled from the
    // device must consist of zeros.
    const std::string text = Format(AtaIdentifyPage().WithoutChecksum(), &drive);

    const std::vector<std::string> lines = Lines(text);
    // One line per row, in table order, lets the loop use one index for both and cut the known row
    // text off the front of each line.
    ASSERT_EQ(lines.size(), AtaIdentifyRows::All().size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Row& row = AtaIdentifyRows::All()[i];
        const std::string value = lines[i].substr(std::string(row.text).size());
        // These three rows show device texts, not hex digits; they are compared as whole values
        // after the loop.
        if (row.kind == Row::SerialNumber || row.kind == Row::Firmware || row.kind == Row::ModelNumber)
            continue;
        EXPECT_EQ(value.find_first_not_of("0 "), std::string::npos) << lines[i];
        // Group blanks are not digits, so they are taken out before the width is compared.
        const size_t digits = value.size() - std::count(value.begin(), value.end(), ' ');
        switch (row.kind)
        {
        case Row::Word:
            EXPECT_EQ(digits, 4u) << lines[i];
            break;
        case Row::Bit:
            EXPECT_EQ(digits, 1u) << lines[i];
            break;
        case Row::Bits:
            EXPECT_EQ(digits, row.digits) << lines[i];
            break;
        default:
            // Four digits per word, with the span taken in either direction because descending
            // rows store first above last: 61 and 60 give 2 words and 8 digits.
            EXPECT_EQ(digits, 4u * (row.last > row.first ? row.last - row.first + 1 : row.first - row.last + 1))
                << lines[i];
        }
    }
    EXPECT_EQ(ValueOf(text, "10-19~Serial Number~"), "SN1");
    EXPECT_EQ(ValueOf(text, "23-26~Firmware Version~"), "FW1");
    EXPECT_EQ(ValueOf(text, "27-46~Model Number~"), "MODEL 1");
    // 31 words make 124 digits: seven groups of 16 and a last one of 12.
    EXPECT_EQ(ValueOf(text, "129-159~Vendor Specific~"),
              "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
              "0000000000000000 0000000000000000 000000000000");
    EXPECT_EQ(ValueOf(text, "70-74~Reserved~"), "000000000000 00000000");
    // No line end comes before the first row or after the last one.
    EXPECT_TRUE(text.starts_with("0~General Configuration~0000\n"));
    EXPECT_TRUE(text.ends_with("\n255~Integrity Word~0000"));
}

TEST(AtaIdentifyFormat, AllOnesDataFillsEveryFieldToItsWidth)
{
    AtaIdentifyPage page;
    // With all 256 words set, bits that are not masked off would show as extra ones: bits 14:8 are
    // seven bits and must stop at 7F, not FF.
    for (unsigned word = 0; word < 256; ++word)
        page.Word(word, 0xFFFF);
    const std::string text = Format(page.WithoutChecksum());
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), AtaIdentifyRows::All().size());
    EXPECT_EQ(ValueOf(text, "0~General Configuration~", "~    Bit 14:8 - Retired~"), "7F");
    EXPECT_EQ(ValueOf(text, "50~Capabilities~", "~    Bit 13:2 - Reserved~"), "0FFF");
    EXPECT_EQ(ValueOf(text, "100-103~Maximum User 48-Bit LBA~"), "FFFFFFFFFFFFFFFF");
    // 19 words make four groups of four words, then three words with 12 digits.
    EXPECT_EQ(ValueOf(text, "236-254~Reserved~"), "FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF "
                                                  "FFFFFFFFFFFFFFFF FFFFFFFFFFFF");
    EXPECT_TRUE(text.ends_with("\n255~Integrity Word~FFFF"));
}

// The formatter reads the 512 bytes of identify data and nothing after them, so a buffer of
// exactly one identify block is enough (the sanitizer build catches a read past it).
TEST(AtaIdentifyFormat, ReadsOnlyTheIdentifyBlock)
{
    TestDrive drive(Protocol::Ata);
    // Unlike Format, this passes the block without enlarging it to DataSize, so nothing of the
    // buffer lies behind its last byte.
    std::vector<uint8_t> block = QuillonTest::IdentifyPages::SataSsd().Bytes();
    ASSERT_EQ(block.size(), ParseIdentify_ATA::IdentifySize);
    ParseIdentify_ATA parser(&drive);
    const std::string text = parser.FormatText(block.data());
    EXPECT_EQ(ValueOf(text, "217~Nominal Media Rotation Rate~"), "0001");
    // The expected word is taken from the block itself, low byte first: byte 510 is the low half
    // of word 255 and byte 511 the high half.
    EXPECT_TRUE(text.ends_with("\n255~Integrity Word~" + ToHexString(block[510] | (block[511] << 8), 4)));
}

// A missing attribute leaves its row's value empty; the row itself stays.
TEST(AtaIdentifyFormat, MissingDeviceTextsGiveEmptyValues)
{
    TestDrive drive(Protocol::Ata);
    // Only the serial number is removed; the firmware row comes out empty as well, since this test
    // gives the drive no firmware text.
    drive.GetAttributes()->Remove(DevAttr::SerialNumber);
    const std::string text = Format(QuillonTest::IdentifyPages::SataSsd(), &drive);
    // A line end straight after the second tilde is what an empty value looks like.
    EXPECT_NE(text.find("\n10-19~Serial Number~\n"), std::string::npos);
    EXPECT_NE(text.find("\n23-26~Firmware Version~\n"), std::string::npos);

    ParseIdentify_ATA parser(&drive);
    parser.SetStatus(0);
    ParseIdentify::AddRowText(*parser.GetTable(), text);
    // Bit rows count too: word 0 alone takes eight places, its label and seven fields. The cell
    // check below confirms that index 16 is the row for words 10-19.
    const TextRow* serial = parser.GetDataRows()[16];
    // The empty value still gets its own cell, so words, name and value keep their positions.
    ASSERT_EQ(serial->GetCellCount(), 3);
    EXPECT_EQ(serial->GetCell(0)->GetText(), "10-19");
    EXPECT_EQ(serial->GetCell(2)->GetText(), "");
}

// ---- Fetch ----

TEST(AtaIdentifyRead, WakesTheDriveThenReadsOneIdentifyBlockWhateverTheSectorSize)
{
    TestDrive drive(Protocol::Ata);
    // The simulated end and the drive's attribute are both set to 4096, so the first read of one
    // sector moves 4096 bytes while the identify transfer must stay at 512.
    drive.ata->SetLogicalSectorSize(4096);
    SetAttribute(drive, DevAttr::SectorSize, uint32_t{4096});
    ParseIdentify_ATA parser(&drive);
    ASSERT_EQ(parser.GetStatus(), 1);
    std::vector<uint8_t> buffer(ParseIdentify::DataSize);
    ASSERT_TRUE(parser.ReadData(buffer.data()));

    const auto& commands = drive.ata->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].Opcode(), 0xC8);
    EXPECT_EQ(commands[0].dataLength, 4096u);
    EXPECT_EQ(commands[0].Current().Count, 1);
    EXPECT_EQ(commands[1].Opcode(), 0xEC);
    EXPECT_EQ(commands[1].dataLength, 512u);
    // The buffer is DataSize long; the identify block fills its first 512 bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 512),
              QuillonTest::IdentifyPages::SataSsd().Bytes());
}

TEST(AtaIdentifyRead, FailuresOfTheTwoCommands)
{
    {
        // READ DMA failing does not stop IDENTIFY DEVICE.
        TestDrive drive(Protocol::Ata);
        drive.ata->AddReply({0xC8}, QuillonTest::SimAtaReply::Abort());
        ParseIdentify_ATA parser(&drive);
        std::vector<uint8_t> buffer(ParseIdentify::DataSize);
        EXPECT_TRUE(parser.ReadData(buffer.data()));
    }
    {
        TestDrive drive(Protocol::Ata);
        // A failing IDENTIFY DEVICE is the failure the caller sees, unlike a failing wake-up read
        // above.
        drive.ata->AddReply({0xEC}, QuillonTest::SimAtaReply::Abort());
        ParseIdentify_ATA parser(&drive);
        std::vector<uint8_t> buffer(ParseIdentify::DataSize);
        EXPECT_FALSE(parser.ReadData(buffer.data()));
    }
    {
        // Damaged identify data can claim any sector size; the wake-up read is then skipped.
        TestDrive drive(Protocol::Ata);
        // 0x80000000 would be 2 GiB for a single sector; identify must still succeed although no
        // C8h command goes out.
        SetAttribute(drive, DevAttr::SectorSize, uint32_t{0x80000000u});
        ParseIdentify_ATA parser(&drive);
        std::vector<uint8_t> buffer(ParseIdentify::DataSize);
        EXPECT_TRUE(parser.ReadData(buffer.data()));
        EXPECT_TRUE(WithOpcode(drive.ata->Commands(), 0xC8).empty());
    }
}

TEST(AtaIdentifyRead, CommandSetsDecideReadiness)
{
    TestDrive drive(Protocol::Ata);
    drive.RemoveAllCommandSets();
    {
        // With no command set at all, the constructor already leaves status 118.
        ParseIdentify_ATA parser(&drive);
        EXPECT_EQ(parser.GetStatus(), 118);
    }
    // SMART pass-through alone passes the check but cannot send IDENTIFY DEVICE.
    struct SmartPassThrough : DeviceManagement::CommandSet_ATA
    {
        SmartPassThrough(AttributeCollection* attributes, DeviceManagement::CommandPath* path)
            : CommandSet_ATA(attributes, path)
        {
            // The class differs from CommandSet_ATA in its type alone, so the results below rest
            // on that type.
            SetType("SMARTPT");
        }
    };
    drive.AddCommandSet(new SmartPassThrough(drive.GetAttributes(), drive.GetCommandPath()));
    ParseIdentify_ATA parser(&drive);
    EXPECT_EQ(parser.GetStatus(), 1);
    std::vector<uint8_t> buffer(ParseIdentify::DataSize);
    EXPECT_FALSE(parser.ReadData(buffer.data()));
    // The read gives up before the wake-up command too, so the drive sees nothing.
    EXPECT_EQ(drive.ata->CommandCount(), 0u);
}

// ---- Property tree ----

TEST(AtaIdentifyPropertyTree, WordsWithTheirBreakdowns)
{
    TestDrive drive(Protocol::Ata);
    ParseIdentify_ATA parser(&drive);
    // 0x0040 sets bit 6 of word 0, so the word's value is 0040 while its first field, bit 15,
    // stays 0.
    std::vector<uint8_t> buffer = AtaIdentifyPage().Word(0, 0x0040).Bytes();
    buffer.resize(ParseIdentify::DataSize);
    ParseIdentify::AddRowText(*parser.GetTable(), parser.FormatText(buffer.data()));

    // Status 1 means the data has not been read yet; the tree then holds one empty data node even
    // though rows were added above.
    boost::property_tree::ptree notReady;
    EXPECT_EQ(parser.ToPropertyTreeStatus(notReady), 1);
    EXPECT_EQ(notReady.count("data"), 1u);
    EXPECT_TRUE(notReady.get_child("data").empty());

    parser.SetStatus(0);
    boost::property_tree::ptree tree;
    EXPECT_EQ(parser.ToPropertyTreeStatus(tree), 0);
    // Both calls append a data node of their own, hence two; the checks below look at the first.
    parser.ToPropertyTree(tree);
    EXPECT_EQ(tree.count("data"), 2u);
    const boost::property_tree::ptree& data = tree.front().second;
    EXPECT_EQ(data.count("drive"), 1u);
    const boost::property_tree::ptree& identify = data.get_child("identify_data");
    // A label row becomes one word node, and bit rows go into the breakdown of the label above
    // them.
    const auto labels = std::count_if(AtaIdentifyRows::All().begin(), AtaIdentifyRows::All().end(),
                                      [](const Row& row) { return row.kind != Row::Bit && row.kind != Row::Bits; });
    EXPECT_EQ(identify.count("word"), static_cast<size_t>(labels));
    const boost::property_tree::ptree& word0 = identify.front().second;
    EXPECT_EQ(word0.get<std::string>("words"), "0");
    EXPECT_EQ(word0.get<std::string>("description"), "General Configuration");
    EXPECT_EQ(word0.get<std::string>("value"), "0040");
    const boost::property_tree::ptree& breakdown = word0.get_child("breakdown");
    EXPECT_EQ(breakdown.count("field"), 7u);
    // The four leading blanks of the row text are kept in the description.
    EXPECT_EQ(breakdown.front().second.get<std::string>("description"), "    Bit 15 - ATA Device Identifier");
    EXPECT_EQ(breakdown.front().second.get<std::string>("value"), "0");
    // Word 1 has no bit rows, and then no breakdown node is written at all.
    const boost::property_tree::ptree& word1 = std::next(identify.begin())->second;
    EXPECT_EQ(word1.get<std::string>("words"), "1");
    EXPECT_EQ(word1.count("breakdown"), 0u);
}

} // namespace
