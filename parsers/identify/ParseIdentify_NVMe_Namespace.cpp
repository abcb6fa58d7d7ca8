/*
 * Writes a namespace's identify data as text from tables that pair a line's wording with the field
 * behind it. RowText turns one table row into one line, and FormatText runs the tables in byte
 * order: the base rows, the NVMe 1.2 rows if the drive supports them, then one small table
 * repeated for each LBA format entry. Line ends are added by FormatText and not by the rows, so
 * each block depends on how the one before it ended.
 */
#include "parsers/identify/ParseIdentify_NVMe_Namespace.h"

#include <span>

#include "core/StringConversions.h"
#include "parsers/identify/IdentifyFields.h"

namespace
{

using namespace IdentifyFields;

// Texts that follow a value on its line, chosen by the value.
constexpr const char* MetadataTransferSuffixes[] = {
    " (Transferred as the last eight bytes of metadata.)",
    " (Transferred as the first eight bytes of metadata.)",
};
// The field is three bits wide, so its values run from 0 to 7 and the eight texts cover them all;
// the reserved values need their own places to keep index and value equal.
constexpr const char* ProtectionTypeSuffixes[] = {
    " (Protection Information is not enabled)",
    " (Protection Information is enabled, Type 1)",
    " (Protection Information is enabled, Type 2)",
    " (Protection Information is enabled, Type 3)",
    " (Reserved)",
    " (Reserved)",
    " (Reserved)",
    " (Reserved)",
};
// Indexed by a single bit. The leading space parts the text from the value, since RowText joins
// the two directly.
constexpr const char* SharingSuffixes[] = {
    " Private namespace only accessible through the current controller",
    " Shared namespace may be accessed through multiple controllers",
};
// Indexed by a two-bit field, so the four texts cover every value.
constexpr const char* RelativePerformanceSuffixes[] = {
    " (Best performance)",
    " (Better performance)",
    " (Good performance)",
    " (Degraded performance)",
};

// One output line. The order of the members matters, because the tables fill them by position and
// leave out the trailing ones they don't need.
struct Row
{
    // Holds everything before the value, with ~ between the parts and any 0x prefix at the end.
    // Bit rows begin with ~ because they have no byte range of their own.
    const char* text;
    Field field;
    std::span<const char* const> suffixes = {}; // indexed by the value
    const char* unit = "";                       // a fixed text after the value
};

// Builds one line without a line end. The base is added to the field's offset, so a table with
// offsets relative to an entry can serve every entry; rows with absolute offsets leave it at 0.
std::string RowText(const uint8_t* data, const Row& row, uint32_t base = 0)
{
    std::string text = row.text + ParseIdentify_NVMe::ValueText(data, row.field, base);
    if (!row.suffixes.empty())
    {
        // The number is read again because ValueText returns formatted text, which can't serve as
        // an index.
        const uint64_t value = ParseIdentify_NVMe::FieldValue(data, row.field, base);
        // A value past the end of the texts is shown without a suffix instead of reading outside
        // the array.
        if (value < row.suffixes.size())
            text += row.suffixes[value];
    }
    // For example, byte 32 = 0x99 gives 1 in its bit 7 row and, from bits 0 to 6, 25 followed by
    // the % unit in the next row.
    return text + row.unit;
}

// Bytes 0 to 29, on every drive; the line end of the last row comes with what follows it.
const Row BaseRows[] = {
    {"0-7~Namespace Size~0x", Hex(0, 8, 8)},
    {"8-15~Namespace Capacity~0x", Hex(8, 8, 8)},
    {"16-23~Namespace Utilization~0x", Hex(16, 8, 8)},
    {"24~Namespace Features~0x", Hex(24, 1)},
    {"~    Bit 7-1: Reserved~", Decimal(24, 1, 1, 7)},
    {"~    Bit 0: Thin Provisioning Support~", Decimal(24, 1, 0, 0)},
    {"25~Number of LBA Formats~", Hex(25, 1)},
    {"26~Formatted LBA Size~", Hex(26, 1)},
    {"~    Bit 7-5: Reserved~", Decimal(26, 1, 5, 7)},
    {"~    Bit 4: Metadata transfer bit~", Decimal(26, 1, 4, 4)},
    {"~    Bit 0-3: LBA Format Support~", Decimal(26, 1, 0, 3)},
    {"27~Metadata Capabilities~", Hex(27, 1)},
    {"~    Bit 7-2: Reserved~", Decimal(27, 1, 2, 7)},
    {"~    Bit 1: Metadata transfered as part of a separate buffer support~", Decimal(27, 1, 1, 1)},
    {"~    Bit 0: Metadata transfered part of extended data LBA Support~", Decimal(27, 1, 0, 0)},
    {"28~End-to-end Data Protection Capabilities~", Hex(28, 1)},
    {"~    Bit 7-5: Reserved~", Decimal(28, 1, 5, 7)},
    {"~    Bit 4: Protection Info transfered as last 8 bytes of metadata Support~", Decimal(28, 1, 4, 4)},
    {"~    Bit 3: Protection Info transfered as first 8 bytes of metadata Support~", Decimal(28, 1, 3, 3)},
    {"~    Bit 2: Protection Type 3 Support~", Decimal(28, 1, 2, 2)},
    {"~    Bit 1: Protection Type 2 Support~", Decimal(28, 1, 1, 1)},
    {"~    Bit 0: Protection Type 1 Support~", Decimal(28, 1, 0, 0)},
    {"29~End-to-end Data Protection Type Settings~", Hex(29, 1)},
    {"~    Bit 7-4: Reserved~", HexBits(29, 1, 4, 7)},
    {"~    Bit 3: Protection Information Transfer~", HexBits(29, 1, 3, 3), MetadataTransferSuffixes},
    {"~    Bit 2-0: Protection Type Information~", HexBits(29, 1, 0, 2), ProtectionTypeSuffixes},
};

// Bytes 30 to 127: drives with NVMe 1.2 support only.
const Row Nvme12Rows[] = {
    {"30~Namespace Multi-path I/O and Namespace Sharing Capabilities~", Hex(30, 1)},
    {"~    Bit 7-1: Reserved~", Decimal(30, 1, 1, 7)},
    {"~    Bit 0: Namespace Sharing Support~", HexBits(30, 1, 0, 0), SharingSuffixes},
    {"31~Reservation Capabilities~", Hex(31, 1)},
    {"~    Bit 7: Reserved~", Decimal(31, 1, 7, 7)},
    {"~    Bit 6: Exclusive Access - All Registrants~", Decimal(31, 1, 6, 6)},
    {"~    Bit 5: Write Exclusive - All Registrants~", Decimal(31, 1, 5, 5)},
    {"~    Bit 4: Exclusive Access - Registrants Only~", Decimal(31, 1, 4, 4)},
    {"~    Bit 3: Write Exclusive - Registrants Only~", Decimal(31, 1, 3, 3)},
    {"~    Bit 2: Exclusive Access Reservation Support~", Decimal(31, 1, 2, 2)},
    {"~    Bit 1: Write Exclusive Reservation Support~", Decimal(31, 1, 1, 1)},
    {"~    Bit 0: Persist Through Power Loss Support~", Decimal(31, 1, 0, 0)},
    {"32~Format Progress Indicator~", Hex(32, 1)},
    {"~    Bit 7: Format Progress Indicator Support~", Decimal(32, 1, 7, 7)},
    {"~    Bit 6-0: Format Namespace Progress Remaining~", Decimal(32, 1, 0, 6), {}, "%"},
    {"33~Reserved~", Fixed()},
    {"34-35~Namespace Atomic Write Unit Normal~", Hex(34, 2)},
    {"36-37~Namespace Atomic Write Unit Power Fail~", Hex(36, 2)},
    {"38-39~Namespace Atomic Compare and Write Unit~", Hex(38, 2)},
    {"40-41~Namespace Atomic Boundary Size Normal~", Hex(40, 2)},
    {"42-43~Namespace Atomic Boundary Offset~", Hex(42, 2)},
    {"44-45~Namespace Atomic Boundary Size Power Fail~", Hex(44, 2)},
    {"46-47~Reserved~", Fixed()},
    {"48-63~NVM Capacity~", Pairs(48, 16)},
    {"64-103~Reserved~", Fixed()},
    {"104-119~Namespace Globally Unique Identifier~", Pairs(104, 16)},
    // The NGUID and the EUI-64 are big-endian identifiers: the sub-fields are read with their
    // first byte as the most significant one, and the EUI-64 is shown byte by byte in address
    // order, as the drive's label and other tools show it.
    {"~    Byte 104-111: Vendor Specific Extension Identifier~", DecimalBigEndian(104, 8)},
    {"~    Byte 112-114: Company ID Value~", DecimalBigEndian(112, 3)},
    {"~    Byte 115-119: Extension Identifier~", DecimalBigEndian(115, 5)},
    {"120-127~IEEE Extended Unique Identifier~", Pairs(120, 8)},
};

// The format entries follow directly on byte 127, the last one of the NVMe 1.2 rows.
constexpr uint32_t LbaFormatBase = 128;
// Each entry is a little-endian 32-bit value, so bits 31-24 are found in its byte 3 and bits 23-16
// in byte 2. Bytes 00 00 09 02 therefore give metadata size 0, data size 9 (2^9 = 512 bytes) and
// performance 2, "Good performance".
constexpr uint32_t LbaFormatSize = 4;
constexpr unsigned LbaFormatCount = 16;

// The bit rows of one LBA format entry; offsets count from the entry's first byte. The last row
// has no line end of its own: the next entry's, or none after the last entry.
const Row LbaFormatRows[] = {
    {"~    Bit 31-26: Reserved~0x", HexBits(3, 1, 2, 7)},
    {"~    Bit 25-24: Relative Performance~0x", HexBits(3, 1, 0, 1), RelativePerformanceSuffixes},
    {"~    Bit 23-16: LBA Data Size~0x", Hex(2, 1)},
    {"~    Bit 15-0: Metadata Size~0x", Hex(0, 2)},
};
// The whole entry as one number for its heading line; the offset is 0 because the base passed to
// ValueText picks the entry.
constexpr Field LbaFormatValue = Hex(0, 4, 0);

} // namespace

// No NVMe 1.2 requirement is set here, unlike in the list classes: older drives have this
// structure too, and FormatText leaves out just the newer rows.
ParseIdentify_NVMe_Namespace::ParseIdentify_NVMe_Namespace(DeviceManagement::Device* device)
    : ParseIdentify_NVMe(device, 0)
{
}

ParseIdentify_NVMe_Namespace::~ParseIdentify_NVMe_Namespace() = default;

std::string ParseIdentify_NVMe_Namespace::FormatText(const uint8_t* buffer)
{
    std::string text;
    const size_t baseCount = std::size(BaseRows);
    // The last row gets no line end, since both blocks that can follow start with one; adding it
    // here would put an empty line between them.
    for (size_t i = 0; i < baseCount; ++i)
        text += RowText(buffer, BaseRows[i]) + (i + 1 < baseCount ? "\n" : "");

    // Without NVMe 1.2 support the bytes 30 to 127 are left out entirely, and the first format
    // entry follows on the next line with no empty line before it.
    if (SupportsNvme12())
    {
        for (const Row& row : Nvme12Rows)
            text += "\n" + RowText(buffer, row);
        // The 1.2 block ends with its own line end, so an empty line stands before the formats.
        text += "\n";
    }

    // All sixteen entries are written, whatever number of formats byte 25 reports.
    for (unsigned format = 0; format < LbaFormatCount; ++format)
    {
        // Format 3, for example, starts at 128 + 4 * 3 = 140, so its heading begins with
        // "140-143".
        const uint32_t first = LbaFormatBase + LbaFormatSize * format;
        text += "\n" + ToDecimalString(first) + "-" + ToDecimalString(first + LbaFormatSize - 1) + "~ LBA Format " +
                ToDecimalString(format) + " Support~0x" + ValueText(buffer, LbaFormatValue, first) + "\n";
        const size_t rowCount = std::size(LbaFormatRows);
        // The same line end rule as for the base rows: the next entry brings its own, and the text
        // ends without one after format 15.
        for (size_t i = 0; i < rowCount; ++i)
            text += RowText(buffer, LbaFormatRows[i], first) + (i + 1 < rowCount ? "\n" : "");
    }
    return text;
}
