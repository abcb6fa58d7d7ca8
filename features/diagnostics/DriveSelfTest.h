#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

class TextTable;

// The "-self_test" option: starts a SMART short, extended or conveyance self-test on an ATA
// drive, in the background ("offline") or waiting for its end ("captive"), or reports the state
// of the drive's last self-test from byte 363 of its SMART data ("status"). As itself (sub-command
// 0) the class only reads and reports the status; the three subclasses start their tests.
class DriveSelfTest : public Function
{
public:
    // A captive test ends when the drive completes the command: this bounds the wait.
    static constexpr int32_t CaptiveTimeoutSeconds = 1800;
    // The cached status byte that could not be read.
    static constexpr uint8_t Unreadable = 0xFF;
    // Where SMART READ DATA keeps the self-test execution status.
    static constexpr uint32_t StatusByteOffset = 363;

    DriveSelfTest(DeviceManagement::Device* boundDevice, uint8_t subcommand, int32_t captive,
                  FeatureCallbacks* featureCallbacks);
    // Offline.
    DriveSelfTest(DeviceManagement::Device* boundDevice, uint8_t subcommand, FeatureCallbacks* featureCallbacks);
    ~DriveSelfTest() override;

    // Sends SMART EXECUTE OFF-LINE IMMEDIATE with the sub-command under a 1800-second timeout
    // (restored afterwards). Offline: 0 once the drive took it. Captive: 0 when the test passed,
    // 169 when the status byte after it is not 0, 23 when it cannot be read. 120 when the
    // command fails, 4 when the drive does not answer.
    bool Execute() override;
    // 4, 45, 97, 45, 256, 118, 189, 303, 253 in that order of checks, else 1.
    void Initialize() override;

    // Reads the status byte once (SMART READ DATA byte 363): status 0, or 23 and the byte
    // marked unreadable.
    void getSelfTestStatus();
    // The rows for the cached byte; sets the progress from its remainder.
    void reportSelfTestStatus(TextTable& table);

    uint8_t GetStatusByte() const { return statusByte; }
    uint8_t GetSubcommand() const { return subcommand; }
    bool IsCaptive() const { return captive != 0; }

    // The rows the status byte is shown as.
    static std::vector<std::string> StatusRows(uint8_t statusByte);
    // 100 - 10 x the remainder in bits 3:0; a remainder above 10 shows no progress (0).
    static int32_t ProgressPercent(uint8_t statusByte);

    static int Runner(DeviceManagement::Device* device, const std::string& action, const std::string& mode,
                      ZydCLI* cli, RunnerContext* context);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    // A captive test of the "SelfTest" action ("extended" without one) on the one device. The
    // context's entry hook gets the device list to narrow to that device, and the three values,
    // which are only handed on to it; 246 when the list then holds other than one device.
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices, void* a = nullptr,
                                       void* b = nullptr, void* c = nullptr);

private:
    // One sector for the SMART commands: 512 bytes, or the logical sector when larger.
    uint32_t ScratchBytes() const;

    uint8_t subcommand = 0;
    int32_t captive = 0;
    uint8_t statusByte = 0;
};
