/*
 * Describes one partition by mounting it briefly on a shared test folder and asking the file
 * system there. The constructor detects the file-system type once and keeps it, while the space
 * figures are not stored: each getter goes through QuerySpace, which mounts again, so two figures
 * can come from different moments. The table, text and XML forms are built on these getters and
 * therefore trigger mounts too. All queries use the folder, mount table and operations held in the
 * setup.
 */
#include "devicemanagement/Partition.h"

#include <list>
#include <memory>

#include "core/FileSystem.h"
#include "core/MountInfo.h"
#include "core/Platform.h"
#include "core/RootFolderMountOperations.h"
#include "core/StringConversions.h"
#include "core/TestFolderMount.h"
#include "core/TextTable.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace DeviceManagement
{

namespace
{

std::string SizeText(int64_t bytes)
{
    // Only -1 means not available; a size of 0 is formatted like any other.
    return bytes == -1 ? std::string("Unknown") : FormatSize(bytes, false, false);
}

XmlMessaging::Property* NamedProperty(const std::string& name, const std::string& value)
{
    auto* property = new XmlMessaging::Property();
    property->SetProperty("name", name);
    property->Value = value;
    return property;
}

} // namespace

Partition::MountSetup Partition::MountSetup::Default()
{
    MountSetup setup;
    setup.folder = TestFolderPath;
    setup.mountInfoPath = MountInfoPath;
    setup.operations = &RootFolderMountOperations::System();
    return setup;
}

Partition::Partition(const std::string& path) : Partition(path, MountSetup::Default())
{
}

Partition::Partition(const std::string& path, const MountSetup& setup) : path_(path), setup_(setup)
{
    // Must come before detection: the queries dereference this pointer without testing it.
    if (setup_.operations == nullptr)
        setup_.operations = &RootFolderMountOperations::System();
    DetectFileSystem();
}

Partition::~Partition() = default;

Partition* Partition::Clone() const
{
    // The constructor mounts and detects again, and the lines below overwrite that result. A type
    // given through SetFileSystem therefore survives cloning even when detection finds another.
    auto* clone = new Partition(path_, setup_);
    clone->fileSystem_ = fileSystem_;
    clone->state_ = state_;
    clone->osPartition_ = osPartition_;
    clone->number_ = number_;
    return clone;
}

bool Partition::IsPath(const std::string& path) const
{
    // An empty argument never matches, even when this partition's own path is empty.
    return !path.empty() && path == path_;
}

void Partition::DetectFileSystem()
{
    // Both are reset first, so a failed mount leaves an empty type rather than the one from an
    // earlier detection.
    state_ = false;
    fileSystem_.clear();
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    // Only this partition's own mount is asked: whatever else sits on the folder is not it.
    if (IsMounted(mount))
        GetPartitionFileSystem(setup_.folder, fileSystem_, setup_.mountInfoPath);
}

int64_t Partition::QuerySpace(Counter counter) const
{
    int64_t result = -1;
    // The mount object has to live until the counter has been read, so it stays a local of the
    // whole function. When the mount fails, the -1 set above is the answer.
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    if (!IsMounted(mount))
        return result;
    switch (counter)
    {
    case Counter::Free:
        GetPartitionFreeBytes(setup_.folder, result, setup_.mountInfoPath);
        break;
    case Counter::Total:
        GetPartitionTotalBytes(setup_.folder, result, setup_.mountInfoPath);
        break;
    case Counter::Used:
        GetPartitionUsedBytes(setup_.folder, result, setup_.mountInfoPath);
        break;
    }
    return result;
}

int64_t Partition::GetFreeSpace() const
{
    return QuerySpace(Counter::Free);
}

int64_t Partition::GetLogicalSize() const
{
    return QuerySpace(Counter::Total);
}

int64_t Partition::GetUsedSpace() const
{
    return QuerySpace(Counter::Used);
}

double Partition::GetFreePercentage() const
{
    const int64_t free = GetFreeSpace();
    const int64_t total = GetLogicalSize();
    // Catches the -1 of either query and also a total of 0, which would otherwise be a divisor.
    // With 25 free of 200 the result is 12.5.
    if (free < 0 || total <= 0)
        return 0.0;
    return static_cast<double>(free) * 100.0 / static_cast<double>(total);
}

int64_t Partition::GetFreePercentageInteger() const
{
    // The cast drops the fraction instead of rounding: 12.5 gives 12 and 99.9 gives 99. An
    // unavailable figure reads as 0, the same as a full partition.
    return static_cast<int64_t>(GetFreePercentage());
}

int64_t Partition::GetNumber64() const
{
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    return static_cast<int64_t>(mount.GetNumber64());
}

int32_t Partition::GetNumberA() const
{
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    return mount.GetNumberA();
}

int32_t Partition::GetNumberB() const
{
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    return mount.GetNumberB();
}

int32_t Partition::GetNumberC() const
{
    TestFolderMount mount(path_, setup_.folder, setup_.mountInfoPath, *setup_.operations);
    return mount.GetNumberC();
}

TextTable* Partition::GetInformationTable() const
{
    auto* table = new TextTable();
    const int64_t free = GetFreeSpace();
    const int64_t total = GetLogicalSize();
    // The first cell stays blank under "Index", as a partition does not know its place in a list.
    // For the running system's partition, "/dev/sda1" is shown as "/dev/sda1*".
    std::list<std::string> row{"", osPartition_ ? path_ + "*" : path_, SizeText(free) + " / " + SizeText(total),
                               fileSystem_};
    table->AddDataRow(row);
    table->AddHeaderRow(std::vector<std::string>{"Index", "Partition", "Free / Total", "Type"});
    return table;
}

std::string Partition::ToDelimitedText(const std::string& separator, bool includeHeaders) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table->ToDelimitedText(separator, includeHeaders);
}

std::string Partition::ToDelimitedText(const char* separator, bool includeHeaders) const
{
    // This overload keeps a string literal from choosing the bool one, since pointer to bool ranks
    // above a conversion to std::string. Null becomes a comma because std::string cannot be built
    // from a null pointer.
    return ToDelimitedText(std::string(separator != nullptr ? separator : ","), includeHeaders);
}

std::string Partition::ToDelimitedText(bool includeHeaders) const
{
    return ToDelimitedText(std::string(","), includeHeaders);
}

std::string Partition::ToDelimitedText() const
{
    return ToDelimitedText(std::string(","), true);
}

std::string Partition::ToText(bool indent, bool boxed) const
{
    // GetInformationTable hands over ownership, so the unique_ptr frees the table once the text is
    // made.
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table->ToText(indent, boxed);
}

bool Partition::WriteText(const std::string& path, bool indent, bool append, bool boxed) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table->WriteText(path, indent, append, boxed);
}

bool Partition::WriteDelimited(const std::string& path, const std::string& separator, bool append,
                               bool includeHeaders) const
{
    std::unique_ptr<TextTable> table(GetInformationTable());
    return table->WriteDelimited(path, separator, append, includeHeaders);
}

uint64_t Partition::MakeIdentifier(const std::string& serialNumber, const std::string& modelNumber,
                                   const std::string& path)
{
    const std::string text = serialNumber + modelNumber + path;
    uint64_t hash = 0;
    for (char c : text)
    {
        // Each character as a signed byte widened to 64 bits.
        const auto value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        // Unsigned arithmetic wraps, so long texts are well defined. For the text "a" (0x61) the
        // hash goes from 0 to 0x61 + 0x9E3779B9 = 0x9E377A1A; an empty text stays 0. The sign
        // extension above gives the same value whether plain char is signed or not, and changing
        // any step changes every identifier.
        hash ^= value + 0x9E3779B9u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

XmlMessaging::Object* Partition::ToXmlObject(const Device* drive) const
{
    auto* object = new XmlMessaging::Object();
    object->SetProperty("name", "Partition");
    object->SetProperty("direction", "io");
    object->Properties.push_back(NamedProperty("Path", path_));
    // The four figures cost five mounts, because the percentage queries free and total space
    // again. An unavailable byte count is written as "-1", but an unavailable percentage as "0".
    object->Properties.push_back(NamedProperty("LogicalSize", ToSignedDecimalString(GetLogicalSize())));
    object->Properties.push_back(NamedProperty("FreeSpace", ToSignedDecimalString(GetFreeSpace())));
    object->Properties.push_back(NamedProperty("UsedSpace", ToSignedDecimalString(GetUsedSpace())));
    object->Properties.push_back(NamedProperty("FreePercentage", ToSignedDecimalString(GetFreePercentageInteger())));
    object->Properties.push_back(NamedProperty("Type", fileSystem_));
    std::string serial;
    std::string model;
    // Without a drive both texts stay empty and the Id is the hash of the path alone, so it
    // normally differs from the Id of the same partition with its drive given.
    if (drive != nullptr)
    {
        serial = drive->GetStringAttribute(DevAttr::SerialNumber);
        model = drive->GetStringAttribute(DevAttr::ModelNumber);
    }
    object->Properties.push_back(NamedProperty("Id", ToDecimalString(MakeIdentifier(serial, model, path_))));
    return object;
}

} // namespace DeviceManagement
