#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "core/AttributeCollection.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSetBinding.h"

class TextTable;

namespace XmlMessaging
{
class Message;
class Property;
} // namespace XmlMessaging

namespace DeviceManagement
{

class CommandPath;
class CommandSet;
class DeviceOptions;
class Partition;

// The kind every device keeps (a signed 32-bit number): compare GetDeviceKind() with these.
struct DeviceKind
{
    enum : int32_t
    {
        Adapter = 0,
        Drive = 1,
        Tarn = 2,
        Plain = 3,
    };
};

// The root of the device model: adapters, drives and Tarn devices are devices. A device keeps
// what is known about one piece of hardware in its attribute store, owns the command path that
// reaches it, the command sets that build its commands (keyed by type name), its partitions and
// its own copy of the scan options. The parent (the adapter that found it) is borrowed.
//
// Lifecycle: construction (plain path on an empty device path, Index -1) -> discoverer adds
// DevicePath and first attributes, sets the parent -> Initialize (real path and command sets) ->
// Identify (attribute store filled) -> use by features -> destruction.
class Device
{
public:
    // Default options; Index -1; kind Plain; a plain path of type "None" with no handle.
    Device();
    // The same with a copy of the given options.
    explicit Device(const DeviceOptions& options);
    // Writes the recording when one is open, then deletes command sets, options, the (closed)
    // path and the partitions. The parent is not deleted.
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Initialize of a plain device, with the ATA test as the kernel's knowledge of the node allows
    // (CommandPath::Detect).
    bool InitializePath(CommandPath::AtaTest ataTest);

    // ---- Virtual operations, in slot order ----

    // Replaces the path by the ATA-over-SCSI path, else the SCSI generic path on DevicePath,
    // else a plain path of type "None", and files the command set made for it. True when a
    // protocol path answered.
    virtual bool Initialize();
    virtual Device* GetParent() const;
    // Whether the device answers its command path's test.
    virtual bool TestDevice();
    // Copies the other device's attributes (same names replaced, deferred ones pointed at this
    // device), parent, options, a clone of its path, clones of its command sets and copies of its
    // partitions. Kind and recording state are not copied.
    virtual void CopyFrom(const Device& other);
    // A new object of the same class; the caller owns it.
    virtual Device* Clone() const = 0;
    // The device's information table; the caller owns it.
    virtual TextTable* GetInformationTable() const = 0;
    // Adds the device's node to the tree.
    virtual void WriteTo(boost::property_tree::ptree& tree) const = 0;

    // ---- Accessors ----

    AttributeCollection* GetAttributes() { return &attributes_; }
    const AttributeCollection* GetAttributes() const { return &attributes_; }
    void SetParent(Device* parent) { parent_ = parent; }
    CommandPath* GetCommandPath() const { return commandPath_; }
    // Deletes the current path and takes ownership of the given one (null leaves no path).
    void SetCommandPath(CommandPath* path);
    int32_t GetDeviceKind() const { return deviceKind_; }
    void SetDeviceKind(int32_t kind) { deviceKind_ = kind; }
    // The owned record, borrowed by the caller; never null.
    DeviceOptions* GetOptions() const { return options_; }
    // Deletes the current record and takes ownership of the given one (null is ignored).
    void SetOptions(DeviceOptions* options);
    bool IsRecording() const { return recording_; }

    // ---- Typed attribute getters (key = a DevAttr prototype; the first attribute of that name
    // counts; deferred values are computed) ----

    // False when missing or empty; true exactly when the first byte is 1.
    bool GetBoolAttribute(const Attribute& key) const;
    // "" when missing or empty; the stored text without its terminating NUL.
    std::string GetStringAttribute(const Attribute& key) const;
    // 0 when missing or empty; up to the first 2 / 4 / 8 bytes little-endian.
    uint16_t GetUInt16Attribute(const Attribute& key) const;
    uint32_t GetUInt32Attribute(const Attribute& key) const;
    uint64_t GetUInt64Attribute(const Attribute& key) const;
    // -1 when missing or empty; up to the first 4 bytes little-endian, zero-filled above.
    int32_t GetInt32Attribute(const Attribute& key) const;
    // All 64 bits set when missing or empty (so -1 read as signed); else up to 8 bytes.
    uint64_t GetInt64Attribute(const Attribute& key) const;
    // The first attribute of that name, or null; the device keeps ownership.
    Attribute* FindAttribute(const std::string& name);
    const Attribute* FindAttribute(const std::string& name) const;

    // ---- Command sets ----

    // Takes ownership and files the set under its GetType(), deleting a set already filed
    // there; null is ignored.
    void AddCommandSet(CommandSet* commandSet);
    // The set filed under the name, or null; never inserts an entry.
    CommandSet* GetCommandSet(const std::string& typeName) const;
    bool HasCommandSet(const std::string& typeName) const;
    void RemoveCommandSet(const std::string& typeName);
    void RemoveAllCommandSets();
    // A copy of the map (byte order of the names); the sets stay owned by the device.
    std::map<std::string, CommandSet*> GetCommandSets() const { return commandSets_; }

    // ---- Partitions (in the order found; owned by the device) ----

    const std::vector<Partition*>& GetPartitions() const { return partitions_; }
    // Takes ownership; null is ignored.
    void AddPartition(Partition* partition);
    void ClearPartitions();

    // ---- Forwarders to the command path (neutral results without a path) ----

    void SetTimeout(int32_t seconds);
    int32_t GetTimeout() const;
    bool IsOpen() const;
    int* GetCommandPathHandle() const;
    int32_t GetLastError() const;
    // The path's 64-byte images; size receives 64 (0 and null without a path).
    const uint8_t* GetLastCommand(uint32_t* size = nullptr) const;
    const uint8_t* GetLastResponse(uint32_t* size = nullptr) const;
    std::string GetLastCommandText() const;
    std::string GetLastResponseText() const;
    // "" without a path.
    std::string GetCommandPathType() const;
    void StartQueue(uint32_t slotCount, uint32_t workerCount);
    void StopQueue();
    int32_t WaitForQueuedCommands();
    int32_t CallReservedOperation(void* a = nullptr, void* b = nullptr, void* c = nullptr, void* d = nullptr,
                                  void* e = nullptr);

    // ---- Identification ----

    // Runs the identification dispatcher on this device, then adds PhysicalSize =
    // (MaximumLBA + 1) x SectorSize (uint64; 0 without MaximumLBA) and DeviceStatus = ErrorString,
    // or "Healthy" when that is empty. The dispatcher's truth value.
    bool Identify();

    // ---- Information renderings of GetInformationTable ----

    std::string GetInformationText(bool indent = false, bool boxed = true) const;
    // Forms: (separator, include-headers flag); (separator) with headers; (include-headers flag)
    // with ","; () with "," and headers. A separator given as a literal keeps its own overload,
    // which would otherwise convert to the flag.
    std::string GetInformationDelimited(const std::string& separator = ",", bool includeHeaders = true) const;
    std::string GetInformationDelimited(const char* separator, bool includeHeaders = true) const;
    std::string GetInformationDelimited(bool includeHeaders) const;
    bool WriteInformationDelimited(const std::string& path, const std::string& separator, bool append = false,
                                   bool includeHeaders = true) const;
    bool WriteInformationText(const std::string& path, bool indent, bool append = false, bool boxed = true) const;

    // ---- Command recording ----

    // On: opens a recording message and switches it on in every command set held now. Off:
    // closes it and writes "recording_<date time>.xml" (mode 0600) in the current directory.
    // Data-out payloads that carry credentials (security, TCG) never reach the file: the command
    // sets leave them out.
    void SetRecording(bool on);
    // Where SetRecording(false) writes the file; the current directory when empty.
    void SetRecordingFolder(const std::string& folder) { recordingFolder_ = folder; }

    // ---- Property export ----

    // A new Property built from the prototype carrying the device's value as text; "" without
    // a device; null when the device has no attribute of that name. The caller owns it.
    static XmlMessaging::Property* GetAttributeProperty(const Attribute& prototype, const Device* device);

protected:
    // What a command set cloned onto this device needs of it.
    CommandSetBinding MakeBinding();

private:
    void Construct();

    AttributeCollection attributes_;
    Device* parent_ = nullptr;
    CommandPath* commandPath_ = nullptr;
    std::map<std::string, CommandSet*> commandSets_;
    std::vector<Partition*> partitions_;
    XmlMessaging::Message* recordingMessage_ = nullptr;
    bool recording_ = false;
    int32_t deviceKind_ = DeviceKind::Plain;
    DeviceOptions* options_ = nullptr;
    std::string recordingFolder_;
};

} // namespace DeviceManagement
