#pragma once

#include <cstdint>
#include <string>

#include "parsers/identify/ParseIdentify.h"

// The NVMe branch of the identify formatters: the NSID comes from the device's NamespaceID
// attribute and the data from one NVMe Identify command (controller identifier 0) into the
// caller's 4096-byte buffer. Members add FormatText and, where they need one, a check of their
// own in Initialize.
class ParseIdentify_NVMe : public ParseIdentify
{
public:
    ~ParseIdentify_NVMe() override;

    // 118 without an "NVME" command set, otherwise the status stays.
    void Initialize() override;
    // Puts one empty child "data"; nothing of the data is exported.
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    // Identify with this object's CNS and NSID; true when the command set returned 0.
    bool ReadData(uint8_t* buffer) override;

    // How one row shows a field of an identify structure.
    struct Field
    {
        enum Kind : uint8_t
        {
            Fixed,    // no value: the row is its text alone
            Hex,      // upper-case hex, at least `digits` digits
            Decimal,  // unsigned decimal
            Text,     // `bytes` bytes as characters, cleaned
            HexPairs, // `bytes` bytes as two hex digits each, in address order
        };
        Kind kind = Fixed;
        uint16_t offset = 0;   // first byte, from the start of the structure or of its entry
        uint8_t bytes = 0;     // width of the value read at offset (1 to 8), or of the text
        uint8_t shift = 0;     // low bit of the field within that value
        uint8_t bits = 64;     // width of the field
        uint8_t digits = 0;    // minimum hex digits
        bool bigEndian = false;
    };

    static constexpr Field FixedLine() { return {}; }
    // The `bytes`-byte little-endian value at offset in hex.
    static constexpr Field HexValue(uint16_t offset, uint8_t bytes, uint8_t digits = 0)
    {
        return {Field::Hex, offset, bytes, 0, static_cast<uint8_t>(bytes * 8), digits, false};
    }
    // Bits low to high of the `bytes`-byte little-endian value at offset, in hex.
    static constexpr Field HexBits(uint16_t offset, uint8_t bytes, uint8_t low, uint8_t high)
    {
        return {Field::Hex, offset, bytes, low, static_cast<uint8_t>(high - low + 1), 0, false};
    }
    static constexpr Field DecimalBits(uint16_t offset, uint8_t bytes, uint8_t low, uint8_t high)
    {
        return {Field::Decimal, offset, bytes, low, static_cast<uint8_t>(high - low + 1), 0, false};
    }
    static constexpr Field DecimalValueBigEndian(uint16_t offset, uint8_t bytes)
    {
        return {Field::Decimal, offset, bytes, 0, static_cast<uint8_t>(bytes * 8), 0, true};
    }
    static constexpr Field TextField(uint16_t offset, uint8_t length)
    {
        return {Field::Text, offset, length, 0, 0, 0, false};
    }
    static constexpr Field HexPairsField(uint16_t offset, uint8_t length)
    {
        return {Field::HexPairs, offset, length, 0, 0, 0, false};
    }

    // The field of the structure in `data` (DataSize bytes) read at base + its offset, as its
    // row shows it; "" for a fixed line. Bytes past the buffer are never read (they count as 0).
    static std::string ValueText(const uint8_t* data, const Field& field, uint32_t base = 0);
    // The field's number (Hex and Decimal kinds).
    static uint64_t FieldValue(const uint8_t* data, const Field& field, uint32_t base = 0);

protected:
    // Binds the device, takes NSID from its NamespaceID attribute (0 without one), stores CNS and
    // runs this class's Initialize.
    ParseIdentify_NVMe(DeviceManagement::Device* device, int32_t cnsValue);

    // Whether the device's NVME_1_2_Supported attribute is true.
    bool SupportsNvme12() const;
    // The Initialize of a structure only NVMe 1.2 drives have: 118 unless SupportsNvme12, then
    // the "Initialized with status" record under the member's name.
    void RequireNvme12(const char* sourceName);

    // The rule under a list's heading.
    static constexpr const char* ListRule = "--------------------------------------\n";
};
