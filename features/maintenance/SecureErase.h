#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

// "-secure_erase": erases one of the maker's SATA drives through the ATA Security feature set:
// SET PASSWORD (user, high), ERASE PREPARE, ERASE UNIT, then UNLOCK and DISABLE PASSWORD, so the
// drive ends without the tool's password whether the erase worked or not. The ATA format
// command runs it too.
class SecureErase : public Function
{
public:
    SecureErase(DeviceManagement::Device* device, bool force, bool enhanced, FeatureCallbacks* featureCallbacks);
    SecureErase(DeviceManagement::Device* device, bool force, FeatureCallbacks* featureCallbacks);
    ~SecureErase() override;

    bool Execute() override;
    void Initialize() override;

    bool SecureEraseProcess();
    bool SendSetPassword(const std::string& password);
    bool SendUnlock(const std::string& password);
    bool SendDisablePassword(const std::string& password);
    bool SendEraseUnit(const std::string& password);
    bool SendErasePrepare();

    void SetForce(bool value) { force_ = value; }
    void SetEnhancedErase(bool value) { enhanced_ = value; }
    bool IsSecurityFrozen() const;
    // True when a run that set the password ended without DISABLE PASSWORD being taken, so the
    // drive may still hold the tool's password (and lock at the next power cycle).
    bool PasswordMayRemain() const { return passwordMayRemain_; }

    // The parameter block: word 0 (identifier user, level high; ENHANCED ERASE bit 1 only when
    // `enhancedBit`), the password from byte 2, zero after it. The block is `size` bytes.
    static void FillParameterBlock(uint8_t* block, uint32_t size, const std::string& password, bool enhancedBit);
    void FillPasswordBlock(uint8_t* block, uint32_t size, const std::string& password) const;

    // ERASE UNIT may run this long.
    static constexpr int32_t EraseTimeoutSeconds = 7200;

    // ---- Message interface (not used by the command line) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    static int Runner(DeviceManagement::Device* device, ZydCLI* cli, RunnerContext* context, bool force,
                      bool enhanced);

private:
    bool SendBlock(const char* name, int command, const std::string& password, bool enhancedBit);
    // UNLOCK and DISABLE PASSWORD after SET PASSWORD took; notes when DISABLE PASSWORD was refused.
    void CleanUp(const std::string& password);
    // The same for an ending that skipped the ordinary clean-up (an exception): first puts back
    // the timeout the run began with (a command may have raised it and not come back), and sends
    // DISABLE PASSWORD even when UNLOCK threw.
    void CleanUpOnTheWayOut(const std::string& password, int32_t timeout);
    void Fail(FeatureStatus code, const char* message);

    bool force_ = false;
    bool enhanced_ = false;
    bool passwordMayRemain_ = false;
};
