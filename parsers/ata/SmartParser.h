#pragma once

#include <cstdint>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"
#include "parsers/ata/SmartParserCore.h"

namespace XmlMessaging
{
class List;
class Message;
class Subject;
} // namespace XmlMessaging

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

    // ---- Message interface (nothing on the command line calls it) ----
    // The method descriptor "SmartParser"; null when a parser on the device reports 97 or 118.
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device = nullptr);
    // The "SMART Details" subject of class "SMARTAttribute" with its input object and an empty
    // details list. The caller owns it.
    static XmlMessaging::Subject* AddCimSubject();
    // The attributes of the last run, each as its message object numbered by "row", in ID order.
    XmlMessaging::List* GetCimDetailsList() const;
    // Runs the parser on every device the request addresses; the details lists go into a new
    // response Message (the caller owns it, through `response`), health, life and temperature
    // go out as notifications. The result is 0 once one device completed, else the last status.
    static FeatureStatus HandleCimMessage(RunnerContext* context, XmlMessaging::Element* request,
                                          std::vector<DeviceManagement::Device*>& devices,
                                          XmlMessaging::Message*& response);

    static constexpr const char* OptionName = "-smart";

private:
    SmartParserCore* reader = nullptr;
};
