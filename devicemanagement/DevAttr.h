/*
 * Declares the shared keys under which device attributes are stored and found, and an accessor
 * that lists them all. A writer combines a key with a value and adds the result to a device's
 * store; a reader later passes the same key to a getter or to Find, so both sides agree on the
 * name without sharing anything else. The keys hold no device state, since the values live in each
 * device's own store. Every including file refers to the same key objects, which is why
 * AllPrototypes can hand out plain pointers to them.
 */
#pragma once

#include <array>
#include <cstddef>

#include "core/Attribute.h"

// The vocabulary of the device layer: one prototype (a key attribute: name, display name, type
// code, no value) per device attribute. Writers build a value attribute from a prototype and hand
// it to AttributeCollection::Add; readers look it up by the same prototype. The stored type is the
// value's own, which may differ from the prototype's, so readers use the converting getters.
//
// The prototypes are built during static initialisation of DevAttr.cpp; no other static
// initialiser may read them.
namespace DeviceManagement::DevAttr
{

// The extern matters on each of these lines: a const object at namespace scope otherwise has
// internal linkage, so every including file would need a definition of its own instead of sharing
// one.
extern const Attribute AccessibleMaxAddressConfigurationSupported;
extern const Attribute AggregationThreshold;
extern const Attribute AggregationTime;
extern const Attribute ArbitrationBurst;
extern const Attribute AsynchronousEventConfiguration;
extern const Attribute Bootloader;
extern const Attribute BusType;
extern const Attribute ConfigID;
extern const Attribute ControllerCompatibleIDs;
extern const Attribute ControllerDescription;
extern const Attribute ControllerID;
extern const Attribute ControllerIDEMode;
extern const Attribute ControllerManufacturer;
extern const Attribute ControllerService;
extern const Attribute CSMI;
extern const Attribute DevicePath;
extern const Attribute DigitalFenceSupported;
extern const Attribute DIPMEnabled;
extern const Attribute DIPMSupported;
extern const Attribute DownloadMicrocodePossible;
extern const Attribute DriverCommunicationError;
extern const Attribute DriverDescription;
extern const Attribute DriverMajorVersion;
extern const Attribute DriverManufacturer;
extern const Attribute DriverMinorVersion;
extern const Attribute EndToEndDataProtCapabilities;
// Device::Identify copies this text into DeviceStatus. An empty or missing text counts as no error
// there, so a writer should leave it empty unless there is something to report.
extern const Attribute ErrorString;
extern const Attribute Firmware;
extern const Attribute FirmwareUpdateAvailable;
extern const Attribute HDD;
extern const Attribute HighPriorityWeightArbitration;
extern const Attribute IEEE1667Supported;
// Device's constructors store this as a signed 32-bit -1, so a device that has not been numbered
// yet reads as -1 and not as a valid 0.
extern const Attribute Index;
extern const Attribute Vexel;
extern const Attribute VexelRAID;
extern const Attribute IOCompletionQueuesRequested;
extern const Attribute IOSubmissionQueuesRequested;
extern const Attribute LatencyTrackingEnabled;
extern const Attribute LBAFormat;
extern const Attribute LedIdleState;
extern const Attribute LedDurationBase;
extern const Attribute LedOffDurationFormatMultiplier;
extern const Attribute LedOffDurationIOMultiplier;
extern const Attribute LedOnDurationFormatMultiplier;
extern const Attribute LedOnDurationIOMultiplier;
extern const Attribute LSI;
extern const Attribute LowPriorityWeightArbitration;
extern const Attribute Lun;
extern const Attribute MarketingString;
// This is the highest address, not the number of sectors: a value of 999 means 1000 sectors.
// Device::Identify adds the one, and treats a missing or empty value as no capacity at all.
extern const Attribute MaximumLBA;
extern const Attribute MediumPriorityWeightArbitration;
extern const Attribute MetadataSetting;
extern const Attribute ModelNumber;
extern const Attribute NamespaceId;
extern const Attribute NativeMaxLBA;
extern const Attribute NonDataSupported;
extern const Attribute NumErrorLogPageEntries;
extern const Attribute NumLBAFormats;
extern const Attribute NVME_1_0_Supported;
extern const Attribute NVME_1_2_Supported;
extern const Attribute NVMePowerState;
extern const Attribute OEM;
extern const Attribute OpalState;
extern const Attribute PathID;
extern const Attribute PCILinkGenSpeed;
extern const Attribute PCILinkWidth;
extern const Attribute PhyConfig;
// A derived value: Device::Identify computes it from MaximumLBA and SectorSize and stores it as an
// unsigned 64-bit number of bytes. It does not follow later changes to those two until Identify
// runs again.
extern const Attribute PhysicalSize;
extern const Attribute PNPString;
extern const Attribute PortNumber;
extern const Attribute Product;
extern const Attribute ProductProtocol;
extern const Attribute ProtectionInformation;
extern const Attribute ProtectionInformationLocation;
extern const Attribute RAID;
extern const Attribute RAIDMember;
extern const Attribute RemoteSecureEraseSupported;
extern const Attribute HalyxNVMeRAID;
extern const Attribute SanitizeSupported;
extern const Attribute SanitizeBlockEraseSupported;
extern const Attribute SanitizeCryptoScrambleSupported;
extern const Attribute SataGen1;
extern const Attribute SataGen2;
extern const Attribute SataGen3;
extern const Attribute SataNegotiatedSpeed;
extern const Attribute SCSIPortNumber;
extern const Attribute SectorSize;
extern const Attribute SecurityEnabled;
extern const Attribute SecurityFrozen;
extern const Attribute SecurityLocked;
extern const Attribute SecuritySupported;
extern const Attribute SerialNumber;
extern const Attribute SMARTEnabled;
extern const Attribute SMARTSelfTestSupported;
extern const Attribute SSCEnabled;
extern const Attribute StorageSpaceMember;
extern const Attribute TargetID;
extern const Attribute TCGSupported;
extern const Attribute TimeLimitedErrorRecovery;
extern const Attribute TrimSize;
extern const Attribute TrimSupported;
extern const Attribute Vendor;
extern const Attribute WriteAtomicityDisableNormal;
extern const Attribute WriteCacheEnabled;
extern const Attribute WriteCacheSupported;
extern const Attribute WWID;

// Attributes that only the device implementation writes; of these only DeviceStatus is used.

extern const Attribute DeviceStatus;
extern const Attribute EnduranceAnalyzer;
extern const Attribute PhysicalSectorSize;
extern const Attribute PhySpeed;
extern const Attribute PLITestTimeInterval;
extern const Attribute PowerGovernorAveragePower;
extern const Attribute PowerGovernorBurstPower;
extern const Attribute PowerGovernorMode;
extern const Attribute ReadErrorRecoveryTimer;
extern const Attribute SMBusAddress;
extern const Attribute SystemTrimEnabled;
extern const Attribute TempLoggingInterval;
extern const Attribute TempThreshold;
extern const Attribute WriteCacheState;
extern const Attribute WriteErrorRecoveryTimer;

// Must equal the number of declarations above, 106 in the first group and 15 in the second. The
// count is part of the array type that AllPrototypes returns, so a new key needs its declaration,
// its definition, its array entry and a higher count together. An initialiser list that is too
// short still compiles and leaves null pointers at the end of the array.
constexpr size_t PrototypeCount = 121;

// Every prototype, in the order in which they are built.
const std::array<const Attribute*, PrototypeCount>& AllPrototypes();

} // namespace DeviceManagement::DevAttr
