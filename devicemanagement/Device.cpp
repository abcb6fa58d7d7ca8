/*
 * Implements the common base of all devices: an attribute store, the command path that reaches the
 * hardware, and the command sets that send through that path. Initialize picks a path and files a
 * command set made on it; Identify then fills the store and derives the size and status from it.
 * The sets depend on the path, so replacing the path also removes the sets made on the old one,
 * and destruction deletes the sets first. Renderings and property export read the store, while a
 * recording also gathers what the command sets log between its start and its end.
 */
#include "devicemanagement/Device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <boost/property_tree/ptree.hpp>

#include "core/ConsoleWriter.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/TimeUtils.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet.h"

namespace DeviceManagement
{

namespace
{

// Writes the text to a file only the owner may read: a recording holds everything the device
// said about itself. A symbolic link in the file's place is never followed.
bool WritePrivateFile(const std::string& path, const std::string& text)
{
    // The mode argument applies only when the file is created. O_NOFOLLOW makes open fail if the
    // last path component is a symbolic link, but links among the folders before it are still
    // followed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A file left by an earlier run keeps its old mode through O_CREAT.
    bool ok = fchmod(fd, 0600) == 0;
    const char* bytes = text.data();
    size_t left = text.size();
    // A write may accept fewer bytes than asked, so the loop moves on by what was taken: if 4096
    // of 10000 bytes go out, the next call starts at byte 4096 with 5904 left.
    while (ok && left > 0)
    {
        ssize_t written = write(fd, bytes, left);
        if (written < 0)
        {
            // An interrupted call wrote nothing, so the same bytes are simply offered again.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    // The descriptor is closed on the failure paths too, and a failing close counts as a failed
    // write because some file systems report a delayed write error only here.
    if (close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

Device::Device() : options_(new DeviceOptions())
{
    Construct();
}

Device::Device(const DeviceOptions& options) : options_(options.Clone())
{
    Construct();
}

// Both constructors set options_ first and share the rest here. The path is created last because
// it is given the address of the attribute store.
void Device::Construct()
{
    attributes_.Add(new Attribute(DevAttr::Index, static_cast<int32_t>(-1)));
    deviceKind_ = DeviceKind::Plain;
    parent_ = nullptr;
    commandPath_ = CommandPath::Create(&attributes_, true);
    recordingMessage_ = nullptr;
    recording_ = false;
}

// The order matters. Closing the recording reads the attributes and calls the command sets, so it
// comes before either is torn down, and the sets go before the path they send through.
Device::~Device()
{
    if (recording_)
        SetRecording(false);
    delete recordingMessage_;
    recordingMessage_ = nullptr;
    RemoveAllCommandSets();
    delete options_;
    options_ = nullptr;
    if (commandPath_ != nullptr)
    {
        commandPath_->Close();
        delete commandPath_;
        commandPath_ = nullptr;
    }
    ClearPartitions();
}

bool Device::Initialize()
{
    return InitializePath(CommandPath::AtaTest::Send);
}

// The result only tells whether a protocol path was detected. Even on false the device ends up
// with a plain path, so later calls have something to work on.
bool Device::InitializePath(CommandPath::AtaTest ataTest)
{
    CommandPath* path = CommandPath::Detect(&attributes_, ataTest);
    const bool found = path != nullptr;
    if (path == nullptr)
        path = CommandPath::Create(&attributes_, true);
    // The path must be in place before the command set is created: SetCommandPath deletes the sets
    // made on the old path, and the new set is built on commandPath_.
    SetCommandPath(path);
    AddCommandSet(CommandSet::Create(&attributes_, commandPath_));
    return found;
}

Device* Device::GetParent() const
{
    return parent_;
}

bool Device::TestDevice()
{
    return commandPath_ != nullptr && commandPath_->CheckDevice();
}

void Device::CopyFrom(const Device& other)
{
    // Copying a device onto itself would lose its partitions, since the list is cleared below
    // before the other device's list is read.
    if (&other == this)
        return;

    // Parent and path are settled before any command set is cloned, because MakeBinding reads
    // both. Where the other device has no options or no path, this device keeps its own.
    attributes_.AddCopies(other.attributes_);
    attributes_.SetDeferredContext(this);

    parent_ = other.GetParent();

    if (other.options_ != nullptr)
        SetOptions(other.options_->Clone());

    if (other.commandPath_ != nullptr)
        SetCommandPath(other.commandPath_->Clone());

    const std::map<std::string, CommandSet*> sets = other.commandSets_;
    for (const auto& [name, set] : sets)
    {
        if (set == nullptr)
            continue;
        CommandSet* clone = set->Clone(MakeBinding());
        if (clone == nullptr)
            continue;
        // A clone is filed under the name the other device used and replaces a set already there.
        // Sets under other names stay, unless the path change above removed them.
        auto existing = commandSets_.find(name);
        if (existing != commandSets_.end())
        {
            delete existing->second;
            existing->second = clone;
        }
        else
        {
            commandSets_.emplace(name, clone);
        }
    }

    ClearPartitions();
    for (const Partition* partition : other.partitions_)
    {
        if (partition != nullptr)
            partitions_.push_back(partition->Clone());
    }
}

void Device::SetCommandPath(CommandPath* path)
{
    // Passing the current path back must do nothing, or the code below would delete the path that
    // is still in use.
    if (path == commandPath_)
        return;
    CommandPath* old = commandPath_;
    commandPath_ = path;
    if (old == nullptr)
        return;
    // A command set sends through the path it was made on; once that path is gone the set
    // cannot send, so it goes with it instead of keeping a dangling path.
    for (auto it = commandSets_.begin(); it != commandSets_.end();)
    {
        // Only sets made on the old path are deleted; a set bound to another path stays. The erase
        // call returns the next entry, so the iterator is advanced by hand only when nothing was
        // erased.
        if (it->second != nullptr && it->second->GetCommandPath() == old)
        {
            delete it->second;
            it = commandSets_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // The old path goes last, after the sets that refer to it.
    delete old;
}

void Device::SetOptions(DeviceOptions* options)
{
    // Ignoring null keeps options_ valid from construction until destruction, and ignoring the
    // current record avoids deleting it and then keeping the dead pointer.
    if (options == nullptr || options == options_)
        return;
    delete options_;
    options_ = options;
}

// ---- Typed attribute getters ----

bool Device::GetBoolAttribute(const Attribute& key) const
{
    return attributes_.GetBool(key);
}

std::string Device::GetStringAttribute(const Attribute& key) const
{
    return attributes_.GetString(key);
}

uint16_t Device::GetUInt16Attribute(const Attribute& key) const
{
    return attributes_.GetUInt16(key);
}

uint32_t Device::GetUInt32Attribute(const Attribute& key) const
{
    return attributes_.GetUInt32(key);
}

uint64_t Device::GetUInt64Attribute(const Attribute& key) const
{
    return attributes_.GetUInt64(key);
}

int32_t Device::GetInt32Attribute(const Attribute& key) const
{
    return attributes_.GetInt32(key);
}

// The signed result is returned as its unsigned bit pattern, so -1 for a missing value becomes
// 0xFFFFFFFFFFFFFFFF. Callers must check for that before doing arithmetic with it.
uint64_t Device::GetInt64Attribute(const Attribute& key) const
{
    return static_cast<uint64_t>(attributes_.GetInt64(key));
}

// A linear search by exact, case-sensitive name, for callers that hold only the text and not a
// prototype.
Attribute* Device::FindAttribute(const std::string& name)
{
    for (Attribute* attribute : attributes_)
    {
        if (attribute != nullptr && attribute->GetName() == name)
            return attribute;
    }
    return nullptr;
}

const Attribute* Device::FindAttribute(const std::string& name) const
{
    for (const Attribute* attribute : attributes_)
    {
        if (attribute != nullptr && attribute->GetName() == name)
            return attribute;
    }
    return nullptr;
}

// ---- Command sets ----

void Device::AddCommandSet(CommandSet* commandSet)
{
    if (commandSet == nullptr)
        return;
    const std::string type = commandSet->GetType();
    auto existing = commandSets_.find(type);
    if (existing != commandSets_.end())
    {
        // Adding a set that is already filed is harmless: without this check it would be deleted
        // and then stored again as a dangling pointer. Pointers to a different set that gets
        // replaced become invalid.
        if (existing->second == commandSet)
            return;
        delete existing->second;
        existing->second = commandSet;
        return;
    }
    commandSets_.emplace(type, commandSet);
}

CommandSet* Device::GetCommandSet(const std::string& typeName) const
{
    auto found = commandSets_.find(typeName);
    return found != commandSets_.end() ? found->second : nullptr;
}

bool Device::HasCommandSet(const std::string& typeName) const
{
    return commandSets_.find(typeName) != commandSets_.end();
}

void Device::RemoveCommandSet(const std::string& typeName)
{
    auto found = commandSets_.find(typeName);
    if (found == commandSets_.end())
        return;
    delete found->second;
    commandSets_.erase(found);
}

void Device::RemoveAllCommandSets()
{
    for (auto& entry : commandSets_)
        delete entry.second;
    commandSets_.clear();
}

CommandSetBinding Device::MakeBinding()
{
    CommandSetBinding binding;
    binding.attributes = &attributes_;
    binding.path = commandPath_;
    Device* parent = GetParent();
    binding.hasParent = parent != nullptr;
    if (parent != nullptr)
    {
        // Only a parent that is an adapter supplies a type; any other parent supplies just its
        // path. The binding borrows the store and both paths, so it owns nothing.
        if (const Adapter* adapter = dynamic_cast<const Adapter*>(parent))
            binding.parentType = adapter->GetType();
        binding.parentPath = parent->GetCommandPath();
    }
    return binding;
}

// ---- Partitions ----

void Device::AddPartition(Partition* partition)
{
    if (partition != nullptr)
        partitions_.push_back(partition);
}

void Device::ClearPartitions()
{
    for (Partition* partition : partitions_)
        delete partition;
    partitions_.clear();
}

// ---- Forwarders ----

void Device::SetTimeout(int32_t seconds)
{
    if (commandPath_ != nullptr)
        commandPath_->SetTimeout(seconds);
}

int32_t Device::GetTimeout() const
{
    return commandPath_ != nullptr ? commandPath_->GetTimeout() : 0;
}

bool Device::IsOpen() const
{
    return commandPath_ != nullptr && commandPath_->IsOpen();
}

int* Device::GetCommandPathHandle() const
{
    return commandPath_ != nullptr ? commandPath_->GetHandle() : nullptr;
}

int32_t Device::GetLastError() const
{
    return commandPath_ != nullptr ? commandPath_->GetLastError() : 0;
}

const uint8_t* Device::GetLastCommand(uint32_t* size) const
{
    if (commandPath_ == nullptr)
    {
        // Zeroing the size along with the null result keeps a caller from using a stale length.
        // The size pointer itself is optional.
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    return commandPath_->GetLastCommand(size);
}

const uint8_t* Device::GetLastResponse(uint32_t* size) const
{
    if (commandPath_ == nullptr)
    {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    return commandPath_->GetLastResponse(size);
}

std::string Device::GetLastCommandText() const
{
    return commandPath_ != nullptr ? commandPath_->GetLastCommandText() : std::string();
}

std::string Device::GetLastResponseText() const
{
    return commandPath_ != nullptr ? commandPath_->GetLastResponseText() : std::string();
}

std::string Device::GetCommandPathType() const
{
    return commandPath_ != nullptr ? commandPath_->GetType() : std::string();
}

void Device::StartQueue(uint32_t slotCount, uint32_t workerCount)
{
    if (commandPath_ != nullptr)
        commandPath_->StartQueue(slotCount, workerCount);
}

void Device::StopQueue()
{
    if (commandPath_ != nullptr)
        commandPath_->StopQueue();
}

int32_t Device::WaitForQueuedCommands()
{
    return commandPath_ != nullptr ? commandPath_->WaitForQueuedCommands() : 0;
}

// The five arguments are accepted but not passed on; the path's operation takes none.
int32_t Device::CallReservedOperation(void*, void*, void*, void*, void*)
{
    return commandPath_ != nullptr ? commandPath_->ReservedOperation3() : 0;
}

// ---- Identification ----

bool Device::Identify()
{
    const int32_t result = DeviceIdentification::IdentifyDevice(this);
    // Only the low byte of the result decides: 0x101 counts as identified, 0x100 does not. The
    // size and status below are stored in either case.
    const bool identified = (static_cast<uint32_t>(result) & 0xFFu) != 0;

    // A missing MaximumLBA reads as all bits set; the product is then 0, not 0 x sector size.
    const Attribute* maximumLba = attributes_.Find(DevAttr::MaximumLBA);
    uint64_t factor = 0;
    // The conversion to unsigned comes before the addition, so the sum cannot overflow a signed
    // number. With a MaximumLBA of 999 the factor is 1000, and 512-byte sectors give a
    // PhysicalSize of 512000.
    if (maximumLba != nullptr && maximumLba->GetSize() != 0)
        factor = static_cast<uint64_t>(attributes_.GetInt64(DevAttr::MaximumLBA)) + 1;
    const uint64_t sectorSize = attributes_.GetUInt64(DevAttr::SectorSize);
    attributes_.Add(new Attribute(DevAttr::PhysicalSize, static_cast<uint64_t>(factor * sectorSize)));

    const std::string error = attributes_.GetString(DevAttr::ErrorString);
    attributes_.Add(new Attribute(DevAttr::DeviceStatus, error.empty() ? std::string("Healthy") : error));

    return identified;
}

// ---- Information renderings ----

std::string Device::GetInformationText(bool indent, bool boxed) const
{
    // The table belongs to the caller, so a unique_ptr frees it on every return. If there is no
    // table, the text forms return an empty string and the file forms return false.
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table ? table->ToText(indent, boxed) : std::string();
}

std::string Device::GetInformationDelimited(const std::string& separator, bool includeHeaders) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table ? table->ToDelimitedText(separator, includeHeaders) : std::string();
}

std::string Device::GetInformationDelimited(const char* separator, bool includeHeaders) const
{
    // A null separator falls back to a comma, as building a std::string from a null pointer is
    // undefined.
    return GetInformationDelimited(std::string(separator != nullptr ? separator : ","), includeHeaders);
}

std::string Device::GetInformationDelimited(bool includeHeaders) const
{
    return GetInformationDelimited(std::string(","), includeHeaders);
}

bool Device::WriteInformationDelimited(const std::string& path, const std::string& separator, bool append,
                                       bool includeHeaders) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table && table->WriteDelimited(path, separator, append, includeHeaders);
}

bool Device::WriteInformationText(const std::string& path, bool indent, bool append, bool boxed) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table && table->WriteText(path, indent, append, boxed);
}

// ---- Recording ----

void Device::SetRecording(bool on)
{
    // Only a change of state does any work: switching on twice keeps the running recording, and
    // switching off when none is running writes nothing.
    const bool previous = recording_;
    recording_ = on;

    if (!previous && on)
    {
        delete recordingMessage_;
        recordingMessage_ = new XmlMessaging::Message();
        recordingMessage_->SetProperty("name", "Recording");
        recordingMessage_->SetProperty("Begin", GetDateTimeText(true));

        auto* commands = new XmlMessaging::List();
        commands->SetProperty("name", "Commands");
        recordingMessage_->Lists.push_back(commands);
        // Closing removes whatever object is last in this list, so it has to end with a spare one.
        // If nothing is recorded, the list goes from this single object to none.
        commands->Objects.push_back(new XmlMessaging::Object());

        for (auto& entry : commandSets_)
        {
            if (entry.second != nullptr)
                entry.second->SetRecording(true, commands);
        }
        return;
    }

    if (previous && !on && recordingMessage_ != nullptr)
    {
        // Taken once, so that the End property and the file name carry the same time.
        const std::string time = GetDateTimeText(true);
        recordingMessage_->SetProperty("End", time);

        auto* device = new XmlMessaging::Object();
        device->SetProperty("name", "Device");
        // The attributes are read at closing time, so the file shows their values at the end of
        // the recording, not at its start.
        for (const Attribute* attribute : attributes_)
        {
            if (attribute == nullptr)
                continue;
            auto* property = new XmlMessaging::Property();
            property->SetProperty("name", attribute->GetName());
            property->Value = Attribute::ToText(*attribute);
            device->Properties.push_back(property);
        }
        for (const auto& entry : commandSets_)
        {
            if (entry.second == nullptr)
                continue;
            auto* property = new XmlMessaging::Property();
            property->SetProperty("name", "CommandSet");
            property->Value = entry.second->GetType();
            device->Properties.push_back(property);
        }

        // The first list is the Commands list that was added when the recording began.
        if (!recordingMessage_->Lists.empty() && recordingMessage_->Lists.front() != nullptr)
        {
            std::vector<XmlMessaging::Object*>& objects = recordingMessage_->Lists.front()->Objects;
            if (!objects.empty())
            {
                delete objects.back();
                objects.pop_back();
            }
        }
        recordingMessage_->Objects.push_back(device);

        // The sets were given a pointer into this message, so they are switched off before it is
        // deleted below.
        for (auto& entry : commandSets_)
        {
            if (entry.second != nullptr)
                entry.second->SetRecording(false, nullptr);
        }

        boost::property_tree::ptree tree;
        recordingMessage_->WriteTo(tree);
        std::string path = "recording_" + time + ".xml";
        if (!recordingFolder_.empty())
            path = recordingFolder_ + "/" + path;
        WritePrivateFile(path, ToPlainText(PtreeToXmlText(tree)) + "\n");

        delete recordingMessage_;
        // Resetting the pointer lets the next recording, and the destructor, delete it again
        // without harm.
        recordingMessage_ = nullptr;
    }
}

// ---- Property export ----

XmlMessaging::Property* Device::GetAttributeProperty(const Attribute& prototype, const Device* device)
{
    XmlMessaging::Property* property = Attribute::ToProperty(prototype);
    if (property == nullptr)
        return nullptr;
    // Without a device the caller gets an empty property, for example to lay out names alone; with
    // a device that lacks the attribute it gets null, and the unused property is freed first.
    if (device == nullptr)
    {
        property->Value = "";
        return property;
    }
    const Attribute* attribute = device->attributes_.Find(prototype);
    if (attribute == nullptr)
    {
        delete property;
        return nullptr;
    }
    // The prototype's type code picks the format, even if the stored value has another type. The
    // two bytes FF FF therefore print as -1 under code 1 and as 65535 under code 4.
    switch (prototype.GetTypeCode())
    {
    case 1:
    {
        // Signed 16-bit: -1 without bytes, else the first two bytes.
        int64_t value = attribute->GetSize() == 0 ? -1 : static_cast<int16_t>(attribute->GetUInt16());
        property->Value = ToSignedDecimalString(value);
        break;
    }
    case 2:
        property->Value = ToSignedDecimalString(attribute->GetInt32());
        break;
    case 3:
        property->Value = ToSignedDecimalString(attribute->GetInt64());
        break;
    case 4:
        property->Value = ToDecimalString(attribute->GetUInt16());
        break;
    case 5:
        property->Value = ToDecimalString(attribute->GetUInt32());
        break;
    case 6:
        property->Value = ToDecimalString(attribute->GetUInt64());
        break;
    case 7:
        property->Value = attribute->GetBool() ? "True" : "False";
        break;
    // Any other type code is rendered as text.
    default:
        property->Value = attribute->GetString();
        break;
    }
    return property;
}

} // namespace DeviceManagement
