/*
 * Keeps the filtered, numbered view of a scan and answers questions about it. SetDevices must run
 * first: it drops the devices that fail the options' filter and writes the Index attribute that
 * the index lookups, and requests naming a drive by index, compare against later. The lookups walk
 * the same borrowed pointer list from the front, so scan order settles ties unless a method says
 * otherwise. The table methods build a fresh table per call and delete it after rendering, while
 * SelectDevices hands out clones instead of the borrowed pointers.
 */
#include "devicemanagement/DeviceCollection.h"

#include <limits>
#include <list>

#include <boost/property_tree/ptree.hpp>

#include "core/Status.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "core/XmlMessage.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DeviceSelection.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"

namespace DeviceManagement
{

namespace
{

// Scan results carrying one of these failed to reach a driver; they are listed whatever the
// product filter says, so the user sees why.
bool HasDriverCommunicationError(const Device& device)
{
    const int32_t error = device.GetInt32Attribute(DevAttr::DriverCommunicationError);
    return error == 287 || error == 288 || error == 289;
}

// The path is compared exactly, letter case included, and null partition entries are skipped.
bool HasPartition(const Device& device, const std::string& path)
{
    for (const Partition* partition : device.GetPartitions())
    {
        if (partition != nullptr && partition->GetPath() == path)
            return true;
    }
    return false;
}

// Copies one row cell by cell, keeping its kind: a cell holding a separator stays one cell.
void CopyRow(TextTable& table, const TextRow& row)
{
    std::list<std::string> texts;
    for (auto cell = row.CellsBegin(); cell != row.CellsEnd(); ++cell)
        texts.push_back((*cell)->GetText());
    table.AddRowCells(texts, row.IsHeader(), row.IsSubheading());
}

// Reads plain decimal digits into 64 unsigned bits; a sign, a blank or an empty text is refused.
// On overflow `value` is left holding the digits read so far, so callers may use it only after a
// true result.
bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    if (text.empty() || !IsDigits(text))
        return false;
    value = 0;
    for (char c : text)
    {
        const auto digit = static_cast<uint64_t>(c - '0');
        // The limit is rearranged so that the test itself cannot wrap. After 1844674407370955161,
        // a final digit 5 still passes and gives the largest 64-bit value, while a 6 lowers the
        // quotient to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// Changes the letters a to z alone and ignores the locale, so bytes of non-ASCII characters come
// through as they were.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace

DeviceCollection::DeviceCollection(const DeviceOptions& options) : options_(options.Clone())
{
}

DeviceCollection::~DeviceCollection()
{
    delete options_;
}

void DeviceCollection::SetOptions(const DeviceOptions& options)
{
    // The copy is made before the old options go, so passing this collection's own GetOptions()
    // works. The device list is not filtered again here; new options take effect with the next
    // SetDevices.
    DeviceOptions* copy = options.Clone();
    delete options_;
    options_ = copy;
}

// ---- Contents ----

bool DeviceCollection::Passes(const Device& device, const DeviceOptions& options) const
{
    // An include list takes precedence: the exclude list is consulted only when no product is
    // included. Included names must equal the product exactly, whereas an excluded text need only
    // occur somewhere in it, in either letter case.
    bool passes = true;
    const std::string product = device.GetStringAttribute(DevAttr::Product);
    if (!options.IncludedProducts.empty())
    {
        passes = HasDriverCommunicationError(device);
        for (const std::string& included : options.IncludedProducts)
        {
            if (product == included)
                passes = true;
        }
    }
    else if (!options.ExcludedProducts.empty())
    {
        for (const std::string& excluded : options.ExcludedProducts)
        {
            if (ContainsNoCase(product, excluded))
                passes = false;
        }
    }
    // This test comes last and applies to both kinds of list, so it can also drop a device that
    // was let in because of its driver communication error.
    if (passes && options.MakerDrivesOnly)
        passes = device.GetBoolAttribute(DevAttr::Vexel);
    return passes;
}

void DeviceCollection::SetDevices(const std::vector<Device*>& devices)
{
    devices_.clear();
    const DeviceOptions options(*options_);
    const std::vector<Device*> list(devices);
    for (Device* device : list)
    {
        if (device != nullptr && Passes(*device, options))
            devices_.push_back(device);
    }
    // Numbering waits until the filter is done, which leaves no gaps: if the second of three
    // scanned devices is dropped, the third gets Index 1. The position is capped before the cast
    // so that it fits the 32-bit attribute.
    for (size_t i = 0; i < devices_.size(); ++i)
    {
        const auto index = static_cast<int32_t>(std::min<size_t>(i, std::numeric_limits<int32_t>::max()));
        devices_[i]->GetAttributes()->Add(new Attribute(DevAttr::Index, index));
    }
}

void DeviceCollection::GetDevices(std::vector<Device*>& out) const
{
    out.insert(out.end(), devices_.begin(), devices_.end());
}

// ---- Lookups ----

Device* DeviceCollection::FindByIndex(int32_t index) const
{
    // Searching by attribute rather than by subscript means a negative or too large number simply
    // finds nothing.
    for (Device* device : devices_)
    {
        if (device->GetInt32Attribute(DevAttr::Index) == index)
            return device;
    }
    return nullptr;
}

// `index` is written only on success. A lone sign is refused, and so are blanks anywhere in the
// text.
bool DeviceCollection::ParseIndex(const std::string& text, int32_t& index)
{
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
    {
        negative = text[position] == '-';
        ++position;
    }
    if (position >= text.size())
        return false;
    int64_t value = 0;
    for (; position < text.size(); ++position)
    {
        const char c = text[position];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit sum far from overflow, however long the text
        // is. The bound is one above the 32-bit maximum because the sign is applied later:
        // "-2147483648" must get through here, while "2147483648" is stopped by the range test
        // below.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    index = static_cast<int32_t>(value);
    return true;
}

Device* DeviceCollection::FindByIndexText(const std::string& text) const
{
    int32_t index = 0;
    return ParseIndex(text, index) ? FindByIndex(index) : nullptr;
}

Device* DeviceCollection::FindByPartition(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    Device* match = nullptr;
    // The search goes on after a first match, since only a full pass can show that the path is
    // unique.
    for (Device* device : devices_)
    {
        if (!HasPartition(*device, path))
            continue;
        // Two devices reporting the same partition: neither is a safe choice.
        if (match != nullptr)
            return nullptr;
        match = device;
    }
    return match;
}

Device* DeviceCollection::FindByTextNoCase(const Attribute& key, const std::string& text) const
{
    if (text.empty())
        return nullptr;
    for (Device* device : devices_)
    {
        if (EqualsNoCase(device->GetStringAttribute(key), text))
            return device;
    }
    return nullptr;
}

Device* DeviceCollection::FindBySerialNumber(const std::string& serial) const
{
    return FindByTextNoCase(DevAttr::SerialNumber, serial);
}

Device* DeviceCollection::FindByDevicePath(const std::string& path) const
{
    return FindByTextNoCase(DevAttr::DevicePath, path);
}

// Brings a device-interface path into the form FindByPnpString compares with. For example,
// "\\?\scsi#disk#4&1#{guid}" becomes "SCSI\DISK\4&1". Text without the "\\?\" prefix keeps its "#"
// and "{" characters and is only put in upper case. When `usable` comes back false, the result is
// empty.
std::string DeviceCollection::NormalisePnpString(const std::string& text, bool& usable)
{
    std::string copy = text;
    bool prefixSeen = false;
    if (ContainsNoCase(copy, "\\\\?\\"))
    {
        copy = ReplaceAll(copy, "#", "\\");
        prefixSeen = true;
    }
    // Four is the length of the prefix, so a longer text leaves at least one character once the
    // prefix is cut off.
    usable = copy.size() > 4;
    if (!usable)
        return "";
    if (prefixSeen)
    {
        copy = copy.substr(4);
        const size_t brace = copy.find('{');
        // The cut also removes the separator in front of the brace. With the brace at position 0
        // there is none, and subtracting 1 would wrap, so the text then stays whole. A brace at
        // position 1 leaves an empty text, which the last check turns into unusable.
        if (brace != std::string::npos && brace > 0)
            copy = copy.substr(0, brace - 1);
    }
    copy = UpperAscii(copy);
    // Nothing left to compare would match every drive without the attribute.
    usable = !copy.empty();
    return copy;
}

Device* DeviceCollection::FindByPnpString(const std::string& text) const
{
    bool usable = false;
    const std::string normalised = NormalisePnpString(text, usable);
    if (!usable)
        return nullptr;
    // Only the typed text was normalised; the attribute is compared as stored, so a PNPString
    // holding lower-case letters would not match.
    for (Device* device : devices_)
    {
        if (device->GetDeviceKind() == DeviceKind::Drive &&
            device->GetStringAttribute(DevAttr::PNPString) == normalised)
            return device;
    }
    return nullptr;
}

Device* DeviceCollection::FindByCsmiAddress(int32_t, int32_t) const
{
    return nullptr;
}

// Index numbers run across all device kinds, so a number held by another kind of device gives null
// here although FindByIndex returns that device.
Device* DeviceCollection::FindDriveByIndex(int32_t index) const
{
    for (Device* device : devices_)
    {
        if (device->GetDeviceKind() == DeviceKind::Drive && device->GetInt32Attribute(DevAttr::Index) == index)
            return device;
    }
    return nullptr;
}

bool DeviceCollection::HasDriveWithIndex(int32_t index) const
{
    return FindDriveByIndex(index) != nullptr;
}

Device* DeviceCollection::FindBySerialAndPartition(const std::string& partition, const std::string& serial) const
{
    for (Device* device : devices_)
    {
        if (EqualsNoCase(device->GetStringAttribute(DevAttr::SerialNumber), serial))
            return HasPartition(*device, partition) ? device : nullptr;
    }
    return nullptr;
}

int32_t DeviceCollection::NotFoundStatus(DriveSelector selector)
{
    switch (selector)
    {
    case DriveSelector::Index:
        return Status::DriveIndexNotFound;
    case DriveSelector::Serial:
        return Status::DriveSerialNotFound;
    case DriveSelector::Path:
        return Status::DrivePathNotFound;
    case DriveSelector::Partition:
        return Status::DriveLetterNotFound;
    case DriveSelector::PnpString:
        return Status::DeviceIdNotFound;
    }
    // Reached for a value outside the enumeration, which Lookup's default case also passes on,
    // with a null device.
    return Status::DriveIndexNotFound;
}

// `device` is overwritten in every case, so a failed lookup never leaves the caller's old pointer
// in place. The status does not tell why nothing was found: index "1x" and a well-formed index
// that no device has both give DriveIndexNotFound, and a partition path shared by two devices
// gives DriveLetterNotFound.
int32_t DeviceCollection::Lookup(DriveSelector selector, const std::string& value, Device*& device) const
{
    switch (selector)
    {
    case DriveSelector::Index:
        device = FindByIndexText(value);
        break;
    case DriveSelector::Serial:
        device = FindBySerialNumber(value);
        break;
    case DriveSelector::Path:
        device = FindByDevicePath(value);
        break;
    case DriveSelector::Partition:
        device = FindByPartition(value);
        break;
    case DriveSelector::PnpString:
        device = FindByPnpString(value);
        break;
    default:
        device = nullptr;
        break;
    }
    return device != nullptr ? Status::Success : NotFoundStatus(selector);
}

// ---- Device table and drive list ----

TextTable* DeviceCollection::BuildDeviceTable() const
{
    auto* table = new TextTable();
    const bool partitions = options_->ScanPartitions;
    for (size_t i = 0; i < devices_.size(); ++i)
    {
        TextTable* own = devices_[i]->GetInformationTable();
        if (own != nullptr)
        {
            // The rows are copied because the device's own table is deleted right after the loop.
            for (const TextRow* row : own->GetDataRows())
                CopyRow(*table, *row);
            delete own;
        }
        // Blank rows go between devices and not after the last: three devices get two pairs. A
        // device without a table still gets its pair.
        if (partitions && i + 1 < devices_.size())
        {
            table->AddRow("");
            table->AddRow("");
        }
    }
    if (partitions)
        table->AddHeaderRow(std::vector<std::string>{"Index", "", "", ""});
    else
        table->AddHeaderRow(std::vector<std::string>{"Index", "Model", "Serial", "Firmware", "Device Path"});
    return table;
}

// The table is built from the devices' present state on each call, so two exports may differ if
// attributes changed in between. Both WriteDeviceTable overloads end here with headers switched
// on.
bool DeviceCollection::WriteDelimited(const std::string& path, const std::string& separator, bool append,
                                      bool includeHeaders) const
{
    TextTable* table = BuildDeviceTable();
    const bool written = table->WriteDelimited(path, separator, append, includeHeaders);
    delete table;
    return written;
}

bool DeviceCollection::WriteDeviceTable(const std::string& path, const std::string& separator, bool append) const
{
    return WriteDelimited(path, separator, append, true);
}

bool DeviceCollection::WriteDeviceTable(const std::string& path, const std::string& separator) const
{
    return WriteDeviceTable(path, separator, false);
}

std::string DeviceCollection::ToDelimitedText(const std::string& separator, bool includeHeaders) const
{
    TextTable* table = BuildDeviceTable();
    const std::string text = table->ToDelimitedText(separator, includeHeaders);
    delete table;
    return text;
}

std::string DeviceCollection::ToDelimitedText(const std::string& separator) const
{
    return ToDelimitedText(separator, true);
}

// A bare string literal as the sole argument selects this overload, because C++ prefers
// pointer-to-bool over a conversion to std::string. To choose a separator, pass a std::string or
// give both arguments.
std::string DeviceCollection::ToDelimitedText(bool includeHeaders) const
{
    return ToDelimitedText(",", includeHeaders);
}

std::string DeviceCollection::ToDelimitedText() const
{
    return ToDelimitedText(",", true);
}

// The shorter overloads end here; their defaults are a boxed table without indentation.
std::string DeviceCollection::ToText(bool indent, bool boxed) const
{
    TextTable* table = BuildDeviceTable();
    const std::string text = table->ToText(indent, boxed);
    delete table;
    return text;
}

std::string DeviceCollection::ToText(bool indent) const
{
    return ToText(indent, true);
}

std::string DeviceCollection::ToText() const
{
    return ToText(false, true);
}

bool DeviceCollection::WriteText(const std::string& path, bool indent, bool append, bool boxed) const
{
    TextTable* table = BuildDeviceTable();
    const bool written = table->WriteText(path, indent, append, boxed);
    delete table;
    return written;
}

bool DeviceCollection::WriteText(const std::string& path, bool indent, bool append) const
{
    return WriteText(path, indent, append, true);
}

bool DeviceCollection::WriteText(const std::string& path, bool indent) const
{
    return WriteText(path, indent, false, true);
}

// ---- Export and selection ----

void DeviceCollection::WriteTo(boost::property_tree::ptree& tree) const
{
    // add_child appends, so a second call on the same tree adds another "drives" node. The node is
    // present, though empty, when no device qualifies.
    boost::property_tree::ptree& node = tree.add_child("drives", boost::property_tree::ptree());
    for (const Device* device : devices_)
    {
        const int32_t kind = device->GetDeviceKind();
        if (kind == DeviceKind::Drive || kind == DeviceKind::Tarn)
            device->WriteTo(node);
    }
}

// A null request counts as one without subjects and so selects every device. Clones are appended
// without a check for duplicates: two subjects naming the same drive add it twice.
void DeviceCollection::SelectDevices(DeviceSelection& selection, const XmlMessaging::Message* request) const
{
    bool deviceSubjectSeen = false;
    const std::vector<XmlMessaging::Subject*> none;
    const std::vector<XmlMessaging::Subject*>& subjects = request != nullptr ? request->Subjects : none;
    for (const XmlMessaging::Subject* subject : subjects)
    {
        if (subject == nullptr)
            continue;
        const std::string cimClass = subject->GetProperty("cimClass");
        if (cimClass == "VexelSSD" || cimClass == "Device")
        {
            // Set before the key is examined, so a device subject that is malformed or matches
            // nothing still prevents the select-all at the end.
            deviceSubjectSeen = true;
            const XmlMessaging::Property* key = nullptr;
            // The first usable key property wins. An Index key with an unusable value is passed
            // over, not fatal: if a SerialNumber key follows it, that one is used.
            for (const XmlMessaging::Property* property : subject->Properties)
            {
                if (property == nullptr || property->GetProperty("key") != "True")
                    continue;
                const std::string name = property->GetProperty("name");
                // An index must be a number; an empty one would read as 0 and pick the first
                // drive.
                if (name != "Index" || (!property->Value.empty() && IsDigits(property->Value)))
                {
                    key = property;
                    break;
                }
            }
            if (key == nullptr)
                continue;
            const std::string keyName = key->GetProperty("name");
            for (Device* device : devices_)
            {
                if (device->GetDeviceKind() != DeviceKind::Drive)
                    continue;
                // "VexelSSD" narrows the search to drives with the Vexel attribute; "Device"
                // accepts any drive.
                if (cimClass == "VexelSSD" && !device->GetBoolAttribute(DevAttr::Vexel))
                    continue;
                // A key named neither SerialNumber nor Index leaves this false for every drive.
                // Serial numbers are compared with letter case here, unlike in FindBySerialNumber.
                bool matches = false;
                if (keyName == "SerialNumber")
                    matches = device->GetStringAttribute(DevAttr::SerialNumber) == key->Value;
                else if (keyName == "Index")
                    matches = device->GetInt32Attribute(DevAttr::Index) == ToInteger(key->Value);
                // TestDevice runs only on drives that match. The loop then continues, so drives
                // sharing a serial number are all selected.
                if (matches && device->TestDevice())
                    selection.devices.push_back(device->Clone());
            }
        }
        else if (subject->GetProperty("name") == "Partition")
        {
            // The first Id property decides; if its value does not parse, the subject is skipped
            // without trying another.
            const XmlMessaging::Property* id = nullptr;
            for (const XmlMessaging::Property* property : subject->Properties)
            {
                if (property != nullptr && property->GetProperty("name") == "Id")
                {
                    id = property;
                    break;
                }
            }
            if (id == nullptr)
                continue;
            // Identifiers use all 64 bits: read them unsigned, as the partition writes them.
            uint64_t wanted = 0;
            if (!ParseUnsigned(id->Value, wanted))
                continue;
            for (const Device* device : devices_)
            {
                if (device->GetDeviceKind() != DeviceKind::Drive)
                    continue;
                const std::string serial = device->GetStringAttribute(DevAttr::SerialNumber);
                const std::string model = device->GetStringAttribute(DevAttr::ModelNumber);
                for (const Partition* partition : device->GetPartitions())
                {
                    // The identifier is recomputed from serial number, model and path for each
                    // partition, so a change in any of the three makes an identifier obtained
                    // earlier stop matching.
                    if (partition != nullptr &&
                        Partition::MakeIdentifier(serial, model, partition->GetPath()) == wanted)
                    {
                        selection.partitions.push_back(partition->Clone());
                        // Ends the search on this drive only; the remaining drives are still
                        // examined, so one subject can add a partition from each.
                        break;
                    }
                }
            }
        }
    }
    // A request with partition subjects alone also arrives here and gets every device besides its
    // partitions. This path neither calls TestDevice nor looks at the device kind.
    if (!deviceSubjectSeen)
    {
        for (const Device* device : devices_)
            selection.devices.push_back(device->Clone());
    }
}

} // namespace DeviceManagement
