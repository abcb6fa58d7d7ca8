#pragma once

#include <cstdint>
#include <initializer_list>

// The one result numbering of the whole program. Negative codes are operating-system error
// numbers carried negated; 0 to StatusTableSize - 1 (cli/StatusCodes.h) index the message table
// (cli/StatusCodes.cpp); larger codes have no message of their own. Every layer hands these
// upward unchanged and the last one becomes the exit status.
using FeatureStatus = int32_t;

// One name per code, grouped by subject and in code order within each group; a new code gets its
// name here and in its group's list at the group's end, which the compiler checks for order. The
// comment quotes the gist of the user message where the name alone does not say it.
namespace Status
{

// True when the codes rise strictly: each group's list below keeps its names in code order.
constexpr bool InCodeOrder(std::initializer_list<FeatureStatus> codes)
{
    bool first = true;
    FeatureStatus previous = 0;
    for (FeatureStatus code : codes)
    {
        if (!first && code <= previous)
            return false;
        first = false;
        previous = code;
    }
    return true;
}

// Run states and outcomes.
inline constexpr FeatureStatus Success = 0;
inline constexpr FeatureStatus Ready = 1;                // initialised and ready to run
inline constexpr FeatureStatus Canceled = 2;             // stopped while running
inline constexpr FeatureStatus NotRun = 5;               // from construction until the run
inline constexpr FeatureStatus FirmwareCurrent = 18;     // firmware already current
inline constexpr FeatureStatus FirmwareUpdateFailed = 19;
inline constexpr FeatureStatus CanceledBeforeStart = 81; // "Canceled." again: called off before anything was sent
inline constexpr FeatureStatus InFlight = 140;           // asynchronous command still running
static_assert(InCodeOrder({Success, Ready, Canceled, NotRun, FirmwareCurrent, FirmwareUpdateFailed,
              CanceledBeforeStart, InFlight}));

// Argument and option checks.
inline constexpr FeatureStatus InvalidArguments = 73;
inline constexpr FeatureStatus InvalidDriveSku = 148;
inline constexpr FeatureStatus InvalidPhySpeed = 157;               // not 1.5, 3.0 or 6.0
inline constexpr FeatureStatus InvalidErrorRecoveryOption = 158;
inline constexpr FeatureStatus InvalidPowerMode = 159;
inline constexpr FeatureStatus InvalidFeatureControlOption = 161;        // SCT feature control
inline constexpr FeatureStatus InvalidTemperatureLoggingInterval = 162;  // not 1 to 65535
inline constexpr FeatureStatus InvalidWriteCacheState = 163;             // not 1, 2 or 3
inline constexpr FeatureStatus InvalidPliTestInterval = 164;             // not 0 to 6
inline constexpr FeatureStatus InvalidWriteCacheReorderingOption = 165;
inline constexpr FeatureStatus InvalidWriteSameOptions = 166;
inline constexpr FeatureStatus InvalidSelfTest = 168;
inline constexpr FeatureStatus InvalidWriteSameParameters = 170;     // LBA and count must be numeric
inline constexpr FeatureStatus LbaOutOfRange = 171;                  // not in the user LBA range
inline constexpr FeatureStatus CountExceedsRange = 172;              // count runs past the LBA range
inline constexpr FeatureStatus InvalidWriteSamePattern = 173;
inline constexpr FeatureStatus InvalidPhyConfig = 184;               // not 0 to 3
inline constexpr FeatureStatus InvalidCustomPhy = 198;               // custom PHY settings
inline constexpr FeatureStatus InvalidFeatureId = 202;
inline constexpr FeatureStatus InvalidLogId = 203;
inline constexpr FeatureStatus InvalidSmBusAddress = 311;
inline constexpr FeatureStatus InvalidLedOption = 313;                 // for the given LED activity setting
inline constexpr FeatureStatus InvalidLogPage = 325;
static_assert(InCodeOrder({InvalidArguments, InvalidDriveSku, InvalidPhySpeed, InvalidErrorRecoveryOption,
              InvalidPowerMode, InvalidFeatureControlOption, InvalidTemperatureLoggingInterval,
              InvalidWriteCacheState, InvalidPliTestInterval, InvalidWriteCacheReorderingOption,
              InvalidWriteSameOptions, InvalidSelfTest, InvalidWriteSameParameters, LbaOutOfRange,
              CountExceedsRange, InvalidWriteSamePattern, InvalidPhyConfig, InvalidCustomPhy, InvalidFeatureId,
              InvalidLogId, InvalidSmBusAddress, InvalidLedOption, InvalidLogPage}));

// Drive selection.
inline constexpr FeatureStatus DriveIndexNotFound = 87;
inline constexpr FeatureStatus DriveSerialNotFound = 115;
inline constexpr FeatureStatus DriveLetterNotFound = 126;
inline constexpr FeatureStatus DeviceIdNotFound = 200;
inline constexpr FeatureStatus DrivePathNotFound = 204;
inline constexpr FeatureStatus CsmiAddressNotFound = 205;
inline constexpr FeatureStatus DriveNotFound = 246;      // no drive, or more than one, selected
static_assert(InCodeOrder({DriveIndexNotFound, DriveSerialNotFound, DriveLetterNotFound, DeviceIdNotFound,
              DrivePathNotFound, CsmiAddressNotFound, DriveNotFound}));

// Device communication and failed drive commands.
inline constexpr FeatureStatus CannotCommunicate = 3;    // with the selected drive; try another storage driver
inline constexpr FeatureStatus CommunicationFailed = 4;  // node not open, or a send on a closed path
inline constexpr FeatureStatus SecureEraseUnitFailed = 15;
inline constexpr FeatureStatus SecureErasePrepareFailed = 16;
inline constexpr FeatureStatus SecuritySetPasswordFailed = 17;
inline constexpr FeatureStatus IdentifyFailed = 20;
inline constexpr FeatureStatus NotImplemented = 21;      // this path does not do this
inline constexpr FeatureStatus SmartThresholdsFailed = 22;
inline constexpr FeatureStatus SmartDataFailed = 23;
inline constexpr FeatureStatus SmartEnableFailed = 84;
inline constexpr FeatureStatus SmartDisableFailed = 85;
inline constexpr FeatureStatus StandbyImmediateFailed = 86;
inline constexpr FeatureStatus SetFeatureFailed = 108;
inline constexpr FeatureStatus ReadNativeMaxFailed = 109;
inline constexpr FeatureStatus SetNativeMaxFailed = 110;
inline constexpr FeatureStatus WriteSmartLogFailed = 116;
inline constexpr FeatureStatus ReadSmartLogFailed = 117;
inline constexpr FeatureStatus ReadLogExtFailed = 119;
inline constexpr FeatureStatus SmartOfflineImmediateFailed = 120;
inline constexpr FeatureStatus CheckPowerModeFailed = 127;
inline constexpr FeatureStatus TransferFailed = 129;     // asynchronous transfer refused or short
inline constexpr FeatureStatus AtaFailed = 130;          // returned Status has ERR or BSY
inline constexpr FeatureStatus ScsiFailed = 131;         // SCSI status, host or driver status, or sense
inline constexpr FeatureStatus CloseFailed = 135;
inline constexpr FeatureStatus NoRegisters = 137;        // ATA registers did not come back
inline constexpr FeatureStatus BufferTooSmall = 141;     // wrong block size, or data longer than buffer
inline constexpr FeatureStatus WriteSameFailed = 167;
inline constexpr FeatureStatus SelfTestFailed = 169;
inline constexpr FeatureStatus EraseStandbyFailed = 179;  // standby immediate on the way to a secure erase
inline constexpr FeatureStatus NvmeFailed = 191;         // completion carries a non-zero status
inline constexpr FeatureStatus LsiAtaFailed = 192;       // the LSI ATA path's own failure, no message
inline constexpr FeatureStatus ReservedOperation = 252;  // the command sets' reserved operations, no message
inline constexpr FeatureStatus NoAtaDriver = 287;        // the installed ATA driver does not answer
inline constexpr FeatureStatus NoScsiDriver = 288;       // the installed SCSI driver does not answer
inline constexpr FeatureStatus NoNvmeDriver = 289;       // the maker's NVMe driver is not installed
inline constexpr FeatureStatus SanitizeReasonNotReported = 293;
inline constexpr FeatureStatus SanitizeUnsuccessful = 294;
inline constexpr FeatureStatus SanitizeUnknownFailure = 296;
inline constexpr FeatureStatus SanitizeTimedOut = 298;
inline constexpr FeatureStatus DataSetManagementFailed = 300;
inline constexpr FeatureStatus SimulatorStartFailed = 304; // the Tarn simulator cannot (or may not) start, no message
inline constexpr FeatureStatus ReservedAtaStatus = 306;  // the ATA command set's reserved status, no message
// A secure-erase step failed and the clean-up could not remove the tool's password: the text
// points to the README's recovery section instead of advising a reboot, which would lock it.
inline constexpr FeatureStatus EraseUnitFailedPasswordMayRemain = 326;
inline constexpr FeatureStatus SecureEraseTimedOut = 327;  // ERASE UNIT timed out: may still be erasing
inline constexpr FeatureStatus ErasePrepareFailedPasswordMayRemain = 328;
inline constexpr FeatureStatus SetPasswordFailedPasswordMayRemain = 329;
// The status poll of an operation the drive took failed: nothing says the drive stopped.
inline constexpr FeatureStatus SanitizePollLost = 330;
inline constexpr FeatureStatus WriteSamePollLost = 331;
// Called off after SET PASSWORD, and the clean-up could not remove the password.
inline constexpr FeatureStatus CanceledPasswordMayRemain = 332;
static_assert(InCodeOrder({CannotCommunicate, CommunicationFailed, SecureEraseUnitFailed,
              SecureErasePrepareFailed, SecuritySetPasswordFailed, IdentifyFailed, NotImplemented,
              SmartThresholdsFailed, SmartDataFailed, SmartEnableFailed, SmartDisableFailed,
              StandbyImmediateFailed, SetFeatureFailed, ReadNativeMaxFailed, SetNativeMaxFailed,
              WriteSmartLogFailed, ReadSmartLogFailed, ReadLogExtFailed, SmartOfflineImmediateFailed,
              CheckPowerModeFailed, TransferFailed, AtaFailed, ScsiFailed, CloseFailed, NoRegisters,
              BufferTooSmall, WriteSameFailed, SelfTestFailed, EraseStandbyFailed, NvmeFailed, LsiAtaFailed,
              ReservedOperation, NoAtaDriver, NoScsiDriver, NoNvmeDriver, SanitizeReasonNotReported,
              SanitizeUnsuccessful, SanitizeUnknownFailure, SanitizeTimedOut, DataSetManagementFailed,
              SimulatorStartFailed, ReservedAtaStatus, EraseUnitFailedPasswordMayRemain, SecureEraseTimedOut,
              ErasePrepareFailedPasswordMayRemain, SetPasswordFailedPasswordMayRemain, SanitizePollLost,
              WriteSamePollLost, CanceledPasswordMayRemain}));

// Drive identity, capability and eligibility.
inline constexpr FeatureStatus NotVendorDrive = 45;      // not one of the maker's drives
inline constexpr FeatureStatus PreProductionFirmware = 66;   // contact customer support
inline constexpr FeatureStatus UnsupportedFirmware = 67;     // contact customer support
inline constexpr FeatureStatus ContactSupport = 68;
inline constexpr FeatureStatus FirmwareUpdateNeedsDos = 69;  // cannot be completed here; use the DOS tool
inline constexpr FeatureStatus TrimNotSupported = 78;
inline constexpr FeatureStatus RaidVolume = 97;          // a RAID volume, not one of its members
inline constexpr FeatureStatus IdeMode = 98;             // the system's IDE mode rules out this firmware update
inline constexpr FeatureStatus ContactRepresentative = 103;  // about a firmware update for this drive
inline constexpr FeatureStatus EnduranceAnalyzerUnsupported = 113;   // this drive generation
inline constexpr FeatureStatus EnduranceAnalyzerFirmwareTooOld = 114;
inline constexpr FeatureStatus FeatureNotSupported = 118;            // by the selected drive
inline constexpr FeatureStatus DipmNotSupported = 124;
inline constexpr FeatureStatus WriteCacheNotSupported = 125;
inline constexpr FeatureStatus FirmwareSecurityEnabled = 136;        // ATA security blocks the firmware update
inline constexpr FeatureStatus PhyConfigNotSupported = 183;          // the given PHY Config value
inline constexpr FeatureStatus UnsupportedDeviceKind = 201;          // neither an adapter nor a drive behind one, no message
inline constexpr FeatureStatus NotSupported = 247;       // no route for this command on this device
inline constexpr FeatureStatus RaidMember = 256;
inline constexpr FeatureStatus NoSupportedDevices = 274;
inline constexpr FeatureStatus SecurityNotSupported = 285;           // so Secure Erase cannot run
inline constexpr FeatureStatus OpalActive = 286;                     // Opal activated or in an unknown state
inline constexpr FeatureStatus SanitizeModeUnsupported = 292;        // the selected Sanitize command
inline constexpr FeatureStatus SanitizeUnsupported = 297;
inline constexpr FeatureStatus NoFirmwareSource = 302;               // no firmware file provided or module found
inline constexpr FeatureStatus SelfTestNotSupported = 303;
inline constexpr FeatureStatus LatencyTrackingDisabled = 312;
inline constexpr FeatureStatus NotSupportedForOem = 314;
static_assert(InCodeOrder({NotVendorDrive, PreProductionFirmware, UnsupportedFirmware, ContactSupport,
              FirmwareUpdateNeedsDos, TrimNotSupported, RaidVolume, IdeMode, ContactRepresentative,
              EnduranceAnalyzerUnsupported, EnduranceAnalyzerFirmwareTooOld, FeatureNotSupported,
              DipmNotSupported, WriteCacheNotSupported, FirmwareSecurityEnabled, PhyConfigNotSupported,
              UnsupportedDeviceKind, NotSupported, RaidMember, NoSupportedDevices, SecurityNotSupported,
              OpalActive, SanitizeModeUnsupported, SanitizeUnsupported, NoFirmwareSource, SelfTestNotSupported,
              LatencyTrackingDisabled, NotSupportedForOem}));

// Drive health and logs.
inline constexpr FeatureStatus DeviceFault = 189;        // the device fault bit is set
inline constexpr FeatureStatus NoWearMeasured = 206;     // workload induced no wear
inline constexpr FeatureStatus DisableLogical = 253;     // drive is in a disable logical state
inline constexpr FeatureStatus WorkloadIndicatorsReset = 270; // run a longer workload first
inline constexpr FeatureStatus NotAsserted = 301;
inline constexpr FeatureStatus NlogReadFailed = 315;
static_assert(InCodeOrder({DeviceFault, NoWearMeasured, DisableLogical, WorkloadIndicatorsReset, NotAsserted,
              NlogReadFailed}));

// Security and sanitize states.
inline constexpr FeatureStatus SecurityFrozen = 12;      // Security Frozen; a power cycle clears the lock
inline constexpr FeatureStatus EraseSecurityEnabled = 149; // ATA security enabled, so Secure Erase cannot run
inline constexpr FeatureStatus SanitizeFrozen = 295;     // Sanitize Frozen; a power cycle clears the freeze
static_assert(InCodeOrder({SecurityFrozen, EraseSecurityEnabled, SanitizeFrozen}));

// The trim run's numbered errors ("encountered an error (<code>)").
inline constexpr FeatureStatus TrimRangesFailed = 30; // an ATA TRIM or NVMe deallocate of the ranges failed
inline constexpr FeatureStatus UnmapFailed = 142;     // a SCSI UNMAP of the ranges failed
static_assert(InCodeOrder({TrimRangesFailed, UnmapFailed}));

// Partitions and files on the host.
inline constexpr FeatureStatus FileReadFailed = 10;
inline constexpr FeatureStatus PartitionsFound = 13;     // partitions on the drive
inline constexpr FeatureStatus NoPartitions = 14;        // the drive shows none
inline constexpr FeatureStatus FileWriteFailed = 122;
inline constexpr FeatureStatus PartitionCheckFailed = 128; // cannot tell whether the drive has partitions
inline constexpr FeatureStatus StorageSpaceMember = 152;
static_assert(InCodeOrder({FileReadFailed, PartitionsFound, NoPartitions, FileWriteFailed, PartitionCheckFailed,
              StorageSpaceMember}));

} // namespace Status
