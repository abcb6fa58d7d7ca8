#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

class ParseIdentify;

// What "-identify" and its sibling options ask for. Modes 2, 16, 18 and 19 are the CNS values
// the list formatters send; the others only choose a structure.
struct IdentifyMode
{
    enum : int32_t
    {
        Default = 0,             // ATA IDENTIFY DEVICE, or Identify Namespace of the drive's NSID
        Controller = 1,          // "-controller": Identify Controller of the drive's controller
        ActiveNamespaces = 2,    // Active Namespace ID list
        AllocatedNamespaces = 16, // Allocated Namespace ID list
        Namespace = 17,          // "-nsid": Identify Namespace of the given NSID
        AttachedControllers = 18, // controllers attached to the "-nsid" namespace
        AllControllers = 19,     // all controllers of the NVM subsystem
    };
};

// The "-identify" feature: picks the identify formatter that fits the device and the mode, lets
// it fetch and format the data, and keeps the rows in its own table under a title (and, for the
// three structures, a column heading). It prints the table, or saves it as CSV.
//
//   drive with "NVME"        mode 0 and 17 Identify Namespace; 2 and 16 namespace lists;
//                            18 and 19 controller lists (all but mode 0 need NVMe 1.2)
//   drive with "ATA"/"SMARTPT" mode 0 only: ATA IDENTIFY DEVICE
//   adapter with "NVME"      Identify Controller, whatever the mode
class IdentifyParser : public Parser
{
public:
    // Runs Initialize; the status is 1 when a formatter is ready.
    IdentifyParser(DeviceManagement::Device* device, int32_t mode);
    explicit IdentifyParser(DeviceManagement::Device* device);
    ~IdentifyParser() override;

    IdentifyParser(const IdentifyParser&) = delete;
    IdentifyParser& operator=(const IdentifyParser&) = delete;

    // Reads and formats the data into the table: status 0, or 20 (no formatter, fetch failed) or
    // 4 (the device does not answer) with state 1.
    bool Execute() override;
    // Replaces the formatter and empties the table, then checks the device: 4 (no answer),
    // 97 (RAID volume), 45 (not the maker's), 118 (nothing fits), 201 (neither drive nor
    // adapter), or the new formatter's status.
    void Initialize() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    // The raw identify data without rows, into a buffer of at least ParseIdentify::DataSize
    // bytes: status 0, or 4 (not an answering drive) or 20 (no formatter, a shorter buffer, or
    // the fetch failed).
    bool ReadRawData(uint8_t* buffer, uint32_t length);

    int32_t GetMode() const { return mode; }
    // The formatter the last Initialize made; null when none fitted. Owned by this object.
    ParseIdentify* GetFormatter() const { return formatter; }

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // Null when the device is given and a probe on it reports 97 or 118. The caller owns it.
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    // On exactly one device (else 246): for an NVMe drive the controller's table first, then
    // the device's; each goes to the "file" parameter's file (122 when it cannot be written) or
    // into the reply's lists.
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);

private:
    // Adds the title row and, when given, the column-heading row.
    void AddTitle(const char* title, const char* heading);

    int32_t mode = IdentifyMode::Default;
    ParseIdentify* formatter = nullptr;
};
