/*
 * Formats the NVMe Identify Controller structure as row text, in ascending byte order apart from
 * the bit rows. FormatText takes bytes 0 to 2047 from one constant table, repeats a second table
 * for each power state descriptor from byte 2048 on, and closes with the vendor rows from byte
 * 3075. AppendRows picks the rows that suit the drive's NVMe 1.2 support and has ValueText of the
 * base class read each field. A layout change is therefore mostly a table change, with the table
 * order being the output order.
 */
#include "parsers/identify/ParseIdentify_NVMe_Controller.h"

#include <algorithm>

#include "core/StringConversions.h"
#include "parsers/identify/IdentifyFields.h"

namespace
{

using namespace IdentifyFields;

// Which drives show a row: every drive, drives with NVMe 1.2 support, or the others (whose rows
// stand in for the 1.2 ones).
enum class When : uint8_t
{
    Always,
    V12,
    // A single reserved row usually replaces a whole run of V12 rows: "78-255" stands in for the
    // rows from "78-79" to "96-255".
    NotV12,
};

// One output line: the fixed text, then the field's value directly behind it.
struct Row
{
    When when;
    // Holds both "~" and any "0x" in front of the value. A text that starts with "~" has an empty
    // position cell, which marks it as a bit row of the label row above.
    const char* text;
    // The offset counts from the base given to AppendRows: byte 0 of the structure for
    // ControllerRows, the first byte of a descriptor for PowerStateRows.
    Field field;
};

// V12 and NotV12 rows must cover the same bytes, here 78-255, 265-511 and 531-2047, or one kind of
// drive loses part of the list or shows it twice. Each bit row reads the buffer through its own
// field and not through its label row, so moving a label row means moving its bit rows too. For
// example, 0x16 in byte 260 gives 1 for bits 4-7, 3 for bits 1-3 and 0 for bit 0.
constexpr Row ControllerRows[] = {
    {When::Always, "0-1~PCI Vendor ID (VID)~0x", Hex(0, 2, 4)},
    {When::Always, "2-3~PCI Subsystem Vendor ID (SSVID)~0x", Hex(2, 2, 4)},
    {When::Always, "4-23~Serial Number~", Text(4, 20)},
    {When::Always, "24-63~Model Number~", Text(24, 40)},
    {When::Always, "64-71~Firmware Revision~", Text(64, 8)},
    {When::Always, "72~Recommended Arbitration Burst (RAB)~0x", Hex(72, 1, 2)},
    {When::Always, "76~Multi-Interface Capabilities~0x", Hex(76, 1)},
    {When::Always, "77~Maximum Data Transfer Size~0x", Hex(77, 1)},
    {When::V12, "78-79~Controller ID~0x", Hex(78, 2)},
    {When::V12, "80-83~Version~0x", Hex(80, 4)},
    // The version's sub-rows keep these labels but read bytes 80, 81 and 82-83.
    {When::V12, "~    Bit 31-24: Reserved~0x", Hex(80, 1)},
    {When::V12, "~    Bit 23-16: Minor Version~0x", Hex(81, 1)},
    {When::V12, "~    Bit 15-0: Major Version~0x", Hex(82, 2)},
    {When::V12, "84-87~RTD3 Resume Latency~0x", Hex(84, 4)},
    {When::V12, "88-91~RTD3 Entry Latency~0x", Hex(88, 4)},
    {When::V12, "92-95~Optional Asynchronous Events Supported~0x", Hex(92, 4)},
    {When::V12, "~    Bit 31-9: Reserved~0x", HexBits(92, 4, 9, 31)},
    {When::V12, "~    Bit 8: Namespace Attribute Changed Support~0x", HexBits(92, 4, 8, 8)},
    {When::V12, "~    Bit 7-0: Reserved~0x", HexBits(92, 4, 0, 7)},
    {When::V12, "96-255~Reserved~", Fixed()},
    {When::NotV12, "78-255~Reserved~", Fixed()},
    {When::Always, "256-257~Optional Admin Command Support~0x", Hex(256, 2)},
    {When::Always, "~    Bit 15-3: Reserved~0x", HexBits(256, 2, 3, 15)},
    {When::Always, "~    Bit 2: Support Firmware Activate Download~0x", HexBits(256, 1, 2, 2)},
    {When::Always, "~    Bit 1: Support Format NVM~0x", HexBits(256, 1, 1, 1)},
    {When::Always, "~    Bit 0: Support Security Send Receive~0x", HexBits(256, 1, 0, 0)},
    {When::Always, "258~Abort Command Limit~0x", Hex(258, 1)},
    {When::Always, "259~Asynchronous Event Request Limit~0x", Hex(259, 1)},
    {When::Always, "260~Firmware Updates~0x", Hex(260, 1)},
    {When::Always, "~    Bit 4-7: Reserved~0x", HexBits(260, 1, 4, 7)},
    {When::Always, "~    Bit 1-3: Number FW Slots Support~0x", HexBits(260, 1, 1, 3)},
    {When::Always, "~    Bit 0: Is FW Slot Read Only~0x", HexBits(260, 1, 0, 0)},
    {When::Always, "261~Log Page Attributes~0x", Hex(261, 1)},
    {When::Always, "~    Bit 1-7: Reserved~0x", HexBits(261, 1, 1, 7)},
    {When::Always, "~    Bit 0: Support SMART Per Namespace~0x", HexBits(261, 1, 0, 0)},
    {When::Always, "262~Error Log Page Entries~0x", Hex(262, 1)},
    {When::Always, "263~Number of Power States Support~0x", Hex(263, 1)},
    {When::Always, "264~Admin Vendor Specific Cmd Configuration~0x", Hex(264, 1)},
    {When::Always, "~    Bit 1-7: Reserved~0x", HexBits(264, 1, 1, 7)},
    {When::Always, "~    Bit 0: Admin Vendor Specific CMD Format~0x", HexBits(264, 1, 0, 0)},
    {When::V12, "265~Autonomous Power State Transition Attributes~0x", Hex(265, 1)},
    {When::V12, "~    Bit 1-7: Reserved~0x", HexBits(265, 1, 1, 7)},
    {When::V12, "~    Bit 0: Autonomous Power State Transitions Support~0x", HexBits(265, 1, 0, 0)},
    {When::V12, "266-267~Warning Composite Temperature Threshold~0x", Hex(266, 2)},
    {When::V12, "268-269~Critical Composite Temperature Threshold~0x", Hex(268, 2)},
    {When::V12, "270-271~Maximum Time Firmware Activation~0x", Hex(270, 2)},
    {When::V12, "272-275~Host Memory Buffer Preferred Size~0x", Hex(272, 4)},
    {When::V12, "276-279~Host Memory Buffer Minimum Size~0x", Hex(276, 4)},
    {When::V12, "280-295~Total NVM Capacity~", Pairs(280, 16)},
    {When::V12, "296-311~Unallocated NVM Capacity~", Pairs(296, 16)},
    {When::V12, "312-315~Replay Protected Memory Block Support~0x", Hex(312, 4)},
    {When::V12, "~    Bit 24-31: Access Size~0x", Hex(315, 1)},
    {When::V12, "~    Bit 16-23: Total Size~0x", Hex(314, 1)},
    {When::V12, "~    Bit 6-15: Reserved~0x", HexBits(312, 4, 6, 15)},
    {When::V12, "~    Bit 3-5: Authentication Method~0x", HexBits(312, 1, 3, 5)},
    {When::V12, "~    Bit 0-2: Number of RPMB Units~0x", HexBits(312, 1, 0, 2)},
    {When::V12, "316-511~Reserved~", Fixed()},
    {When::NotV12, "265-511~Reserved~", Fixed()},
    {When::Always, "512~Submission Queue Entry Size~0x", Hex(512, 1)},
    {When::Always, "~    Bit 4-7: Maximum Entry Size~", HexBits(512, 1, 4, 7)},
    {When::Always, "~    Bit 0-3: Minimum Entry Size~", HexBits(512, 1, 0, 3)},
    {When::Always, "513~Completion Queue Entry Size~0x", Hex(513, 1)},
    {When::Always, "~    Bit 4-7: Maximum Entry Size~0x", HexBits(513, 1, 4, 7)},
    {When::Always, "~    Bit 0-3: Minimum Entry Size~0x", HexBits(513, 1, 0, 3)},
    {When::Always, "514-515~Reserved~", Fixed()},
    {When::Always, "516-519~Number of Namespaces~0x", Hex(516, 4)},
    {When::Always, "520-521~Optional NVM Command Support~0x", Hex(520, 2)},
    {When::Always, "~    Bit 3-15: Reserved~0x", HexBits(520, 2, 3, 15)},
    {When::Always, "~    Bit 2: Dataset Management Command Support~0x", HexBits(520, 1, 2, 2)},
    {When::Always, "~    Bit 1: Write Uncorrectable Command Support~0x", HexBits(520, 1, 1, 1)},
    {When::Always, "~    Bit 0: Compare Command Support~0x", HexBits(520, 1, 0, 0)},
    {When::Always, "522-523~Fused Operation Support~0x", Hex(522, 2)},
    {When::Always, "~    Bit 1-15: Reserved~0x", HexBits(522, 2, 1, 15)},
    {When::Always, "~    Bit 0: Compare and Write Fused Operation Support~0x", HexBits(522, 1, 0, 0)},
    {When::Always, "524~Format NVM Attributes~0x", Hex(524, 1)},
    {When::Always, "~    Bit 3-7: Reserved~0x", HexBits(524, 1, 3, 7)},
    {When::Always, "~    Bit 2: cryptographic Erase Support~0x", HexBits(524, 1, 2, 2)},
    {When::Always, "~    Bit 1: secure Erase All Namespaces Support~0x", HexBits(524, 1, 1, 1)},
    {When::Always, "~    Bit 0: format All Namespaces Support~0x", HexBits(524, 1, 0, 0)},
    {When::Always, "525~Volatile Write Cache~0x", Hex(525, 1)},
    {When::Always, "~    Bit 1-7: Reserved~0x", HexBits(525, 1, 1, 7)},
    {When::Always, "~    Bit 0: Volatile Write Cache Present~0x", HexBits(525, 1, 0, 0)},
    {When::Always, "526-527~Atomic Write Unit Normal~0x", Hex(526, 2)},
    {When::Always, "528-529~Atomic Write Unit Power Fail~0x", Hex(528, 2)},
    {When::Always, "530~NVM Vendor Specific Command Configuration~0x", Hex(530, 1)},
    {When::Always, "~    Bit 1-7: Reserved~0x", HexBits(530, 1, 1, 7)},
    {When::Always, "~    Bit 0: NVM Vendor Specific CMD Format~0x", HexBits(530, 1, 0, 0)},
    {When::V12, "531~Reserved~", Fixed()},
    {When::V12, "532-533~Atomic Compare and Write Unit~0x", Hex(532, 2)},
    {When::V12, "534-535~Reserved~", Fixed()},
    {When::V12, "536-539~SGL Support~0x", Hex(536, 4)},
    {When::V12, "~    Bit 19-31: Reserved~0x", HexBits(536, 4, 19, 31)},
    {When::V12, "~    Bit 18: SGL Data Extended Length Support~0x", HexBits(536, 4, 18, 18)},
    {When::V12, "~    Bit 17: Byte Aligned Contiguous Buffer Support~0x", HexBits(536, 4, 17, 17)},
    {When::V12, "~    Bit 16: SGL Bit Bucket Descriptor Support~0x", HexBits(536, 4, 16, 16)},
    {When::V12, "~    Bit 1-15: Reserved~0x", HexBits(536, 4, 1, 15)},
    {When::V12, "~    Bit 0: SGL Support for NVM Command Set~0x", HexBits(536, 1, 0, 0)},
    {When::V12, "540-2047~Reserved~", Fixed()},
    {When::NotV12, "531-2047~Reserved~", Fixed()},
};

// The bit rows of one power state descriptor; offsets count from the descriptor's first byte.
constexpr Row PowerStateRows[] = {
    {When::V12, "~    Bit 184-255: Reserved~", Fixed()},
    {When::V12, "~    Bit 182-183: Active Power Scale~0x", HexBits(22, 1, 6, 7)},
    {When::V12, "~    Bit 179-181: Reserved~", Fixed()},
    {When::V12, "~    Bit 176-178: Active Power Workload~0x", HexBits(22, 1, 0, 2)},
    {When::V12, "~    Bit 160-175: Active Power~0x", Hex(20, 2)},
    {When::V12, "~    Bit 152-159: Reserved~", Fixed()},
    {When::V12, "~    Bit 150-151: Idle Power Scale~0x", HexBits(18, 1, 6, 7)},
    {When::V12, "~    Bit 144-149: Reserved~", Fixed()},
    {When::V12, "~    Bit 128-143: Idle Power~0x", Hex(16, 2)},
    {When::V12, "~    Bit 125-127: Reserved~", Fixed()},
    {When::NotV12, "~    Bit 125-255: Reserved~", Fixed()},
    {When::Always, "~    Bit 120-124: Relative Write Latency~0x", HexBits(15, 1, 0, 4)},
    {When::Always, "~    Bit 117-119: Reserved~", Fixed()},
    {When::Always, "~    Bit 112-116: Relative Write Throughput~0x", HexBits(14, 1, 0, 4)},
    {When::Always, "~    Bit 109-111: Reserved~", Fixed()},
    {When::Always, "~    Bit 104-108: Relative Read Latency~0x", HexBits(13, 1, 0, 4)},
    {When::Always, "~    Bit 101-103: Reserved~", Fixed()},
    {When::Always, "~    Bit 96-100: Relative Read Throughput~0x", HexBits(12, 1, 0, 4)},
    {When::Always, "~    Bit 64-95: Exit Latency~0x", Hex(8, 4)},
    {When::Always, "~    Bit 32-63: Entry Latency~0x", Hex(4, 4)},
    {When::V12, "~    Bit 26-31: Reserved~", Fixed()},
    {When::V12, "~    Bit 25: Non-Operational State~0x", HexBits(3, 1, 1, 1)},
    {When::V12, "~    Bit 24: Max Power Scale~0x", HexBits(3, 1, 0, 0)},
    {When::V12, "~    Bit 16-23: Reserved~", Fixed()},
    {When::NotV12, "~    Bit 16-31: Reserved~", Fixed()},
    {When::Always, "~    Bit 0-15: Maximum Power~0x", Hex(0, 2)},
};

// Descriptor n starts at 2048 + 32 * n: state 0 takes bytes 2048-2079 and state 31 bytes
// 3040-3071, just below the vendor area.
constexpr uint32_t PowerStateBase = 2048;
// Both the step between descriptors and the end position in their headings; the offsets in
// PowerStateRows must stay below it.
constexpr uint32_t PowerStateSize = 32;
// Holds the number of the last state, not a count: a value of 4 means states 0 to 4, five
// descriptors.
constexpr uint32_t NumberOfPowerStatesByte = 263;

// The stripe-size line's suffix by the code in byte 3075; any other code is unknown.
constexpr const char* StripeSizeSuffixes[] = {
    " (Driver assisted striping not supported by FW)",
    " (8 KiB of user data)",
    " (16 KiB of user data)",
    " (32 KiB of user data)",
    " (64 KiB of user data)",
    " (128 KiB of user data)",
};
// Codes 0 to 5 index the table above, so its order matters; 5 is the 128 KiB entry and everything
// from 6 to 255 ends up here.
constexpr const char* UnknownStripeSize = " (Unknown)";

// Shared by the printed digits and the suffix lookup, so the two can't come from different bytes.
constexpr Field StripeSize = Hex(3075, 1);
// Bytes 3076 to 3095, ending right before the link speed in byte 3096.
constexpr Field FailureModeText = Text(3076, 20);
// The maker's vendor rows after the stripe size; the bootloader revision ends the text.
constexpr Row VendorRows[] = {
    {When::Always, "3096~Current PCIe Link Speed~0x", Hex(3096, 1)},
    {When::Always, "3097~Negotiated PCIe Link Width~0x", Hex(3097, 1)},
    {When::Always, "3098~Security Capabilities~0x", Hex(3098, 1)},
    {When::Always, "3099~Security Status~0x", Hex(3099, 1)},
};
// Kept out of VendorRows because AppendRows ends each row with a line end, which the last line
// must not have. Its condition is not consulted.
constexpr Row BootloaderRow = {When::Always, "3100-3107~Bootloader Revision~", Text(3100, 8)};

bool Shown(When when, bool nvme12)
{
    // For rows that are not Always, the comparison shows V12 rows when nvme12 is true and NotV12
    // rows when it is false, so one of the two kinds is shown and never both.
    return when == When::Always || (when == When::V12) == nvme12;
}

// Adds to the text already there, so the caller's order of calls decides the order of the output.
void AppendRows(std::string& text, const uint8_t* data, const Row* begin, const Row* end, bool nvme12,
                uint32_t base = 0)
{
    for (const Row* row = begin; row != end; ++row)
    {
        // A fixed row has an empty value, so its line ends in "~" and the table gets an empty
        // third cell.
        if (Shown(row->when, nvme12))
            text += row->text + ParseIdentify_NVMe::ValueText(data, row->field, base) + "\n";
    }
}

} // namespace

// Passes CNS 1, which selects the Identify Controller structure.
ParseIdentify_NVMe_Controller::ParseIdentify_NVMe_Controller(DeviceManagement::Device* device)
    : ParseIdentify_NVMe(device, 1)
{
    // The base constructor took the NSID from the device's attribute. Identify Controller
    // describes the controller and not a namespace, so it is sent with NSID 0.
    nsid = 0;
}

ParseIdentify_NVMe_Controller::~ParseIdentify_NVMe_Controller() = default;

// Copes with a null buffer: numbers read as 0, texts are empty and one power state is listed.
std::string ParseIdentify_NVMe_Controller::FormatText(const uint8_t* buffer)
{
    // Read once, so every table is filtered by the same answer and the row variants can't be mixed
    // within one text.
    const bool nvme12 = SupportsNvme12();
    std::string text;
    AppendRows(text, buffer, std::begin(ControllerRows), std::end(ControllerRows), nvme12);

    // Byte 263 counts the descriptors in use from 0; the structure holds 32, so a larger count
    // stops at the last slot instead of reading the vendor area as descriptors.
    const unsigned lastState =
        std::min<unsigned>(buffer != nullptr ? buffer[NumberOfPowerStatesByte] : 0, LastPowerStateSlot);
    // The bound is inclusive, so state 0 is listed even when byte 263 is 0.
    for (unsigned state = 0; state <= lastState; ++state)
    {
        // State 3 starts at 2048 + 96 = 2144, which makes its heading "2144-2175~Power State 3
        // Descriptor~".
        const uint32_t first = PowerStateBase + PowerStateSize * state;
        text += ToDecimalString(first) + "-" + ToDecimalString(first + PowerStateSize - 1) + "~Power State " +
                ToDecimalString(state) + " Descriptor~\n";
        // The descriptor's first byte is the base: the exit latency at offset 8 of state 1 is read
        // from byte 2080 + 8 = 2088.
        AppendRows(text, buffer, std::begin(PowerStateRows), std::end(PowerStateRows), nvme12, first);
    }

    // The number is needed besides the text because it selects the suffix.
    const uint64_t stripeCode = FieldValue(buffer, StripeSize);
    // The code comes from the drive and can be as large as 255, so it is compared with the table
    // size before it is used as an index. The suffix belongs to the value cell, as it holds no
    // "~".
    text += std::string("3075~Stripe Size~0x") + ValueText(buffer, StripeSize) +
            (stripeCode < std::size(StripeSizeSuffixes) ? StripeSizeSuffixes[stripeCode] : UnknownStripeSize) + "\n";
    // A field that is empty once cleaned means no failure was reported and is shown as "Healthy";
    // other text is shown as the drive gave it.
    const std::string failureMode = ValueText(buffer, FailureModeText);
    text += std::string("3076-3095~Standardized Failure Mode String~") + (failureMode.empty() ? "Healthy" : failureMode) +
            "\n";
    // These rows apply to every drive, so nvme12 changes nothing here.
    AppendRows(text, buffer, std::begin(VendorRows), std::end(VendorRows), nvme12);
    // Added by hand without a line end; with one, AddRowText would put an empty row at the bottom
    // of the table.
    text += BootloaderRow.text + ValueText(buffer, BootloaderRow.field);
    return text;
}
