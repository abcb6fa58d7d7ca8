/*
 * Defines the fixed set of device attributes, each with a key, a readable label and a value type,
 * and gathers their addresses in one table. Code can name an attribute directly through its
 * constant or walk the whole set through AllPrototypes, and both ways reach the same objects. The
 * definitions and the table are two separate lists in the same order, so adding, removing or
 * moving an attribute means editing both, together with PrototypeCount. The objects are const and
 * hold no device's values; they only describe what a value is called and how it is typed.
 */
#include "devicemanagement/DevAttr.h"

namespace DeviceManagement::DevAttr
{

// In build order. Five identifiers differ from their keys: AggregationTime ("Aggregation Time"),
// MarketingString ("ProductFamily"), NamespaceId ("NamespaceID") and the two LED I/O multipliers
// ("...IoMultiplier"); files and firmware modules use the keys, so they stay as they are.

const Attribute AccessibleMaxAddressConfigurationSupported("AccessibleMaxAddressConfigurationSupported", "Accessible Max Address Configuration Supported", AttributeType::Boolean);
// A const object at namespace scope is private to its file unless an earlier declaration makes it
// extern, so a new attribute also needs its extern declaration in the header before other files
// can link to it.
const Attribute AggregationThreshold("AggregationThreshold", "Aggregation Threshold", AttributeType::UInt32);
// Key and label are the same text here, space included. A lookup for "AggregationTime" compares
// unequal to this key, while the neighbouring AggregationThreshold has a key without a space.
const Attribute AggregationTime("Aggregation Time", "Aggregation Time", AttributeType::UInt32);
const Attribute ArbitrationBurst("ArbitrationBurst", "Arbitration Burst", AttributeType::UInt32);
const Attribute AsynchronousEventConfiguration("AsynchronousEventConfiguration", "Asynchronous Event Configuration", AttributeType::UInt32);
const Attribute Bootloader("Bootloader", "Bootloader", AttributeType::String);
// Signed, unlike most of the numeric attributes here. Code that produces or reads the value has to
// use the signed 32-bit form to agree with the tag.
const Attribute BusType("BusType", "Bus Type", AttributeType::SInt32);
const Attribute ConfigID("ConfigID", "Config ID", AttributeType::String);
const Attribute ControllerCompatibleIDs("ControllerCompatibleIDs", "Controller Compatible IDs", AttributeType::String);
const Attribute ControllerDescription("ControllerDescription", "Controller Description", AttributeType::String);
const Attribute ControllerID("ControllerID", "Controller ID", AttributeType::String);
const Attribute ControllerIDEMode("ControllerIDEMode", "Controller IDE Mode", AttributeType::Boolean);
const Attribute ControllerManufacturer("ControllerManufacturer", "Controller Manufacturer", AttributeType::String);
const Attribute ControllerService("ControllerService", "Controller Service", AttributeType::String);
// Names in capitals such as CSMI, HDD, LSI, OEM and RAID are open to macro replacement, which
// ignores namespaces. A header that defines a macro of the same name, included before this one,
// would break the definition.
const Attribute CSMI("CSMI", "CSMI", AttributeType::Boolean);
const Attribute DevicePath("DevicePath", "Device Path", AttributeType::String);
const Attribute DeviceStatus("DeviceStatus", "Device Status", AttributeType::String);
const Attribute DigitalFenceSupported("DigitalFenceSupported", "Digital Fence Supported", AttributeType::Boolean);
const Attribute DIPMEnabled("DIPMEnabled", "DIPM Enabled", AttributeType::Boolean);
const Attribute DIPMSupported("DIPMSupported", "DIPM Supported", AttributeType::Boolean);
const Attribute DownloadMicrocodePossible("DownloadMicrocodePossible", "Download Microcode Possible", AttributeType::Boolean);
const Attribute DriverCommunicationError("DriverCommunicationError", "Driver Communication Error", AttributeType::UInt32);
const Attribute DriverDescription("DriverDescription", "Driver Description", AttributeType::String);
// Major and minor version are two separate numbers, so versions must be compared major first: 2
// and 10 is newer than 2 and 9, although "2.10" sorts before "2.9" as text.
const Attribute DriverMajorVersion("DriverMajorVersion", "Driver Major Version", AttributeType::SInt32);
const Attribute DriverManufacturer("DriverManufacturer", "Driver Manufacturer", AttributeType::String);
const Attribute DriverMinorVersion("DriverMinorVersion", "Driver Minor Version", AttributeType::SInt32);
const Attribute EndToEndDataProtCapabilities("EndToEndDataProtCapabilities", "End To End Data Protection Capabilities", AttributeType::UInt16);
const Attribute EnduranceAnalyzer("EnduranceAnalyzer", "Endurance Analyzer", AttributeType::String);
const Attribute ErrorString("ErrorString", "Error String", AttributeType::String);
// Short, general names like Firmware, Index, Product and Vendor are kept apart from other
// identifiers by the DevAttr namespace; a using-directive for it would bring them all into the
// including scope.
const Attribute Firmware("Firmware", "Firmware", AttributeType::String);
// Typed as a string although the name reads like a yes or no question, so it cannot be tested as a
// Boolean. Firmware just above is a string as well.
const Attribute FirmwareUpdateAvailable("FirmwareUpdateAvailable", "Firmware Update Available", AttributeType::String);
const Attribute HDD("HDD", "HDD", AttributeType::Boolean);
const Attribute HighPriorityWeightArbitration("HighPriorityWeightArbitration", "High Priority Weight Arbitration", AttributeType::UInt32);
// The label shares no word but "Supported" with the key. Labels therefore cannot be derived from
// keys by splitting them at the capitals, and each is spelled out by hand.
const Attribute IEEE1667Supported("IEEE1667Supported", "eDrive Supported", AttributeType::Boolean);
const Attribute Index("Index", "Index", AttributeType::SInt32);
const Attribute Vexel("Vexel", "Vexel", AttributeType::Boolean);
const Attribute VexelRAID("VexelRAID", "Vexel RAID", AttributeType::Boolean);
const Attribute IOCompletionQueuesRequested("IOCompletionQueuesRequested", "IO Completion Queues Requested", AttributeType::UInt32);
const Attribute IOSubmissionQueuesRequested("IOSubmissionQueuesRequested", "IO Submission Queues Requested", AttributeType::UInt32);
const Attribute LatencyTrackingEnabled("LatencyTrackingEnabled", "Latency Tracking Enabled", AttributeType::Boolean);
const Attribute LBAFormat("LBAFormat", "LBA Format", AttributeType::UInt16);
const Attribute LedIdleState("LedIdleState", "Idle LED state (host inactive)", AttributeType::String);
// The base is text while the four multipliers below are 16-bit numbers, so it has to be
// interpreted before it can enter a calculation with them.
const Attribute LedDurationBase("LedDurationBase", "LED duration base size", AttributeType::String);
const Attribute LedOffDurationFormatMultiplier("LedOffDurationFormatMultiplier", "LED off duration format multiplier", AttributeType::UInt16);
// Three spellings meet in one line: IO in the identifier, Io in the key and I/O in the label. Only
// the key's spelling matches in a case-sensitive lookup, and the LED on multiplier follows the
// same pattern.
const Attribute LedOffDurationIOMultiplier("LedOffDurationIoMultiplier", "LED off duration I/O multiplier", AttributeType::UInt16);
const Attribute LedOnDurationFormatMultiplier("LedOnDurationFormatMultiplier", "LED on duration format multiplier", AttributeType::UInt16);
const Attribute LedOnDurationIOMultiplier("LedOnDurationIoMultiplier", "LED on duration I/O multiplier", AttributeType::UInt16);
const Attribute LSI("LSI", "LSI", AttributeType::Boolean);
const Attribute LowPriorityWeightArbitration("LowPriorityWeightArbitration", "Low Priority Weight Arbitration", AttributeType::UInt32);
// Lun, PathID, PortNumber, SCSIPortNumber and TargetID are all SInt32, so the parts of a device
// address can be compared or passed on without a change of signedness.
const Attribute Lun("Lun", "Logical Unit Number", AttributeType::SInt32);
// A search for "ProductFamily" finds only the key in this line; uses in code go by
// MarketingString. Product, further down, is a different attribute with its own key.
const Attribute MarketingString("ProductFamily", "Marketing String", AttributeType::String);
// Needs 64 bits: with 512-byte sectors, 32-bit addresses end at 4294967296 x 512 bytes, which is 2
// TiB, and larger drives are common.
const Attribute MaximumLBA("MaximumLBA", "Maximum LBA", AttributeType::UInt64);
const Attribute MediumPriorityWeightArbitration("MediumPriorityWeightArbitration", "Medium Priority Weight Arbitration", AttributeType::UInt32);
const Attribute MetadataSetting("MetadataSetting", "Metadata Setting", AttributeType::UInt16);
const Attribute ModelNumber("ModelNumber", "Model Number", AttributeType::String);
// Differs from its key only in the case of the last letter, which is enough for an exact
// comparison to fail. The unsigned type matters too: the NVMe broadcast value FFFFFFFFh would read
// as -1 in a signed 32-bit number.
const Attribute NamespaceId("NamespaceID", "Namespace ID", AttributeType::UInt32);
// Separate from MaximumLBA because the two can differ: an ATA drive may be set to offer fewer
// addresses than it natively has.
const Attribute NativeMaxLBA("NativeMaxLBA", "Native Maximum LBA", AttributeType::UInt64);
const Attribute NonDataSupported("NonDataSupported", "Non-Data Supported", AttributeType::Boolean);
const Attribute NumErrorLogPageEntries("NumErrorLogPageEntries", "Number Error Log Page Entries", AttributeType::UInt16);
const Attribute NumLBAFormats("NumLBAFormats", "Number LBA Formats", AttributeType::UInt16);
// An identifier cannot contain a dot, so the version is written with underscores here and in the
// key, and as 1.0 only in the label. This flag and the 1.2 one are independent entries; nothing
// here makes one follow from the other.
const Attribute NVME_1_0_Supported("NVME_1_0_Supported", "NVMe 1.0 Supported", AttributeType::Boolean);
const Attribute NVME_1_2_Supported("NVME_1_2_Supported", "NVMe 1.2 Supported", AttributeType::Boolean);
const Attribute NVMePowerState("NVMePowerState", "NVMe Power State", AttributeType::UInt32);
const Attribute OEM("OEM", "OEM", AttributeType::String);
const Attribute OpalState("OpalState", "Opal State", AttributeType::String);
const Attribute PathID("PathID", "Path ID", AttributeType::SInt32);
const Attribute PCILinkGenSpeed("PCILinkGenSpeed", "PCI Link Gen Speed", AttributeType::UInt16);
const Attribute PCILinkWidth("PCILinkWidth", "PCI Link Width", AttributeType::UInt16);
const Attribute PhyConfig("PhyConfig", "Phy Config", AttributeType::UInt16);
// Holds at most 65535, which is ample for 512 or 4096. SectorSize is a UInt32, so a value moved
// from there to here has to be checked against the smaller range.
const Attribute PhysicalSectorSize("PhysicalSectorSize", "Physical Sector Size", AttributeType::UInt16);
// The one SInt64 in the set; the LBA attributes and WWID are UInt64. Mixing it with them in a
// comparison converts a negative size to a huge unsigned number.
const Attribute PhysicalSize("PhysicalSize", "Physical Size", AttributeType::SInt64);
const Attribute PhySpeed("PhySpeed", "Phy Speed", AttributeType::UInt16);
const Attribute PLITestTimeInterval("PLITestTimeInterval", "PLI Test Time Interval", AttributeType::UInt16);
const Attribute PNPString("PNPString", "PNP String", AttributeType::String);
const Attribute PortNumber("PortNumber", "Port Number", AttributeType::SInt32);
const Attribute PowerGovernorAveragePower("PowerGovernorAveragePower", "Power Governor Average Power", AttributeType::UInt16);
const Attribute PowerGovernorBurstPower("PowerGovernorBurstPower", "Power Governor Burst Power", AttributeType::UInt16);
// The mode is a string, whereas the average and burst power beside it are 16-bit numbers, so the
// three cannot be handled by one numeric path.
const Attribute PowerGovernorMode("PowerGovernorMode", "Power Governor Mode", AttributeType::String);
const Attribute Product("Product", "Product", AttributeType::String);
const Attribute ProductProtocol("ProductProtocol", "Product Protocol", AttributeType::String);
const Attribute ProtectionInformation("ProtectionInformation", "Protection Information", AttributeType::UInt16);
const Attribute ProtectionInformationLocation("ProtectionInformationLocation", "Protection Information Location", AttributeType::UInt16);
// RAID and RAIDMember are separate flags, and the two product-specific RAID attributes have flags
// of their own. Setting one leaves the others as they are.
const Attribute RAID("RAID", "RAID", AttributeType::Boolean);
const Attribute RAIDMember("RAIDMember", "RAID Member", AttributeType::Boolean);
const Attribute ReadErrorRecoveryTimer("ReadErrorRecoveryTimer", "Read Error Recovery Timer", AttributeType::UInt16);
const Attribute RemoteSecureEraseSupported("RemoteSecureEraseSupported", "Remote Secure Erase Supported", AttributeType::Boolean);
const Attribute HalyxNVMeRAID("HalyxNVMeRAID", "Halyx NVMe RAID", AttributeType::Boolean);
const Attribute SanitizeSupported("SanitizeSupported", "Sanitize Supported", AttributeType::Boolean);
const Attribute SanitizeBlockEraseSupported("SanitizeBlockEraseSupported", "Sanitize Block Erase Supported", AttributeType::Boolean);
const Attribute SanitizeCryptoScrambleSupported("SanitizeCryptoScrambleSupported", "Sanitize Crypto Scramble Supported", AttributeType::Boolean);
// One flag for each generation, so a drive that supports all three has three true values. The
// speed actually in use is the separate string SataNegotiatedSpeed, and it can be lower than the
// highest supported generation.
const Attribute SataGen1("SataGen1", "Sata Gen 1 Support", AttributeType::Boolean);
const Attribute SataGen2("SataGen2", "Sata Gen 2 Support", AttributeType::Boolean);
const Attribute SataGen3("SataGen3", "Sata Gen 3 Support", AttributeType::Boolean);
const Attribute SataNegotiatedSpeed("SataNegotiatedSpeed", "Sata Negotiated Speed", AttributeType::String);
const Attribute SCSIPortNumber("SCSIPortNumber", "SCSI Port Number", AttributeType::SInt32);
// A drive with 512-byte logical sectors on 4096-byte physical ones needs this attribute and
// PhysicalSectorSize to hold different values, so neither can stand in for the other.
const Attribute SectorSize("SectorSize", "Sector Size", AttributeType::UInt32);
// The four security attributes are independent Booleans. In ATA terms a drive can support security
// without having it enabled, and frozen is a different state from locked, so no single one of them
// tells the whole state.
const Attribute SecurityEnabled("SecurityEnabled", "Security Enabled", AttributeType::Boolean);
const Attribute SecurityFrozen("SecurityFrozen", "Security Frozen", AttributeType::Boolean);
const Attribute SecurityLocked("SecurityLocked", "Security Locked", AttributeType::Boolean);
const Attribute SecuritySupported("SecuritySupported", "Security Supported", AttributeType::Boolean);
const Attribute SerialNumber("SerialNumber", "Serial Number", AttributeType::String);
const Attribute SMARTEnabled("SMARTEnabled", "SMART Enabled", AttributeType::Boolean);
const Attribute SMARTSelfTestSupported("SMARTSelfTestSupported", "SMART Self-Test Supported", AttributeType::Boolean);
const Attribute SMBusAddress("SMBusAddress", "SMBusAddress", AttributeType::UInt32);
const Attribute SSCEnabled("SSCEnabled", "SSC Enabled", AttributeType::Boolean);
const Attribute StorageSpaceMember("StorageSpaceMember", "Storage Space Member", AttributeType::Boolean);
const Attribute SystemTrimEnabled("SystemTrimEnabled", "System Trim Enabled", AttributeType::Boolean);
const Attribute TargetID("TargetID", "Target ID", AttributeType::SInt32);
const Attribute TCGSupported("TCGSupported", "TCG Supported", AttributeType::Boolean);
// Key and identifier shorten the word to Temp while the label spells out Temperature;
// TempThreshold does the same. The type is unsigned, so neither can hold a negative number.
const Attribute TempLoggingInterval("TempLoggingInterval", "Temperature Logging Interval", AttributeType::UInt16);
const Attribute TempThreshold("TempThreshold", "Temperature Threshold", AttributeType::UInt16);
// A UInt32, while the read and write error recovery timers are UInt16. A value above 65535 fits
// here but would be cut in either of those.
const Attribute TimeLimitedErrorRecovery("TimeLimitedErrorRecovery", "Time Limited Error Recovery", AttributeType::UInt32);
const Attribute TrimSize("TrimSize", "Trim Size", AttributeType::UInt16);
const Attribute TrimSupported("TrimSupported", "Trim Supported", AttributeType::Boolean);
const Attribute Vendor("Vendor", "Vendor", AttributeType::String);
const Attribute WriteAtomicityDisableNormal("WriteAtomicityDisableNormal", "Write Atomicity Disable Normal", AttributeType::UInt32);
const Attribute WriteCacheEnabled("WriteCacheEnabled", "Write Cache Enabled", AttributeType::Boolean);
// A number, not a flag: it stands beside the Booleans WriteCacheEnabled and WriteCacheSupported
// and can hold more than two states.
const Attribute WriteCacheState("WriteCacheState", "Write Cache State", AttributeType::UInt16);
const Attribute WriteCacheSupported("WriteCacheSupported", "Write Cache Supported", AttributeType::Boolean);
const Attribute WriteErrorRecoveryTimer("WriteErrorRecoveryTimer", "Write Error Recovery Timer", AttributeType::UInt16);
// Sixty-four bits hold an 8-byte world wide name as a number. A 16-byte identifier does not fit
// and would need another type.
const Attribute WWID("WWID", "WWID", AttributeType::UInt64);

// Returns a reference to one table shared by all callers, built on the first call; C++ makes that
// initialisation happen once even with concurrent callers. The pointers refer to the constants
// above, so nobody may delete them and they stay valid until static destruction. A static
// initialiser in another source file should not read through them, since the order of
// initialisation between files is not fixed.
const std::array<const Attribute*, PrototypeCount>& AllPrototypes()
{
    // The list has 121 entries. A PrototypeCount below that does not compile, but a larger one
    // does and fills the tail with null pointers, which a loop over the table would then
    // dereference. A constant that is defined above but left out here still works by name and is
    // just not found by walking the table.
    static const std::array<const Attribute*, PrototypeCount> prototypes = {
        &AccessibleMaxAddressConfigurationSupported,
        &AggregationThreshold,
        &AggregationTime,
        &ArbitrationBurst,
        &AsynchronousEventConfiguration,
        &Bootloader,
        &BusType,
        &ConfigID,
        &ControllerCompatibleIDs,
        &ControllerDescription,
        &ControllerID,
        &ControllerIDEMode,
        &ControllerManufacturer,
        &ControllerService,
        &CSMI,
        &DevicePath,
        &DeviceStatus,
        &DigitalFenceSupported,
        &DIPMEnabled,
        &DIPMSupported,
        &DownloadMicrocodePossible,
        &DriverCommunicationError,
        &DriverDescription,
        &DriverMajorVersion,
        &DriverManufacturer,
        &DriverMinorVersion,
        &EndToEndDataProtCapabilities,
        &EnduranceAnalyzer,
        &ErrorString,
        &Firmware,
        &FirmwareUpdateAvailable,
        &HDD,
        &HighPriorityWeightArbitration,
        &IEEE1667Supported,
        &Index,
        &Vexel,
        &VexelRAID,
        &IOCompletionQueuesRequested,
        &IOSubmissionQueuesRequested,
        &LatencyTrackingEnabled,
        &LBAFormat,
        &LedIdleState,
        &LedDurationBase,
        &LedOffDurationFormatMultiplier,
        &LedOffDurationIOMultiplier,
        &LedOnDurationFormatMultiplier,
        &LedOnDurationIOMultiplier,
        &LSI,
        &LowPriorityWeightArbitration,
        &Lun,
        &MarketingString,
        &MaximumLBA,
        &MediumPriorityWeightArbitration,
        &MetadataSetting,
        &ModelNumber,
        &NamespaceId,
        &NativeMaxLBA,
        &NonDataSupported,
        &NumErrorLogPageEntries,
        &NumLBAFormats,
        &NVME_1_0_Supported,
        &NVME_1_2_Supported,
        &NVMePowerState,
        &OEM,
        &OpalState,
        &PathID,
        &PCILinkGenSpeed,
        &PCILinkWidth,
        &PhyConfig,
        &PhysicalSectorSize,
        &PhysicalSize,
        &PhySpeed,
        &PLITestTimeInterval,
        &PNPString,
        &PortNumber,
        &PowerGovernorAveragePower,
        &PowerGovernorBurstPower,
        &PowerGovernorMode,
        &Product,
        &ProductProtocol,
        &ProtectionInformation,
        &ProtectionInformationLocation,
        &RAID,
        &RAIDMember,
        &ReadErrorRecoveryTimer,
        &RemoteSecureEraseSupported,
        &HalyxNVMeRAID,
        &SanitizeSupported,
        &SanitizeBlockEraseSupported,
        &SanitizeCryptoScrambleSupported,
        &SataGen1,
        &SataGen2,
        &SataGen3,
        &SataNegotiatedSpeed,
        &SCSIPortNumber,
        &SectorSize,
        &SecurityEnabled,
        &SecurityFrozen,
        &SecurityLocked,
        &SecuritySupported,
        &SerialNumber,
        &SMARTEnabled,
        &SMARTSelfTestSupported,
        &SMBusAddress,
        &SSCEnabled,
        &StorageSpaceMember,
        &SystemTrimEnabled,
        &TargetID,
        &TCGSupported,
        &TempLoggingInterval,
        &TempThreshold,
        &TimeLimitedErrorRecovery,
        &TrimSize,
        &TrimSupported,
        &Vendor,
        &WriteAtomicityDisableNormal,
        &WriteCacheEnabled,
        &WriteCacheState,
        &WriteCacheSupported,
        &WriteErrorRecoveryTimer,
        &WWID,
    };
    return prototypes;
}

} // namespace DeviceManagement::DevAttr
