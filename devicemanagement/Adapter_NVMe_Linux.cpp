/*
 * Finds NVMe controllers among the device nodes and gathers the namespace drives that belong to
 * them. FindAdapters sorts the nodes with SplitHandles, builds an adapter for each passthrough
 * candidate and keeps those whose constructor ended up with a command path. ScanDrives later takes
 * matching drives out of the generic adapter, or adds a placeholder when none result. The "NVME"
 * command set filed by the constructor is the shared piece: GiveCommandSet clones it for the
 * drives and FindFirstActiveNamespace sends Identify through it, so without it the first does
 * nothing and the second answers 1.
 */
#include "devicemanagement/Adapter_NVMe_Linux.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/CommandSet_NVME.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "Adapter_NVMe_Linux";

// Identify CNS 02h: the active namespace ids above the one given, 1024 of them at most.
constexpr uint8_t ActiveNamespaceList = 0x02;
constexpr uint32_t IdentifyBytes = 4096;

// What a command set cloned onto the device needs of it, from its public parts.
CommandSetBinding BindingOf(Device& device)
{
    CommandSetBinding binding;
    binding.attributes = device.GetAttributes();
    binding.path = device.GetCommandPath();
    // The parent is read at the moment of the call, so a device has to be given its parent before
    // its binding is made.
    Device* parent = device.GetParent();
    binding.hasParent = parent != nullptr;
    if (parent != nullptr)
    {
        // A parent that is not an adapter still supplies its command path, but parentType keeps
        // its default.
        if (const auto* adapter = dynamic_cast<const Adapter*>(parent))
            binding.parentType = adapter->GetType();
        binding.parentPath = parent->GetCommandPath();
    }
    return binding;
}

} // namespace

Adapter_NVMe_Linux::Adapter_NVMe_Linux(int32_t controllerIndex, const std::string& controllerPath)
    : Adapter_NVMe(controllerIndex, controllerPath)
{
    Logger::Log(kFile, __LINE__, "Adapter_NVMe_Linux", LogInfo,
                "Opening SCSI path / passthrough for this NVMe Linux adapter at path " + controllerPath);
    // Until the test has passed, the path is held only by this local pointer; the failing branch
    // therefore has to delete it itself.
    auto* path = new CommandPath_NVME(controllerPath);
    GetAttributes()->Add(new Attribute(DevAttr::DevicePath, controllerPath));
    if (path->TestDevice())
    {
        Logger::Log(kFile, __LINE__, "Adapter_NVMe_Linux", LogInfo,
                    "AdapterNVMeLinux has command path to nvme passthough open. Good to go.");
        SetCommandPath(path);
        AddCommandSet(new CommandSet_NVME(GetAttributes(), path));
    }
    else
    {
        Logger::Log(kFile, __LINE__, "Adapter_NVMe_Linux", LogError,
                    "In AdapterNVMeLinux constructor, tried to TestDevice() on CommandPath_NVMe, but failed");
        // The null path is the only sign of failure a caller gets, and FindAdapters relies on it
        // to drop the adapter.
        SetCommandPath(nullptr);
        delete path;
    }
}

Adapter_NVMe_Linux::~Adapter_NVMe_Linux() = default;

Adapter_NVMe_Linux* Adapter_NVMe_Linux::Clone() const
{
    // The constructor opens and tests the node again, so the clone can lack a command path if the
    // controller has stopped answering.
    auto* clone = new Adapter_NVMe_Linux(GetControllerIndex(), controllerPath_);
    for (const Device* device : drives_)
        clone->drives_.push_back(device->Clone());
    for (const Device* device : volumes_)
        clone->volumes_.push_back(device->Clone());
    return clone;
}

int32_t Adapter_NVMe_Linux::ResetAdapter()
{
    return Status::Success;
}

// ---- Discovery ----

void Adapter_NVMe_Linux::SplitHandles(const std::vector<std::string>& handles, std::vector<std::string>& namespaces,
                                      std::vector<std::string>& passthrough)
{
    namespaces.clear();
    passthrough.clear();
    for (const std::string& handle : handles)
    {
        // "/dev/" takes positions 0 to 4, so "nvme" has to start at 5. An entry that has it
        // elsewhere is skipped here and ends up among the passthrough candidates.
        if (handle.find("nvme") != 5)
            continue;
        // In /dev/nvme0 the last "n" is the one at 5, which belongs to "nvme" itself. The
        // controller digit sits at 9, so a namespace "n" can come at 10 at the earliest:
        // /dev/nvme0n1 has it at 10, /dev/nvme10n1 at 11.
        const size_t lastN = handle.rfind('n');
        if ((lastN != std::string::npos && lastN >= 10) || ContainsNoCase(handle, "p"))
            namespaces.push_back(handle);
    }
    for (const std::string& handle : handles)
    {
        // Whatever was not filed as a namespace goes here in listing order, which later decides
        // the controller indexes.
        if (std::find(namespaces.begin(), namespaces.end(), handle) == namespaces.end())
            passthrough.push_back(handle);
    }
}

void Adapter_NVMe_Linux::FindAdapters(std::vector<Adapter*>& adapters)
{
    FindAdapters(adapters, DiscoveryFileSystem());
}

void Adapter_NVMe_Linux::FindAdapters(std::vector<Adapter*>& adapters, const DiscoveryFileSystem& fileSystem)
{
    Logger::Log(kFile, __LINE__, "FindAdapters", LogDebug, "Scanning NVME Adapters");
    const std::vector<std::string> lines = fileSystem.ListDeviceNodes("n");
    if (lines.empty())
        return;

    std::vector<std::string> handles;
    for (const std::string& line : lines)
    {
        Logger::Log(kFile, __LINE__, "FindAdapters", LogDebug, "UniqueDrive string " + line);
        if (line.find("nvme") != std::string::npos)
        {
            Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "NVME HANDLE = " + line);
            handles.push_back(line);
        }
    }
    if (handles.empty())
    {
        Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "No NVME adapters/drives found");
        return;
    }

    std::vector<std::string> namespaces;
    std::vector<std::string> passthrough;
    SplitHandles(handles, namespaces, passthrough);
    for (size_t i = 0; i < handles.size(); ++i)
        Logger::Log(kFile, __LINE__, "FindAdapters", LogDebug, "Drive " + ToDecimalString(i) + " = " + handles[i]);
    for (size_t i = 0; i < namespaces.size(); ++i)
        Logger::Log(kFile, __LINE__, "FindAdapters", LogDebug,
                    "Namespace " + ToDecimalString(i) + " = " + namespaces[i]);

    for (size_t i = 0; i < passthrough.size(); ++i)
    {
        const std::string& path = passthrough[i];
        Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "Passthrough " + ToDecimalString(i) + " = " + path);
        // The index is the position among the candidates, not the number in the node name. With
        // nvme0, nvme1, nvme10 and nvme2 in that order, /dev/nvme2 gets index 3. A position that
        // does not fit the signed type becomes -1.
        const int32_t index =
            i <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(i) : -1;
        auto* adapter = new Adapter_NVMe_Linux(index, path);
        if (adapter->GetCommandPath() != nullptr)
        {
            adapters.push_back(adapter);
            Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "    This path appeared to pass NVMe testing");
        }
        else
        {
            Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo,
                        "    This path did not pass NVMe... should not be added.");
            // A rejected adapter was never put in the caller's list, so nobody else would free it.
            delete adapter;
        }
    }
}

// ---- Namespaces ----

bool Adapter_NVMe_Linux::PathBelongsToController(const std::string& drivePath, const std::string& controllerPath)
{
    // An empty controller path would be found in every string, so it is refused first.
    if (controllerPath.empty() || drivePath.find(controllerPath) == std::string::npos)
        return false;
    // The length test keeps the index inside the string and also turns down the controller node
    // itself. For /dev/nvme1, ten characters long, position 10 of /dev/nvme1n1 is "n" and matches,
    // while in /dev/nvme10n1 it is "0" and does not.
    return drivePath.size() > controllerPath.size() && drivePath[controllerPath.size()] == 'n';
}

bool Adapter_NVMe_Linux::AttachNamespacePath(Drive& drive)
{
    const std::string node = drive.GetStringAttribute(DevAttr::DevicePath);
    if (node.empty())
        return false;
    auto* path = new CommandPath_NVME(node);
    if (!path->TestDevice())
    {
        // The drive has not been touched yet, so dropping the path here leaves it as it was.
        delete path;
        return false;
    }
    drive.SetCommandPath(path);
    drive.AddCommandSet(CommandSet::Create(drive.GetAttributes(), path));
    return true;
}

void Adapter_NVMe_Linux::GiveCommandSet(Device& drive) const
{
    const CommandSet* set = GetCommandSet(CSType::NVME);
    if (set != nullptr)
        drive.AddCommandSet(set->Clone(BindingOf(drive)));
}

uint32_t Adapter_NVMe_Linux::FindFirstActiveNamespace()
{
    auto* set = dynamic_cast<CommandSet_NVME*>(GetCommandSet(CSType::NVME));
    if (set == nullptr)
        return 1;
    std::vector<uint8_t> list(IdentifyBytes, 0);
    // Starting from id 0 makes the list begin with the lowest active namespace, so its first entry
    // is enough. A failed command falls back to namespace 1.
    if (set->nvmeIdentify(ActiveNamespaceList, 0, 0, nullptr, DataBuffer(list)) != 0)
        return 1;
    // Entries are little-endian 32-bit values: bytes 03 00 00 00 mean namespace 3. Values above
    // the signed 32-bit maximum are refused below as well, because the placeholder stores the id
    // less one as a signed attribute.
    const uint32_t first = ReadUInt32LE(list.data(), 0);
    // 0 ends the list; FFFFFFFFh is the broadcast value, never a namespace.
    if (first == 0 || first == 0xFFFFFFFFu || first > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return 1;
    return first;
}

void Adapter_NVMe_Linux::ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager*)
{
    Logger::Log(kFile, __LINE__, "ScanDrives", LogInfo,
                "Matching block/namespace handles to this NVMe adapter " + controllerPath_);

    // Stays empty when there is no generic adapter or no drive of it matches.
    std::vector<Device*> found;
    if (genericAdapter != nullptr)
    {
        // A copy of the generic adapter's own drives: a claimed drive is deleted from it below,
        // and with it any member devices it held, so those are never visited.
        const std::vector<Device*> candidates = genericAdapter->GetDriveList();
        for (Device* device : candidates)
        {
            if (device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
                continue;
            const std::string path = device->GetStringAttribute(DevAttr::DevicePath);
            Logger::Log(kFile, __LINE__, "ScanDrives", LogDebug, "Checking device: " + path);
            if (!PathBelongsToController(path, controllerPath_))
            {
                Logger::Log(kFile, __LINE__, "ScanDrives", LogDebug,
                            "Drive " + path + " does not match adapter " + controllerPath_);
                continue;
            }
            Logger::Log(kFile, __LINE__, "ScanDrives", LogInfo,
                        "Drive " + path + " matches to adapter " + controllerPath_);
            // The parent has to be set before GiveCommandSet, because the binding takes the
            // parent's type and command path; otherwise the set would be bound to the former
            // parent.
            device->SetParent(this);
            GiveCommandSet(*device);
            // The clone is taken once parent and command set are in place, and before
            // RemoveDevice, after which the original pointer must not be used.
            found.push_back(device->Clone());
            genericAdapter->RemoveDevice(device);
        }
    }

    AddDrives(found, drives_, options);
    if (drives_.empty())
    {
        Logger::Log(kFile, __LINE__, "ScanDrives", LogInfo, "This adapter has no drives. Assuming logical disable.");
        AddPlaceholderDrive(options);
    }
}

void Adapter_NVMe_Linux::AddPlaceholderDrive(const DeviceOptions& options)
{
    auto* drive = new Drive(options);
    drive->GetAttributes()->Add(new Attribute(DevAttr::PNPString, true));
    drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, controllerPath_));
    // The controller node answers no namespace-id query, so identification falls back to
    // Lun + 1: make that a namespace the controller has, never the controller's number + 1.
    const uint32_t nsid = FindFirstActiveNamespace();
    // FindFirstActiveNamespace returns at least 1 and at most the signed maximum, so the
    // subtraction cannot wrap and the cast keeps the value. A first namespace of 3 gives Lun 2,
    // which the fallback turns back into 3.
    drive->GetAttributes()->Add(new Attribute(DevAttr::Lun, static_cast<int32_t>(nsid - 1)));
    // The placeholder gets a path object of its own on the controller node instead of sharing the
    // adapter's. Path and parent both come before GiveCommandSet, since the binding records them.
    drive->SetCommandPath(new CommandPath_NVME(controllerPath_));
    drive->SetParent(this);
    GiveCommandSet(*drive);
    drives_.push_back(drive);
}

} // namespace DeviceManagement
