#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

class GetFeature_NVMe_SMBus;

// The "-smbus_address" option: shows the SM Bus address of the maker's NVMe drive (feature C8h,
// read with the Get Features parser, dword 0 shown whole as the drive gives it) or sets it (Set
// Features C8h, the address doubled into bits 8:1). The base's SCT queries stay unused.
class SMBusAddressParser : public FeatureControlParser
{
public:
    explicit SMBusAddressParser(DeviceManagement::Device* device);
    ~SMBusAddressParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (nothing on the command line calls it); key "SMBusAddress" ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device);
    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

    static constexpr const char* OptionName = "-smbus_address";

private:
    GetFeature_NVMe_SMBus* reader = nullptr;
};
