#pragma once

#include "features/maintenance/SendFormat.h"

// The format of an ATA drive: an erase of all user data, handed to a secure-erase object or,
// when the security feature set is frozen and a sanitize can run, to a sanitize object.
class SendFormat_ATA : public SendFormat
{
public:
    SendFormat_ATA(DeviceManagement::Device* device, uint8_t ses, bool force, FeatureCallbacks* featureCallbacks);
    ~SendFormat_ATA() override;

    bool Execute() override;
    void Initialize() override;

    // A new SecureErase or Sanitize built from the flags; the caller owns it.
    Function* CreateEraseFunction();

    // The erase goes through the security feature set: it sets the tool's password on the drive.
    bool SetsPassword() const { return setsPassword_; }
    // From the secure erase that Execute ran (false after a sanitize).
    bool PasswordMayRemain() const { return passwordMayRemain_; }
    bool EraseTimedOut() const { return eraseTimedOut_; }

private:
    bool setsPassword_ = false;
    bool passwordMayRemain_ = false;
    bool eraseTimedOut_ = false;
};
