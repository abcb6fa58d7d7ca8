#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

class Attribute;
class ResetTimedWorkloadAttributes;
class SmartParser;

// The "-endurance_analyzer" option: the drive's expected life in years from the timed-workload
// SMART attributes (E2h media wear, E3h read/write mix, E4h workload minutes), or with "reset"
// the restart of that measurement and a STANDBY IMMEDIATE on ATA drives.
class EnduranceAnalyzer : public Function
{
public:
    EnduranceAnalyzer(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~EnduranceAnalyzer() override;

    // Reads the attributes and computes the life span: 0 with a wear of neither 0 nor FFFFh,
    // 206 for wear 0, 270 for FFFFh (the values right after a reset), 113 without E2h-E4h,
    // or the SMART reader's failure.
    bool Execute() override;
    // The reset's drive checks (without its RAID member test), then the reset object of the
    // device's protocol, whose status becomes this one's (118 without either command set).
    void Initialize() override;

    // 0 when E2h, E3h and E4h were read, else a status.
    int32_t readSmartAttributes();
    // The reset, the attributes read again, and on ATA STANDBY IMMEDIATE (86 when it fails).
    int32_t ResetSmartAttributes();
    // The attribute table, and the life-span line once it was computed.
    std::string GetResultText();

    double GetLifeSpan() const { return lifeSpan; }
    uint32_t GetHostWrites() const { return hostWrites; }

    // (workload time x 100) / (media wear / 1024) / 525948.766 years; 0 for a wear of 0 or FFFFh.
    static double LifeSpanYears(uint32_t workloadTime, uint32_t mediaWear);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Property* GetCimProperty(const Attribute& attribute, DeviceManagement::Device* device);
    static int32_t SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

private:
    uint32_t hostWrites = 0; // 0 without E1h
    uint32_t workloadTime = 0;
    uint32_t mediaWear = 0;
    uint32_t readWriteRatio = 0;
    double lifeSpan = -1.0;
    std::unique_ptr<SmartParser> smartReader;              // owned
    std::unique_ptr<ResetTimedWorkloadAttributes> resetter; // owned
};
