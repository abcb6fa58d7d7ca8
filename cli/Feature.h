#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/StatusCodes.h"
#include "core/Logger.h"

struct FeatureCallbacks;

namespace DeviceManagement
{
class Adapter;
class CommandSet;
class Device;
class Drive;
} // namespace DeviceManagement

// Run states a feature records.
struct FeatureState
{
    enum : int32_t
    {
        Passed = 0,
        Failed = 1,
        NotCompleted = 2,
    };
};

// The root of every operation the tool performs on a device. A feature is bound to one device
// when it is built and looks that device's command sets up once; its constructor ends by calling
// its own Initialize, which checks the preconditions and leaves status 1 ("Ready to run.") or the
// status of the check that failed; Execute does the work and leaves the final status (0 or an
// error code) and the run state. Whoever runs it calls Execute only when GetStatus() is 1 and
// returns GetStatus() afterwards.
//
// Changes of status, state and progress are reported to the optional callback table, each only
// when the value really changes. The device, the command sets and the table are borrowed: the
// feature owns nothing but its texts (and the sub-features a subclass makes and deletes itself).
class Feature
{
public:
    Feature(const Feature&) = delete;
    Feature& operator=(const Feature&) = delete;
    virtual ~Feature();

    // The feature's operation; true when it succeeded (the status holds the outcome either way).
    virtual bool Execute() = 0;
    // The feature's precondition checks; sets the status.
    virtual void Initialize() = 0;

    // (Re)binds the feature to a device (null allowed): kind, drive, adapter and the five command
    // sets. Status, state, progress, value text and callbacks stay as they are.
    void SetDevice(DeviceManagement::Device* newDevice);
    DeviceManagement::Drive* GetDrive() const;

    // Store the value; when it changed and the matching callback is set, call it.
    void SetStatus(FeatureStatus code);
    void SetState(int32_t newState);
    void SetProgress(int32_t percent);
    FeatureStatus GetStatus() const;
    int32_t GetState() const;
    int32_t GetProgress() const;
    // True only when a callback table with a cancel query is attached and it answers true.
    bool IsCanceled() const;
    std::string GetValueText() const;

    // Runs Execute when the feature is ready and returns the final status (the construction
    // status when it was not ready).
    FeatureStatus Run();

    // The connection test that opens a run, logged under `source` and `function` at the caller's
    // line: "Executing...", then `connected` is asked and its outcome logged ("Drive connection
    // failed." at `failureLevel`, "Drive connection successful." at debug). On failure the status
    // becomes 4 and the state failed. True when the run may go on.
    bool OpenRun(const char* source, const char* function, const std::function<bool()>& connected,
                 LogLevel failureLevel = LogError, int32_t line = __builtin_LINE());
    // The last step of every Initialize: "Initialized with status: N." under `source`, at the
    // caller's line.
    void LogInitialized(const char* source, int32_t line = __builtin_LINE()) const;

    // The outcome part alone, for a run that logged its own start (at the caller's line too).
    bool ConnectionAnswered(const char* source, const char* function, bool connected,
                            LogLevel failureLevel = LogError, int32_t line = __builtin_LINE());

    // STANDBY IMMEDIATE through the device's "ATA" command set, with a 20-second timeout for that
    // command (the previous timeout restored whatever the result). True when the drive took it;
    // false without an "ATA" set or when the command failed. Status, state and progress are not
    // touched: each caller maps false to its own status.
    bool SendStandbyImmediate();

    // The command timeout STANDBY IMMEDIATE gets, in seconds.
    static constexpr int32_t StandbyTimeoutSeconds = 20;

protected:
    // Binds the device and sets status 5, run state 2, progress 0, an empty value text and the
    // OS name; logs "Detected OS: <name>". The table is attached last, so construction reports
    // nothing. Does not call Initialize.
    Feature(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // Subclasses read these directly (the command-set pointers above all; check them for null).
    DeviceManagement::Device* device = nullptr;
    DeviceManagement::Drive* drive = nullptr;     // the device when it is a drive
    DeviceManagement::Adapter* adapter = nullptr; // a drive's parent adapter, or the device itself when it is one
    DeviceManagement::CommandSet* ataCommandSet = nullptr;
    DeviceManagement::CommandSet* scsiCommandSet = nullptr;
    DeviceManagement::CommandSet* smartCommandSet = nullptr;
    DeviceManagement::CommandSet* nvmeCommandSet = nullptr;
    DeviceManagement::CommandSet* tcgCommandSet = nullptr;
    int32_t deviceKind = 3;                     // DeviceManagement::DeviceKind; 3 without a device
    std::string osName;                         // "Linux" here
    FeatureCallbacks* callbacks = nullptr;      // handed on to sub-features; null on the command line
    std::string valueText;                      // the current value of the setting read or changed

private:
    FeatureStatus status = Status::NotRun;
    int32_t state = FeatureState::NotCompleted;
    int32_t progress = 0;
};
