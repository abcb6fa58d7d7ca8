#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "cli/StatusCodes.h"

namespace DeviceManagement
{
class Device;
}

// One row of a feature's eligibility: a check and the status the feature reports when the device
// fails it. A feature lists its rows in the order it asks them and hands them to FirstFailing,
// which stops at the first row that fails: a later check never runs, because the connection test
// talks to the drive and the checks after it read what only an answering device has.
//
// The checks most features share read the device alone and are named by `Check`. A check that is
// a feature's own (a command set, a product line, a supported flag) is a row with its own test.
class EligibilityCheck
{
public:
    enum class Check : uint8_t
    {
        NoDevice,           // no device, or it does not answer the connection test
        RAID,               // the device is a RAID volume, not a drive
        NotMakers,          // the drive is not one of the maker's
        RAIDMember,         // the drive belongs to a RAID volume
        StorageSpaceMember, // the drive belongs to a storage space
        Fault,              // the drive's path reports a device fault
        ErrorText,          // the scan left an error text on the device
        Own,                // the row's own test decides
    };

    // A shared check with the status every feature reports for it (SharedStatus). Without a
    // device every shared check fails: nothing is known of it.
    EligibilityCheck(Check check); // NOLINT(google-explicit-constructor): rows list checks alone
    // A shared check with a status of the feature's own.
    EligibilityCheck(Check check, FeatureStatus status);
    // A check of the feature's own; `fails` answers true when the device is not eligible.
    EligibilityCheck(std::function<bool()> fails, FeatureStatus status);

    Check GetCheck() const { return check_; }
    FeatureStatus GetStatus() const { return status_; }
    bool Fails(DeviceManagement::Device* device) const;

    // The status a shared check fails with: 4 no device, 97 RAID volume, 45 not the maker's,
    // 256 RAID member, 152 storage-space member, 189 device fault, 253 error text.
    static FeatureStatus SharedStatus(Check check);

    // The status an erasing feature's eligibility takes from a partition check's answer when the
    // user did not skip it: 1 none, 13 partitions, 4 no connection, 10 cannot tell (an unread
    // partition table proves nothing, so the run stops before any prompt).
    static FeatureStatus PartitionGate(int32_t partitionAnswer);

    // The status of the first row `device` fails, or `ready` when it passes them all.
    static FeatureStatus FirstFailing(DeviceManagement::Device* device, std::span<const EligibilityCheck> rows,
                                      FeatureStatus ready = Status::Ready);

private:
    Check check_;
    FeatureStatus status_;
    std::function<bool()> fails_;
};
