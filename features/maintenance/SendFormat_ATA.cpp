#include "features/maintenance/SendFormat_ATA.h"

#include <memory>
#include <string>

#include "core/Logger.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/Sanitize.h"
#include "features/maintenance/SecureErase.h"

namespace
{
const char* const SourceName = "SendFormat_ATA";
}

SendFormat_ATA::SendFormat_ATA(DeviceManagement::Device* device, uint8_t ses, bool force,
                               FeatureCallbacks* featureCallbacks)
    : SendFormat(device, ses, 0, 0, 0, 0, force, featureCallbacks)
{
    SendFormat_ATA::Initialize();
}

SendFormat_ATA::~SendFormat_ATA() = default;

Function* SendFormat_ATA::CreateEraseFunction()
{
    auto erase = std::make_unique<SecureErase>(device, force_, enhanced_, callbacks);
    auto sanitize = std::make_unique<Sanitize>(device, force_, enhanced_, callbacks);
    // Secure erase unless the security feature set is frozen and a sanitize can run instead.
    if (erase->GetStatus() == Status::SecurityFrozen && sanitize->GetStatus() == Status::Ready)
        return sanitize.release();
    return erase.release();
}

void SendFormat_ATA::Initialize()
{
    std::unique_ptr<Function> erase(CreateEraseFunction());
    SetStatus(erase->GetStatus());
    // Whether the run goes on (a forced run also past an unread partition table) is the
    // caller's to decide; this says what the erase does if it does.
    setsPassword_ = dynamic_cast<SecureErase*>(erase.get()) != nullptr &&
                    MaintenanceRun::MayProceed(erase->GetStatus(), true);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Send Format ATA - Initialize with status = " + std::to_string(GetStatus()));
}

bool SendFormat_ATA::Execute()
{
    std::unique_ptr<Function> erase(CreateEraseFunction());
    // The erase object runs only when its own checks found it ready (security neither enabled
    // nor frozen); otherwise its status is the format's answer and nothing is sent.
    if (erase->GetStatus() != Status::Ready)
    {
        SetStatus(erase->GetStatus());
        SetState(FeatureState::Failed);
        return false;
    }
    const bool result = erase->Execute();
    if (const auto* secureErase = dynamic_cast<const SecureErase*>(erase.get()))
    {
        passwordMayRemain_ = secureErase->PasswordMayRemain();
        eraseTimedOut_ = secureErase->EraseTimedOut();
    }
    SetStatus(erase->GetStatus());
    SetState(erase->GetState());
    SetProgress(erase->GetProgress());
    return result;
}
