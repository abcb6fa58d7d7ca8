/*
 * Keeps what an operation on a device shares with its subclasses: the bound device, its command
 * sets, and the status, run state and progress of the run. The constructor binds the device and
 * resets that record. Run calls Execute only while the status is Ready, so something, normally
 * Initialize, must have set Ready first. OpenRun and ConnectionAnswered record a failed connection
 * through SetStatus and SetState, which store a value before telling the callback table.
 * SendStandbyImmediate leaves the record alone and answers with a bool.
 */
#include "cli/Feature.h"

#include <algorithm>
#include <vector>

#include "cli/FeatureCallbacks.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"

namespace
{
const char* const SourceName = "Feature";
// The construction record keeps the line number that log readers know it by.
constexpr int32_t ConstructionLogLine = 49;

// STANDBY IMMEDIATE moves at most one 512-byte block (the one-block read the ATA set sends when
// the path takes no non-data commands), so its scratch buffer is one logical sector but never
// less than that block, even when SectorSize is missing. A garbage SectorSize from a broken
// identify reply must not turn into a huge allocation either.
constexpr uint32_t StandbyMinimumBytes = 512;
constexpr uint32_t StandbyMaximumBytes = 64 * 1024;
} // namespace

Feature::Feature(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
{
    SetDevice(boundDevice);
    status = Status::NotRun;
    state = FeatureState::NotCompleted;
    progress = 0;
    valueText = "";
    osName = GetOSName();
    Logger::Log(SourceName, ConstructionLogLine, "Feature", LogInfo, "Detected OS: " + osName);
    // Attached last, so nothing during construction reaches the table.
    callbacks = featureCallbacks;
}

Feature::~Feature() = default;

void Feature::SetDevice(DeviceManagement::Device* newDevice)
{
    deviceKind = DeviceManagement::DeviceKind::Plain;
    if (newDevice == nullptr)
    {
        // Every pointer is cleared, so after a rebind to null none still refers to the previous
        // device.
        device = nullptr;
        drive = nullptr;
        adapter = nullptr;
        ataCommandSet = nullptr;
        scsiCommandSet = nullptr;
        smartCommandSet = nullptr;
        nvmeCommandSet = nullptr;
        tcgCommandSet = nullptr;
        return;
    }

    deviceKind = newDevice->GetDeviceKind();
    // The kind decides; the casts only keep a device whose kind and class disagree from being
    // used as what it is not.
    if (deviceKind == DeviceManagement::DeviceKind::Drive)
    {
        drive = dynamic_cast<DeviceManagement::Drive*>(newDevice);
        // The cast gives null when the parent is null or is not an adapter, so a drive can be
        // bound with adapter null.
        adapter = dynamic_cast<DeviceManagement::Adapter*>(newDevice->GetParent());
    }
    else if (deviceKind == DeviceManagement::DeviceKind::Adapter)
    {
        drive = nullptr;
        adapter = dynamic_cast<DeviceManagement::Adapter*>(newDevice);
    }
    else
    {
        drive = nullptr;
        adapter = nullptr;
    }
    device = newDevice;

    // These pointers are kept until the next SetDevice. A command set that the device gains or
    // replaces in between is not seen through them.
    ataCommandSet = newDevice->GetCommandSet(DeviceManagement::CSType::ATA);
    scsiCommandSet = newDevice->GetCommandSet(DeviceManagement::CSType::SCSI);
    smartCommandSet = newDevice->GetCommandSet(DeviceManagement::CSType::SMARTPT);
    nvmeCommandSet = newDevice->GetCommandSet(DeviceManagement::CSType::NVME);
    tcgCommandSet = newDevice->GetCommandSet(DeviceManagement::CSType::TCG);
}

DeviceManagement::Drive* Feature::GetDrive() const
{
    return drive;
}

void Feature::SetStatus(FeatureStatus code)
{
    // A new feature already holds NotRun, so setting NotRun again at the start reaches no
    // callback.
    if (code == status)
        return;
    // Stored before the call, so a callback that reads GetStatus sees the new code.
    status = code;
    if (callbacks != nullptr && callbacks->onStatus != nullptr)
        callbacks->onStatus(callbacks->context, code);
}

void Feature::SetState(int32_t newState)
{
    if (newState == state)
        return;
    state = newState;
    if (callbacks != nullptr && callbacks->onState != nullptr)
        callbacks->onState(callbacks->context, newState);
}

void Feature::SetProgress(int32_t percent)
{
    // Any difference counts, including a drop: going from 100 back to 0 for a second pass is
    // reported too.
    if (percent == progress)
        return;
    progress = percent;
    if (callbacks != nullptr && callbacks->onProgress != nullptr)
        callbacks->onProgress(callbacks->context, percent);
}

FeatureStatus Feature::GetStatus() const
{
    return status;
}

int32_t Feature::GetState() const
{
    return state;
}

int32_t Feature::GetProgress() const
{
    return progress;
}

bool Feature::IsCanceled() const
{
    // The query is asked afresh on each call and its answer is not remembered, so a long operation
    // has to keep polling.
    if (callbacks == nullptr || callbacks->isCanceled == nullptr)
        return false;
    return callbacks->isCanceled(callbacks->context);
}

std::string Feature::GetValueText() const
{
    return valueText;
}

bool Feature::SendStandbyImmediate()
{
    if (device == nullptr)
        return false;
    // The cast gives null both when the device has no ATA set and when the set is of another
    // class. Either way the method returns before the timeout is touched.
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(device->GetCommandSet(DeviceManagement::CSType::ATA));
    if (ata == nullptr)
        return false;

    // The timeout is a setting of the device, not of this one command. It has to be put back
    // before returning, or later commands on the device would run with the standby value.
    const int32_t savedTimeout = device->GetTimeout();
    device->SetTimeout(StandbyTimeoutSeconds);

    const uint32_t sectorSize = device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize);
    // A SectorSize of 0 gives a 512-byte buffer, 4096 is used as it is, and 1000000 is cut to
    // 65536.
    std::vector<uint8_t> buffer(std::clamp(sectorSize, StandbyMinimumBytes, StandbyMaximumBytes), 0);
    const int32_t result = ata->ataStandbyImmediate(DeviceManagement::DataBuffer(buffer));

    device->SetTimeout(savedTimeout);
    return result == Status::Success;
}

bool Feature::OpenRun(const char* source, const char* function, const std::function<bool()>& connected,
                      LogLevel failureLevel, int32_t line)
{
    Logger::Log(source, line, function, LogInfo, "Executing...");
    // The argument is evaluated after the line above is logged, so whatever the test itself logs
    // follows "Executing...". The function must hold a target, since calling an empty
    // std::function throws.
    return ConnectionAnswered(source, function, connected(), failureLevel, line);
}

bool Feature::ConnectionAnswered(const char* source, const char* function, bool connected, LogLevel failureLevel,
                                 int32_t line)
{
    if (!connected)
    {
        Logger::Log(source, line, function, failureLevel, "Drive connection failed.");
        // Status goes before state, so a callback told of Failed can already read the cause from
        // GetStatus.
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(source, line, function, LogDebug, "Drive connection successful.");
    return true;
}

void Feature::LogInitialized(const char* source, int32_t line) const
{
    Logger::Log(source, line, "Initialize", LogInfo,
                "Initialized with status: " + std::to_string(GetStatus()) + ".");
}

FeatureStatus Feature::Run()
{
    // The bool from Execute is dropped and the status is read again afterwards, because Execute
    // replaces Ready with the outcome. An Execute that left the status alone would make Run return
    // Ready.
    if (GetStatus() == Status::Ready)
        Execute();
    return GetStatus();
}
