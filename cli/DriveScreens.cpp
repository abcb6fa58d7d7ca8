/*
 * Builds the Drive List and Drive Information texts from the attributes that Device objects hold.
 * GetDriveInformation writes the heading, chooses the devices and joins one DriveBlock for each
 * drive. DriveBlock adds rows to a ScreenTable as the key list allows, renders it, and appends a
 * small table for each partition. Rows are collected first and rendered last because the character
 * standing in for "<" can be chosen only when every cell is known. The only state kept between
 * calls is installedReader, which the overload without a reader argument passes on, so it has to
 * be set before that overload can show a native maximum.
 */
#include "cli/DriveScreens.h"

#include <algorithm>
#include <limits>
#include <list>
#include <utility>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CPType.h"
#include "products/Products.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
// Null until SetNativeMaxReader is called. It is a plain pointer without a lock, so install it
// before other threads build screens.
DriveScreens::NativeMaxReader installedReader = nullptr;

const std::string NoDevicesText = "No supported devices found.";
const std::string BasicInformationNote = "\nUnable to communicate with the drive. Only basic information was queried.\n\n";
const std::string NativeMaxFailedText = "Failed to read native max.";
const std::string UnknownText = "Unknown";

// One table of a screen, collected as whole cells and rendered by TextTable. Cells are handed
// over whole, so a "~" or "," in a drive's text never splits one. TextTable reads "<c:...>" and
// "</c>" in a cell as colour markup; a drive's text is shown as it was reported, so every "<"
// travels through the renderer as a character that occurs nowhere else in the table and is put
// back afterwards. Control bytes never reach the screen: the renderer drops them.
class ScreenTable
{
public:
    void Add(const std::string& label, const std::string& value, bool header = false)
    {
        rows_.push_back({label, value, header});
    }

    std::string Render(bool indent, bool boxed) const
    {
        bool exact = true;
        // The choice covers the whole table, since one character must serve for every cell and for
        // the replacement after rendering. For a cell "a<b" and no "!" anywhere, the renderer sees
        // "a!b" and the text returned holds "a<b" again. One character replaces one, so lengths
        // and column widths stay as they were.
        const char stand = PickStandIn(exact);
        TextTable table;
        for (const Row& row : rows_)
        {
            const std::vector<std::string> cells = {Protect(row.label, stand), Protect(row.value, stand)};
            if (row.header)
            {
                table.AddHeaderRow(cells);
            }
            else
            {
                std::list<std::string> texts(cells.begin(), cells.end());
                table.AddDataRow(texts);
            }
        }
        std::string text = table.ToText(indent, boxed);
        // When the fallback "?" was used, replacing it back would also turn the genuine question
        // marks into "<", so the text is left as rendered.
        if (stand != '<' && exact)
            std::replace(text.begin(), text.end(), stand, '<');
        return text;
    }

private:
    struct Row
    {
        std::string label;
        std::string value;
        bool header;
    };

    // A printable character that no cell holds and the frame does not use; '<' itself only
    // when there is nothing to protect. With every candidate taken (a table whose texts hold
    // all printable characters), '?' stands for '<' and stays: the text is then not shown
    // exactly, but never read as markup.
    char PickStandIn(bool& exact) const
    {
        exact = true;
        bool anyOpen = false;
        bool used[128] = {};
        for (const Row& row : rows_)
        {
            for (const std::string* text : {&row.label, &row.value})
            {
                for (char c : *text)
                {
                    const auto byte = static_cast<unsigned char>(c);
                    // The unsigned byte keeps a negative char from indexing before the array.
                    // Bytes from 128 up need no mark, because the candidates below end at 126.
                    if (byte < 128)
                        used[byte] = true;
                    anyOpen = anyOpen || c == '<';
                }
            }
        }
        // Returning "<" itself tells Protect and Render that there is nothing to replace.
        if (!anyOpen)
            return '<';
        for (int c = 33; c < 127; ++c)
        {
            // "|" and "-" are ruled out even when no cell holds them: the frame draws with them,
            // and the replacement in Render would turn its borders into "<".
            if (!used[c] && c != '|' && c != '-' && c != '<')
                return static_cast<char>(c);
        }
        exact = false;
        return '?';
    }

    static std::string Protect(std::string text, char stand)
    {
        if (stand != '<')
            std::replace(text.begin(), text.end(), '<', stand);
        return text;
    }

    std::vector<Row> rows_;
};

bool HasKey(const AttributeCollection* keys, const Attribute& key)
{
    // A null list answers no to every key, so DriveBlock then shows the index row alone of the
    // drive's own rows and never calls the native maximum reader.
    return keys != nullptr && keys->Find(key) != nullptr;
}

std::string OnOff(bool on)
{
    return on ? "ON" : "OFF";
}

int64_t ReadInt64(const DeviceManagement::Device& device, const Attribute& key)
{
    // The signed result lets CapacityText's test for zero or less also catch a count with the top
    // bit set, which would otherwise read as an enormous size.
    return static_cast<int64_t>(device.GetInt64Attribute(key));
}

// A capacity the drive did not report, or reported as zero or less, is unknown, never a
// negative zero or a figure from the "missing" value.
std::string CapacityText(int64_t bytes)
{
    if (bytes <= 0)
        return UnknownText;
    // Gigabytes are decimal here: 480,000,000,000 bytes count as 480, where a division by 1024
    // three times would give about 447.
    return ToFixedString(0, 2, static_cast<double>(bytes) / 1000000000.0) + " GB";
}

// Free space may really be 0 (a full file system); a negative count means it could not be
// learnt, and a file system of size 0 has no size to show.
std::string PartitionSizeText(int64_t bytes, bool zeroIsUnknown)
{
    if (bytes < 0 || (zeroIsUnknown && bytes == 0))
        return UnknownText;
    return FormatSize(bytes, false, false);
}

std::string PhyConfigText(int32_t value)
{
    switch (value)
    {
    case 0:
        return "0 (Default Enterprise Settings)";
    case 1:
        return "1 (Client Settings)";
    case 2:
        return "2 (Alternate Enterprise Settings)";
    case 6:
        return "6 (Custom Settings)";
    default:
        // The empty text makes DriveBlock leave the row out, so a setting such as 3 is not shown
        // at all.
        return "";
    }
}

bool SscApplies(const std::string& product, const std::string& firmware)
{
    // The first three characters are compared as text, byte by byte: "QRX" passes and "QRV" does
    // not. Firmware that is empty or shorter, such as "QR", sorts before "QRW" and also fails;
    // substr(0, 3) accepts both. A drive that fails here can still qualify through its product
    // line below.
    if (product == PRODUCTS::Azdrel && firmware.substr(0, 3) >= "QRW")
        return true;
    return IsSATAProductLine(product);
}

void AddNativeMaxRows(ScreenTable& table, DeviceManagement::Device& device, uint64_t current,
                      DriveScreens::NativeMaxReader reader)
{
    // Starting at 0 means that a reader which returns true without setting the value still counts
    // as failed.
    uint64_t native = 0;
    if (reader != nullptr && reader(&device, native) && native != 0)
    {
        // A native maximum of 0 leaves the share undefined; it counts as not read.
        const double percent = static_cast<double>(current) / static_cast<double>(native) * 100.0;
        // A current maximum above the native one cannot be right: 300 against 200 gives 150
        // percent, and the failure row is shown instead of both figures.
        if (percent <= 100.0)
        {
            table.Add("Native MAX LBA:", "0x" + ToHexString(native, 8));
            table.Add("Current Percent:", ToFixedString(0, 2, percent));
            return;
        }
    }
    table.Add("Native MAX LBA:", NativeMaxFailedText);
}

std::string DriveBlock(DeviceManagement::Device& device, const AttributeCollection* keys,
                       DriveScreens::NativeMaxReader reader)
{
    ScreenTable table;
    // Read whether or not its own row is listed, because the native maximum rows need it for the
    // percentage.
    const uint64_t currentMax = device.GetInt64Attribute(DevAttr::MaximumLBA);

    std::string index = ToSignedDecimalString(device.GetInt32Attribute(DevAttr::Index));
    // The volume flag is tested first, so a device carrying both flags is labelled as a volume.
    if (device.GetBoolAttribute(DevAttr::RAID))
        index += " (RAID Volume)";
    else if (device.GetBoolAttribute(DevAttr::RAIDMember))
        index += " (RAID Member)";
    // This row depends on no key, so each drive block has at least its index.
    table.Add("Drive Index:", index, true);

    if (HasKey(keys, DevAttr::MarketingString))
        table.Add("Drive Series:", device.GetStringAttribute(DevAttr::MarketingString));
    if (HasKey(keys, DevAttr::ModelNumber))
        table.Add("Model Number:", device.GetStringAttribute(DevAttr::ModelNumber));
    if (HasKey(keys, DevAttr::SerialNumber))
        table.Add("Serial Number:", device.GetStringAttribute(DevAttr::SerialNumber));
    if (HasKey(keys, DevAttr::Firmware))
        table.Add("Firmware:", device.GetStringAttribute(DevAttr::Firmware));
    if (HasKey(keys, DevAttr::Bootloader))
    {
        const std::string bootloader = device.GetStringAttribute(DevAttr::Bootloader);
        // An empty bootloader text drops the row, whereas the model, serial and firmware rows
        // appear with an empty value as long as their keys are listed.
        if (!bootloader.empty())
            table.Add("Bootloader:", bootloader);
    }
    if (HasKey(keys, DevAttr::DevicePath))
        table.Add("Device Path:", device.GetStringAttribute(DevAttr::DevicePath));
    if (HasKey(keys, DevAttr::MaximumLBA))
        table.Add("Current MAX LBA:", "0x" + ToHexString(currentMax, 8));
    if (HasKey(keys, DevAttr::ErrorString))
    {
        const std::string error = device.GetStringAttribute(DevAttr::ErrorString);
        // An empty error string is what counts as healthy; any other text is shown as the status
        // itself.
        table.Add("Drive Status:", error.empty() ? "Healthy" : error);
    }
    // This is the step that may send commands to the drive, and it does so only when the key is
    // listed and a reader was given.
    if (HasKey(keys, DevAttr::NativeMaxLBA))
        AddNativeMaxRows(table, device, currentMax, reader);
    if (HasKey(keys, DevAttr::PhysicalSize))
        table.Add("Current Capacity:", CapacityText(ReadInt64(device, DevAttr::PhysicalSize)));

    const bool ataPath = device.GetCommandPathType() == DeviceManagement::CPType::ATA;
    // The settings below are shown only for a device reached through the ATA command path; for
    // others the rows are left out even when their keys are listed.
    if (ataPath)
    {
        const std::string product = device.GetStringAttribute(DevAttr::Product);
        const bool sataLine = IsSATAProductLine(product);
        if (HasKey(keys, DevAttr::SMARTEnabled))
            table.Add("SMART:", OnOff(device.GetBoolAttribute(DevAttr::SMARTEnabled)));
        if (HasKey(keys, DevAttr::DIPMEnabled))
            table.Add("DIPM:", OnOff(device.GetBoolAttribute(DevAttr::DIPMEnabled)));
        if (HasKey(keys, DevAttr::WriteCacheEnabled))
            table.Add("Write Cache:", OnOff(device.GetBoolAttribute(DevAttr::WriteCacheEnabled)));
        if (HasKey(keys, DevAttr::SSCEnabled) &&
            SscApplies(product, device.GetStringAttribute(DevAttr::Firmware)))
            table.Add("SSC:", OnOff(device.GetBoolAttribute(DevAttr::SSCEnabled)));
        // The speed row needs its key and either the LSI attribute or a SATA product line. An
        // empty speed then shows as "Unknown" instead of hiding the row.
        if (HasKey(keys, DevAttr::SataNegotiatedSpeed) && (device.GetBoolAttribute(DevAttr::LSI) || sataLine))
        {
            const std::string speed = device.GetStringAttribute(DevAttr::SataNegotiatedSpeed);
            table.Add("Negotiated SATA Speed:", speed.empty() ? UnknownText : speed);
        }
        if (HasKey(keys, DevAttr::PhyConfig) && sataLine)
        {
            const std::string phy = PhyConfigText(device.GetInt32Attribute(DevAttr::PhyConfig));
            if (!phy.empty())
                table.Add("PHY Config:", phy);
        }
    }

    std::string text = table.Render(false, true);
    // The cast gives null both for a device without a parent and for a parent that is not an
    // Adapter; either way the drive does not count as NVMe.
    const auto* parent = dynamic_cast<const DeviceManagement::Adapter*>(device.GetParent());
    if (ataPath || (parent != nullptr && parent->GetType() == "nvme"))
        text += "\n\n";
    else
        text += "\n" + BasicInformationNote;

    for (const DeviceManagement::Partition* partition : device.GetPartitions())
    {
        if (partition == nullptr)
            continue;
        ScreenTable partitionTable;
        partitionTable.Add("Partition", "", true);
        partitionTable.Add("Path:", partition->GetPath());
        partitionTable.Add("Operating System:", partition->IsOSPartition() ? "YES" : "NO");
        // The two sizes treat zero differently: with 0 bytes free on a partition of size 0, the
        // left side is a formatted zero and the right side "Unknown".
        partitionTable.Add("Free Space:", PartitionSizeText(partition->GetFreeSpace(), false) + " / " +
                                              PartitionSizeText(partition->GetLogicalSize(), true));
        partitionTable.Add("Type:", partition->GetFileSystem());
        text += partitionTable.Render(true, false) + "\n\n";
    }
    return text;
}
} // namespace

void DriveScreens::SetNativeMaxReader(NativeMaxReader reader)
{
    installedReader = reader;
}

DriveScreens::NativeMaxReader DriveScreens::GetNativeMaxReader()
{
    return installedReader;
}

std::string DriveScreens::GetDriveInformation(bool driveSelected, const AttributeCollection* keys,
                                              const std::vector<DeviceManagement::Device*>& devices)
{
    return GetDriveInformation(driveSelected, keys, devices, installedReader);
}

std::string DriveScreens::GetDriveInformation(bool driveSelected, const AttributeCollection* keys,
                                              const std::vector<DeviceManagement::Device*>& devices,
                                              NativeMaxReader reader)
{
    std::string text = driveSelected ? "Drive Information\n\n" : "Drive List\n\n";
    // Besides giving the message, this return ensures that devices[0] exists when a selected drive
    // is shown below.
    if (devices.empty())
        return text + NoDevicesText;

    // A selected drive means the first entry only. If that entry is null or not a drive, the loop
    // does not move on to the next one, and the result is the heading alone, without the "no
    // devices" text.
    const size_t shown = driveSelected ? 1 : devices.size();
    for (size_t i = 0; i < shown; ++i)
    {
        DeviceManagement::Device* device = devices[i];
        // The list may hold null entries and devices of other kinds; they are passed over without
        // a trace on the screen.
        if (device == nullptr || device->GetDeviceKind() != DeviceManagement::DeviceKind::Drive)
            continue;
        text += DriveBlock(*device, keys, reader);
    }
    return text;
}
