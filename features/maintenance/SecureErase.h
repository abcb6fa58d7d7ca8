#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"
#include "features/maintenance/SecureEraseTime.h"

class SecureEraseCleanUp;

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
    // True when the kernel gave up waiting for ERASE UNIT: the drive may still be erasing.
    bool EraseTimedOut() const { return eraseTimedOut_; }
    // What the drive says the chosen erase takes (IDENTIFY DEVICE, read once and kept).
    SecureEraseTime::Estimate EraseTime();

    // What every road that sets the password prints before SET PASSWORD, and after a run that
    // may have left the password on the drive.
    static constexpr const char* InterruptsWaitLine =
        "Interrupts now wait until the tool's password is removed from the drive.";
    static constexpr const char* PasswordMayRemainWarning =
        "WARNING! The drive did not accept Security Disable Password; it may still hold the tool's secure erase "
        "password and be locked after the next power cycle. Do not reboot or power cycle it: see \"Recovering a "
        "drive that keeps the tool's password\" in README.md.";
    // How many times the clean-up sends UNLOCK and DISABLE PASSWORD when a unit attention (a
    // reset above all, after which the drive is locked) kept them from taking.
    static constexpr int CleanUpTries = 4;

    // The parameter block: word 0 (identifier user, level high; ENHANCED ERASE bit 1 only when
    // `enhancedBit`), the password from byte 2, zero after it. The block is `size` bytes.
    static void FillParameterBlock(uint8_t* block, uint32_t size, const std::string& password, bool enhancedBit);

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
    // Whether the command just sent met a unit attention, or timed out, on its path.
    bool LastMetUnitAttention() const;
    bool LastTimedOut() const;
    // UNLOCK and DISABLE PASSWORD, again after a unit attention up to CleanUpTries times, each try
    // logged; true when DISABLE PASSWORD took. `progress` sets 95 after UNLOCK. `guarded` keeps an
    // exception from UNLOCK from stopping DISABLE PASSWORD.
    bool RemovePassword(const std::string& password, bool progress, bool guarded);
    // UNLOCK and DISABLE PASSWORD after SET PASSWORD took; notes when DISABLE PASSWORD was refused.
    void CleanUp(const std::string& password);
    // The same for an ending that skipped the ordinary clean-up (an exception): first puts back
    // the timeout the run began with (a command may have raised it and not come back), and sends
    // DISABLE PASSWORD even when UNLOCK threw.
    void CleanUpOnTheWayOut(const std::string& password, int32_t timeout);
    void Fail(FeatureStatus code, const char* message);
    // The ending of a step that failed after SET PASSWORD went out: the step's status and run
    // state, the clean-up, and `remainsCode` instead when the password may remain. Always false.
    bool FailAndRemovePassword(const std::string& password, SecureEraseCleanUp& onTheWayOut, FeatureStatus code,
                               const std::string& message, FeatureStatus remainsCode);

    bool force_ = false;
    bool enhanced_ = false;
    bool passwordMayRemain_ = false;
    bool eraseTimedOut_ = false;
    bool eraseTimeRead_ = false;
    SecureEraseTime::Estimate eraseTime_;
};
