#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

class Attribute;

// One NVMe Get Features read (current value, select 0) of one drive, and the base of every
// feature decoder. The object holds the command's three inputs, sends it through the drive's
// "NVME" command set, keeps the completion and lets the member's SetData turn completion dword 0
// into rows of the parser's table, device attributes and the value text.
//
// Also the "-get_feature" option (GetCLI / RunCLI) and the shared runner RunParsers, which the
// LED activity and thermal throttle options use too.
class GetFeature_NVMe : public Parser
{
public:
    // Both buffers are 64 bytes.
    static constexpr int32_t BufferSize = 64;

    // A bit field of completion dword 0 and what it is shown or stored as.
    struct FieldRow
    {
        const char* label; // ends in ","
        uint8_t lowBit;
        uint8_t width;
    };
    struct FieldAttribute
    {
        const Attribute* key;
        uint8_t lowBit;
        uint8_t width;
    };

    // Runs this class's own Initialize (never a member's), so the status is set on return. The
    // display name is the table's name in a message reply ("" for the bare probe).
    GetFeature_NVMe(DeviceManagement::Device* device, int32_t featureId, int32_t namespaceId, int32_t cdw11,
                    const char* displayName = "");
    ~GetFeature_NVMe() override;

    GetFeature_NVMe(const GetFeature_NVMe&) = delete;
    GetFeature_NVMe& operator=(const GetFeature_NVMe&) = delete;

    // Sends Get Features without a data phase; on success runs SetData. The status becomes the
    // command's result (0, 191, minus errno). Callers run it only at status 1.
    bool Execute() override;
    // 45 (not the maker's), 118 (no "NVME" command set), 253 (error string set) or 1.
    void Initialize() override;
    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    // Decodes the completion. A decoder of bit fields built with its tables needs nothing more
    // (ShowFields of them); one without tables decodes nothing here and overrides it.
    virtual void SetData();

    // The data buffer (no member transfers data into it) and the completion buffer, whose first
    // 16 bytes hold the last completion (dwords 0 and 1: the 64-bit result). Sizes are 64.
    uint8_t* GetData(int32_t& size) const;
    uint8_t* GetCompletion(int32_t& size) const;

    int32_t GetFid() const { return featureId_; }
    void SetFid(int32_t featureId) { featureId_ = featureId; }
    int32_t GetNsid() const { return namespaceId_; }
    void SetNsid(int32_t namespaceId) { namespaceId_ = namespaceId; }
    int32_t GetCdw11() const { return cdw11_; }
    void SetCdw11(int32_t cdw11) { cdw11_ = cdw11; }

    using Factory = GetFeature_NVMe* (*)(DeviceManagement::Device*);
    // The decoder that writes a device attribute.
    struct PropertySource
    {
        const Attribute* key;
        Factory make;
    };

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // Runs every parser that is ready, collects the tables (printed with a front end, put into
    // the context's reply without one) and deletes every parser. The result is the first
    // failure among the parsers' final statuses, 0 when none failed.
    static int32_t RunParsers(RunnerContext* context, std::vector<GetFeature_NVMe*> parsers, ZydCLI* cli);

    // ---- Message interface (the command line never calls it) ----
    // The method descriptor; null when a probe on the device reports 45, 97 or 118.
    static XmlMessaging::Object* DescribeMethod(DeviceManagement::Device* device);
    // Every decoder the message interface offers, on the one device of the list (else 246).
    static FeatureStatus RunAllParsers(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);
    // The key attribute's Property, its value read from the device (or through the decoder that
    // writes it); null when the device cannot run that decoder (118). The caller owns it.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& key,
                                                  DeviceManagement::Device* device);

protected:
    // A decoder of bit fields (namespace 0, command dword 11 0): SetData shows the rows and stores
    // the attributes. The tables must outlive the object.
    GetFeature_NVMe(DeviceManagement::Device* device, int32_t featureId, const char* displayName,
                    std::span<const FieldRow> rows, std::span<const FieldAttribute> attributes = {});

    // The rest of a message property getter: the decoder the key's source names is built and,
    // at status 1, run; the value becomes the attribute it stored and "status" its final status.
    // A property whose key no source names is handed back as it is; null where the decoder
    // reports 118 (the property is deleted). Any other status is kept in "status".
    static XmlMessaging::Property* ReadThroughSource(XmlMessaging::Property* property, const Attribute& key,
                                                     DeviceManagement::Device* device,
                                                     std::span<const PropertySource> sources);

    // Completion dword 0, little-endian.
    uint32_t CompletionDword0() const;
    // Completion dwords 0 and 1 as one little-endian 64-bit value.
    uint64_t CompletionResult() const;

    static uint32_t Bits(uint32_t value, uint8_t lowBit, uint8_t width);

    // The header "Field,Value" and "Raw Value,0x" with dword 0 as 8 hexadecimal digits.
    void AddOpeningRows(uint32_t dword0);
    // One row per field: its label and the field's value in decimal.
    void AddFieldRows(std::span<const FieldRow> rows, uint32_t dword0);
    // One 32-bit unsigned device attribute per field, replacing earlier ones.
    void StoreFieldAttributes(std::span<const FieldAttribute> fields, uint32_t dword0);
    // The whole SetData of a decoder of bit fields: the attributes stored first, then the opening
    // rows and one row per field, all from completion dword 0. Nothing without a table.
    void ShowFields(std::span<const FieldRow> rows, std::span<const FieldAttribute> attributes = {});
    // Hands the attribute to the device's store (replacing one of the same name).
    void StoreAttribute(Attribute* attribute);


private:
    uint8_t* data_ = nullptr;
    int32_t dataSize_ = BufferSize;
    uint8_t* completion_ = nullptr;
    int32_t completionSize_ = BufferSize;
    int32_t featureId_ = 0;
    int32_t namespaceId_ = 0;
    int32_t cdw11_ = 0;
    const char* displayName_;
    std::span<const FieldRow> rows_;
    std::span<const FieldAttribute> attributes_;
};
