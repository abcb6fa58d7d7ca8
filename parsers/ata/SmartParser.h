#pragma once

#include <cstdint>
#include <vector>

#include "cli/Parser.h"
#include "parsers/ata/SmartParserCore.h"

class CLIParser;
class ZydCLI;

// The "-smart [filename]" feature: the first selected drive's SMART attributes as a table on the
// console or as comma-separated text in a file. It checks the drive and makes one reader, the
// ATA reader for a drive with an "ATA" or "SMARTPT" command set, else the NVMe reader; Execute
// runs the reader and copies its rows. The endurance analyzer takes the attributes through
// GetAttributes.
class SmartParser : public Parser
{
public:
    explicit SmartParser(DeviceManagement::Device* device);
    ~SmartParser() override;

    void Initialize() override;
    bool Execute() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    // The reader's attributes (still owned by the reader); nothing without a reader.
    void GetAttributes(SmartParserCore::AttributeMap& attributes) const;
    int32_t GetHealth() const;
    int32_t GetLife() const;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    static constexpr const char* OptionName = "-smart";

private:
    SmartParserCore* reader = nullptr;
};
