/*
 * Updates a drive's firmware from embedded functions, a user's file or firmware modules. The
 * constructors fix the source and call Initialize, which fetches the mapping, turns its verdict
 * into a status and creates the download object that fits the drive. Execute then loads the images
 * and sends them to the drive and its member drives, relying on the mapping and module path that
 * Initialize found. Runner repeats this for a list of devices and merges the results into one
 * status, for both the command line and the message interface.
 */
#include "features/maintenance/FirmwareUpdate.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include <unistd.h>

#include <boost/property_tree/ptree.hpp>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/ConsoleWriter.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "features/maintenance/FirmwareMapping.h"
#include "features/maintenance/FirmwareModule.h"
#include "features/maintenance/FirmwareModuleChoice.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/SendFirmware.h"
#include "features/maintenance/SendFirmware_ATA.h"
#include "features/maintenance/SendFirmware_ATA_Tindrel.h"
#include "features/maintenance/SendFirmware_NVMe.h"
#include "features/maintenance/SendFirmware_SCSI.h"
#include "products/Products.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
namespace Mapping = FirmwareMapping::Attr;
using FirmwareMapping::MappingStatus;

const char* const SourceName = "FirmwareUpdate";
const char* const ForceOption = "-force";
const char* const ExamplePrefix = "-drive_index 1 ";

void Write(const std::string& text)
{
    WriteMarkupText(std::cout, text);
    // Flushed at once, so that the text shows before a prompt or a long download holds up the
    // program.
    std::cout.flush();
}

void WriteLine(const std::string& text)
{
    Write(text + "\n");
}

// A mapping this code makes itself: "Status" alone, signed 32-bit.
AttributeCollection* StatusOnlyMapping(int32_t value)
{
    // The new collection passes to the caller, which has to free it or hand it on.
    auto* collection = new AttributeCollection();
    collection->Add(new Attribute(Mapping::Status, value));
    return collection;
}

bool ContainsStatus(std::initializer_list<FeatureStatus> codes, FeatureStatus status)
{
    for (FeatureStatus code : codes)
    {
        if (code == status)
            return true;
    }
    return false;
}

} // namespace

// ---- Construction ----

FirmwareUpdate::FirmwareUpdate(Device* boundDevice, bool allowSecurityEnabled, const std::string& firmwareFile,
                               FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), fileName(firmwareFile), sourceKind(FirmwareSourceKind::File)
{
    Construct(allowSecurityEnabled);
}

FirmwareUpdate::FirmwareUpdate(Device* boundDevice, bool allowSecurityEnabled, int32_t moduleType,
                               const std::string& audience, const std::vector<std::string>& extraDirectories,
                               FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), sourceKind(FirmwareSourceKind::Modules), requestedType(moduleType),
      requestedAudience(audience)
{
    // The folder beside the executable goes in first. The search uses the first folder that
    // exists, so the extra directories count only when this one is absent.
    const std::string beside = DefaultModuleDirectory(GetExecutableDirectory());
    if (!beside.empty())
        moduleDirectories.push_back(beside);
    AddModuleDirectories(extraDirectories);
    Construct(allowSecurityEnabled);
}

FirmwareUpdate::FirmwareUpdate(Device* boundDevice, bool allowSecurityEnabled, EmbeddedMappingFunction mappingFunction,
                               EmbeddedBinaryFunction binaryFunction, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), sourceKind(FirmwareSourceKind::Embedded),
      embeddedMapping(mappingFunction), embeddedBinary(binaryFunction)
{
    Construct(allowSecurityEnabled);
}

// Shared tail of the constructors. Initialize reads allowSecurity, the source kind and the
// source's own members, so all of them must be set before it is called.
void FirmwareUpdate::Construct(bool allowSecurityEnabled)
{
    allowSecurity = allowSecurityEnabled;
    // Named with its class to show which version runs: during construction a virtual call would
    // not reach an override in a derived class either.
    FirmwareUpdate::Initialize();
}

FirmwareUpdate::~FirmwareUpdate() = default;

std::string FirmwareUpdate::DefaultModuleDirectory(const std::string& executableDirectory)
{
    // Without this test an unknown executable directory would yield the bare ModuleFolderName as a
    // path.
    if (executableDirectory.empty())
        return {};
    return executableDirectory + ModuleFolderName;
}

void FirmwareUpdate::AddModuleDirectories(const std::vector<std::string>& directories)
{
    moduleDirectories.insert(moduleDirectories.end(), directories.begin(), directories.end());
}

// Turns the mapping's verdict into the feature's status. `haveFile` matters only for NotFound: an
// update from a file has no mapping, so GetTargetMappingAttributes gives it 900, which becomes
// Ready with a file name and NoFirmwareSource without one. Update (1) and unnamed values such as 7
// reach the default and are Ready too.
FeatureStatus FirmwareUpdate::StatusOfMapping(uint64_t mappingStatus, bool haveFile)
{
    switch (mappingStatus)
    {
    case MappingStatus::Current:
        return Status::FirmwareCurrent;
    case MappingStatus::PreProduction:
        return Status::PreProductionFirmware;
    case MappingStatus::Unsupported:
        return Status::UnsupportedFirmware;
    case MappingStatus::ContactSupport:
        return Status::ContactSupport;
    case MappingStatus::NotOnPlatform:
        return Status::FirmwareUpdateNeedsDos;
    case MappingStatus::Representative:
        return Status::ContactRepresentative;
    case MappingStatus::NotFound:
        return haveFile ? Status::Ready : Status::NoFirmwareSource;
    default:
        return Status::Ready;
    }
}

// Decides whether the update can run and through which download object. The checks go from the
// device, over the mapping's verdict, to the security state; when a download object is made, its
// own status has the last word. A repeated call starts afresh, since the old download object is
// dropped and the mapping replaced.
void FirmwareUpdate::Initialize()
{
    downloader.reset();
    // Fetched ahead of the eligibility checks, so the log shows the mapping even for a drive that
    // is then turned down. A missing device passes null attributes, for which the module search is
    // not run.
    mapping.reset(GetTargetMappingAttributes(device != nullptr ? device->GetAttributes() : nullptr));
    Logger::Log(SourceName, __LINE__, "Initialize", LogDebug, "Firmware Mapping Attributes: " + mapping->ToText());
    const uint64_t verdict = mapping->GetUInt64(Mapping::Status);

    using Check = EligibilityCheck::Check;
    // The row for a missing device stands ahead of the lambda, which dereferences `device`. The
    // lambda also counts a drive without any attributes as not being the vendor's.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        {[this] { return device->GetAttributes()->Count() == 0 || !device->GetBoolAttribute(DevAttr::Vexel); },
         Status::NotVendorDrive},
    };
    FeatureStatus status = EligibilityCheck::FirstFailing(device, rows);
    if (status == Status::Ready)
    {
        // Enabled security is looked at only when the verdict would allow an update, so a drive
        // whose firmware is current keeps that status. A drive with the LSI attribute is exempt
        // from the security stop.
        status = StatusOfMapping(verdict, !fileName.empty());
        if (status == Status::Ready && device->GetBoolAttribute(DevAttr::SecurityEnabled) &&
            !device->GetBoolAttribute(DevAttr::LSI))
            status = Status::FirmwareSecurityEnabled;
    }

    // With allowSecurity set, enabled security does not stop the update, and the status is
    // replaced by that of the download object.
    if (status == Status::Ready || (status == Status::FirmwareSecurityEnabled && allowSecurity))
    {
        // The product is tested ahead of the command sets, so that this one gets its own class
        // whichever command set is present.
        if (device->GetStringAttribute(DevAttr::Product) == PRODUCTS::Tindrel)
            downloader = std::make_unique<SendFirmware_ATA_Tindrel>(device, callbacks);
        else if (ataCommandSet != nullptr)
            downloader = std::make_unique<SendFirmware_ATA>(device, callbacks);
        else if (nvmeCommandSet != nullptr)
            downloader = std::make_unique<SendFirmware_NVMe>(device, callbacks);
        else if (scsiCommandSet != nullptr)
            downloader = std::make_unique<SendFirmware_SCSI>(device, callbacks);
        // Without a command set there is nothing to send the image through, which is reported as
        // CommunicationFailed.
        status = downloader != nullptr ? downloader->GetStatus() : Status::CommunicationFailed;
    }
    SetStatus(status);
    LogInitialized(SourceName);
}

// ---- Execute ----

bool FirmwareUpdate::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // UpdateMember works on clones owned by this vector: first one of the device itself, then one
    // for each member drive that is not null. A device listing two member drives gives three
    // entries.
    std::vector<std::unique_ptr<Device>> members;
    if (device != nullptr)
    {
        members.emplace_back(device->Clone());
        if (auto* asDrive = dynamic_cast<DeviceManagement::Drive*>(device))
        {
            for (const Device* member : *asDrive->GetMemberDrives())
            {
                if (member != nullptr)
                    members.emplace_back(member->Clone());
            }
        }
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Size of 'members' = " + std::to_string(members.size()));
    // Without a device the list is empty, and that counts as a failure.
    bool result = !members.empty();
    for (std::unique_ptr<Device>& member : members)
    {
        // The first failure ends the run: drives later in the list are not touched, and those
        // already updated keep their new firmware. UpdateMember has set the status by then.
        if (member == nullptr || !UpdateMember(member.get()))
        {
            result = false;
            break;
        }
    }
    // The clones go now; the download object must not keep one of them.
    if (downloader != nullptr)
        downloader->SetDevice(device);
    return result;
}

// Sends the images to one drive in order, setting status, state and progress on the way. It
// returns false at the first image that is missing or fails, and true when the list is done or, on
// a drive with HalyxNVMeRAID, after the first image.
bool FirmwareUpdate::UpdateMember(Device* member)
{
    // TestDevice runs only when there is a download object. Without one the connection counts as
    // not answered, so the code below can use `downloader` without testing it again.
    if (!ConnectionAnswered(SourceName, "Execute", downloader != nullptr && member->TestDevice()))
        return false;
    downloader->SetDevice(member);
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Retrieving firmware data.");
    // Loaded again for each member drive. With modules as the source, this opens and checks the
    // module file once for each package name.
    std::vector<FirmwareImageBuffer> images = GetFirmwareBinaries();

    auto noData = [this]() {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Failed to get the firmware data.");
        SetStatus(Status::FileReadFailed);
        SetState(FeatureState::Failed);
        SetProgress(100);
        return false;
    };
    if (images.empty())
        return noData();

    for (FirmwareImageBuffer& image : images)
    {
        SetProgress(5);
        // An image of 0 bytes is no image: NVMe would commit what the controller already held.
        if (!image.HasData())
            return noData();
        const std::string before = member->GetStringAttribute(DevAttr::Firmware);
        downloader->SetImageData(image.GetData());
        downloader->SetImageSize(image.GetSize());

        // The long timeout covers the download alone; the drive's own value is back in place
        // before Identify runs.
        const int32_t savedTimeout = member->GetTimeout();
        member->SetTimeout(DownloadTimeoutSeconds);
        const bool sent = downloader->Execute();
        const FeatureStatus downloadStatus = downloader->GetStatus();
        member->SetTimeout(savedTimeout);
        // `images` frees the bytes when this method returns, so the download object is not left
        // with a pointer to them.
        downloader->SetImageData(nullptr);
        downloader->SetImageSize(0);

        Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Finished sending data.");
        SetProgress(90);
        Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Re-identifying the drive.");
        member->Identify();
        SetProgress(93);

        // A send that reports a failure still passes when the firmware attribute has changed: if
        // it read A1 before and reads A2 after Identify, the update took effect. Only a failed
        // send with an unchanged attribute ends the run.
        if (!sent && member->GetStringAttribute(DevAttr::Firmware) == before)
        {
            Logger::Log(SourceName, __LINE__, "Execute", LogError, "Failed to update the firmware.");
            SetStatus(downloadStatus);
            SetState(FeatureState::Failed);
            SetProgress(100);
            // For this OEM, a failure with security enabled is reported as such, in place of the
            // download status set just above.
            if (device->GetStringAttribute(DevAttr::OEM) == OEMS::Mavik &&
                device->GetBoolAttribute(DevAttr::SecurityEnabled))
                SetStatus(Status::FirmwareSecurityEnabled);
            return false;
        }
        Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
        // Set after each image, so with several images the status can pass through Success and
        // still end as the failure of a later one.
        SetStatus(Status::Success);
        SetState(FeatureState::Passed);
        SetProgress(100);
        if (device->GetBoolAttribute(DevAttr::HalyxNVMeRAID))
        {
            Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Drive is on Halyx NVMe RAID. Stopping other updates.");
            break;
        }
    }
    return true;
}

// ---- Firmware sources ----

AttributeCollection* FirmwareUpdate::GetTargetMappingAttributes(AttributeCollection* deviceAttributes)
{
    // Asks the source that the constructor fixed. The result is never null and belongs to the
    // caller: a file source, or a source that finds nothing, ends in a mapping whose Status is
    // 900. The module search also writes the path of its pick into modulePath, from which the
    // binaries are fetched later.
    AttributeCollection* found = nullptr;
    if (sourceKind == FirmwareSourceKind::Embedded && embeddedMapping != nullptr)
        found = embeddedMapping(deviceAttributes);
    else if (sourceKind == FirmwareSourceKind::Modules && deviceAttributes != nullptr)
        found = GetTargetMappingAttributesFromModules(deviceAttributes, modulePath, requestedType,
                                                      std::string(requestedAudience));
    if (found != nullptr)
        return found;
    Logger::Log(SourceName, __LINE__, "GetTargetMappingAttributes", LogDebug, "No mapping found (module or embedded).");
    return StatusOnlyMapping(static_cast<int32_t>(MappingStatus::NotFound));
}

// Writes the drive's attributes as XML text, which each matching module gets along with the
// question for its mapping. Null attributes give the text of an empty tree.
std::string FirmwareUpdate::DeviceDocument(AttributeCollection* deviceAttributes)
{
    boost::property_tree::ptree tree;
    if (deviceAttributes != nullptr)
    {
        std::unique_ptr<XmlMessaging::Object> object(AttributeCollection::ToObject(deviceAttributes));
        if (object != nullptr)
            object->WriteTo(tree);
    }
    return PtreeToXmlText(tree);
}

// Reads a module's reply into a collection that the caller owns. The first top-level element has
// to be named Object. Text that does not parse, an empty document or another first element gives
// null, and the search then skips that module.
AttributeCollection* FirmwareUpdate::ParseMappingDocument(const std::string& text)
{
    boost::property_tree::ptree tree;
    if (!XmlTextToPtree(text, tree) || tree.empty() || tree.begin()->first != "Object")
        return nullptr;
    std::unique_ptr<XmlMessaging::Object> object(XmlMessaging::Object::FromPtree(tree.begin()->second));
    if (object == nullptr)
        return nullptr;
    return new AttributeCollection(*object);
}

// Searches one folder for the module whose mapping wins and returns that mapping, owned by the
// caller. Each regular file is opened, filtered by type and audience and asked for its mapping;
// the choice object then decides whether it replaces the one held so far. A module that fails at
// one of these steps is passed over. `chosenModulePath` is written only when a mapping is
// accepted, so it keeps its old value when none is.
AttributeCollection* FirmwareUpdate::GetTargetMappingAttributesFromModules(AttributeCollection* deviceAttributes,
                                                                           std::string& chosenModulePath, int32_t type,
                                                                           const std::string& audience)
{
    const char* const Function = "GetTargetMappingAttributesFromModules";
    const std::string document = DeviceDocument(deviceAttributes);
    if (moduleDirectories.empty())
        return nullptr;

    std::string folder;
    // The first directory that exists is the only one searched, even when it holds no usable
    // module; those after it are not looked at.
    for (const std::string& candidate : moduleDirectories)
    {
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Module Dir = " + PrintableText(candidate));
        std::error_code error;
        if (!candidate.empty() && std::filesystem::is_directory(candidate, error))
        {
            folder = candidate;
            break;
        }
    }
    if (folder.empty())
        return nullptr;

    const std::string driveOem = deviceAttributes != nullptr ? deviceAttributes->GetString(DevAttr::OEM) : "";
    AttributeCollection* accepted = nullptr;
    FirmwareModuleChoice choice;

    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return nullptr;
    // This form of increment reports through `error` instead of throwing. A read error ends the
    // search, and a mapping accepted before it still counts.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        if (error)
            break;
        // A file whose kind cannot be read gives false here and is skipped like a folder.
        std::error_code kindError;
        if (!entries->is_regular_file(kindError))
            continue;
        const std::string path = entries->path().string();
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Firmware Module path: " + PrintableText(path));
        // Checked, loaded from the very bytes that verified, and all six exports resolved.
        std::unique_ptr<FirmwareModule> module = FirmwareModule::Open(path, FirmwareModule::Purpose::Search);
        if (module == nullptr)
            continue;
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Verify successful.");
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Found module: " + PrintableText(path));

        if (module->GetType() != type)
            continue;
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Module type matches requested type");
        std::string moduleAudience;
        if (!module->GetTargetAudience(moduleAudience))
            continue;
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Module audience: " + moduleAudience);
        // An empty requested audience admits every module. Otherwise the text has to match
        // exactly, including upper and lower case.
        if (!audience.empty() && audience != moduleAudience)
            continue;
        Logger::Log(SourceName, __LINE__, Function, LogDebug, "Audiences are a match. Proceeding.");
        const uint64_t date = module->GetDate();
        const bool oemModule = EqualsNoCase(moduleAudience, driveOem);
        // Has to come before the mapping call: if an OEM module then fails to answer, the
        // `continue` below would otherwise leave no trace of it and later modules for other
        // audiences could still win.
        choice.NoteModule(oemModule);

        std::string reply;
        if (!module->GetTargetFirmwareMapping(document, reply))
            continue;
        AttributeCollection* candidate = ParseMappingDocument(reply);
        if (candidate == nullptr)
            continue;
        const uint64_t verdict = candidate->GetUInt64(Mapping::Status);
        Logger::Log(SourceName, __LINE__, Function, LogInfo,
                    "Temp FW Mapping Attribute Status = " + ToDecimalString(verdict));
        // For modules of one audience with usable mappings and dates 5, 9 and 7, the first is
        // taken, the second replaces it and the third is refused. A refused mapping is freed here,
        // but a verdict of Current stays noted in `choice` for use after the loop.
        if (!choice.Offer(oemModule, verdict, date))
        {
            delete candidate;
            continue;
        }
        // One accepted mapping is held at a time, so the former one is freed first; on the first
        // acceptance this deletes null, which does nothing.
        delete accepted;
        accepted = candidate;
        chosenModulePath = path;
        Logger::Log(SourceName, __LINE__, Function, LogInfo, "Found module with build date: " + ToDecimalString(date));
        Logger::Log(SourceName, __LINE__, Function, LogInfo,
                    "Loded firmware update mapping attributes = " + accepted->ToText());
    }
    if (accepted != nullptr)
        return accepted;
    // "Current firmware" only when a module that matched type and audience said so; otherwise
    // no source made a verdict and the caller reports that no module was found.
    if (choice.SawCurrentVerdict())
        return StatusOnlyMapping(static_cast<int32_t>(MappingStatus::Current));
    return nullptr;
}

// Loads the images to send. Embedded and module sources follow the mapping's package list in its
// order, and a binary that cannot be had leaves an image without data in its place, so
// UpdateMember fails there instead of silently passing over it. A file gives one image, or an
// empty list when it cannot be read, which UpdateMember reports as FileReadFailed.
std::vector<FirmwareImageBuffer> FirmwareUpdate::GetFirmwareBinaries()
{
    std::vector<FirmwareImageBuffer> images;
    if (sourceKind == FirmwareSourceKind::Embedded || sourceKind == FirmwareSourceKind::Modules)
    {
        const std::vector<std::string> names =
            mapping != nullptr ? mapping->GetStringList(Mapping::Package) : std::vector<std::string>{};
        for (const std::string& name : names)
        {
            Logger::Log(SourceName, __LINE__, "GetFirmwareBinaries", LogInfo, "Reading firmware binary: " + name);
            std::vector<uint8_t> binary;
            if (GetTargetFirmware(name, binary))
                images.emplace_back(binary.data(), binary.size());
            else
                images.emplace_back();
        }
    }
    else if (sourceKind == FirmwareSourceKind::File && !fileName.empty())
    {
        // Opened once and read from that descriptor: only a regular file (a device node or a pipe
        // named here would never end, and is refused before it is opened) of at most
        // MaximumImageFileSize bytes, sized and read there, so a name swapped after the open
        // cannot change what is sent.
        std::vector<uint8_t> bytes;
        const int fd = OpenRegularFileForRead(fileName);
        const bool loaded = fd >= 0 && ReadOpenFile(fd, MaximumImageFileSize, bytes);
        if (fd >= 0)
            close(fd);
        if (loaded)
        {
            Logger::Log(SourceName, __LINE__, "GetFirmwareBinaries", LogInfo,
                        "Loading firmware binary from file: " + PrintableText(fileName));
            images.emplace_back(bytes.data(), bytes.size());
        }
    }
    return images;
}

// Gets one named binary from the chosen module or the embedded function. When it returns false,
// `binary` is empty.
bool FirmwareUpdate::GetTargetFirmware(const std::string& name, std::vector<uint8_t>& binary)
{
    binary.clear();
    if (sourceKind == FirmwareSourceKind::Modules)
        return GetTargetFirmwareFromModule(name, binary);
    if (sourceKind == FirmwareSourceKind::Embedded && embeddedBinary != nullptr)
    {
        uint32_t size = 0;
        const uint8_t* bytes = embeddedBinary(name, &size);
        if (bytes == nullptr || size == 0)
            return false;
        // The bytes are copied into the vector, and the pointer from the embedded function is not
        // freed here.
        binary.assign(bytes, bytes + size);
        return true;
    }
    return false;
}

bool FirmwareUpdate::GetTargetFirmwareFromModule(const std::string& name, std::vector<uint8_t>& binary)
{
    binary.clear();
    // modulePath stays empty until the search accepts a mapping, and without one there is no
    // module to ask.
    if (sourceKind != FirmwareSourceKind::Modules || modulePath.empty())
        return false;
    // Checked again and loaded from the bytes that passed, so the binaries come from a module
    // that verified now, not from whatever lies under its name since the search.
    std::unique_ptr<FirmwareModule> module = FirmwareModule::Open(modulePath, FirmwareModule::Purpose::Binary);
    if (module == nullptr || !module->GetTargetFirmwareBinary(name, binary))
        return false;
    Logger::Log(SourceName, __LINE__, "GetTargetFirmwareFromModule", LogInfo,
                "Retrieved firmware binary. " + std::to_string(binary.size()) + " bytes.");
    return true;
}

// ---- Command line ----

CLIParser* FirmwareUpdate::GetCLI()
{
    auto* parser = new CLIParser();
    auto* option = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature, "", "");
    option->AddDescription("Update the firmware of the selected drive (if possible).");
    option->AddExample(std::string(ExamplePrefix) + OptionName);
    option->AddArgument("[filename]", "(Optional) Firmware binary file used to update the drive. The Tool will "
                                      "prompt prior to issuing the firmware update");
    option->AddExample(std::string(ExamplePrefix) + OptionName + " firmwareBinaryFile.bin");
    parser->AddParameter(option);
    return parser;
}

int FirmwareUpdate::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr || !cli->IsPresent(OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::string file = cli->GetValue(OptionName);
    const bool force = cli->IsPresent(ForceOption);
    // Not declared by any feature: the parser refuses it when typed, so every audience passes.
    const std::string audience = cli->GetValue(AudienceOptionName);
    RunnerContext context;
    // The command line passes no extra directories, so only the folder beside the executable is
    // searched.
    return Runner(devices, file, audience, cli, context, cli->IsDriveSelected(), force, {});
}

// Merges the status of a drive that was ready, including one the user declined, into the status of
// the run. A success lifts FirmwareCurrent to Success but does not hide a failure: FileReadFailed
// followed by Success stays FileReadFailed. Another status replaces the result only while that is
// one of the four listed below.
FeatureStatus FirmwareUpdate::CombineAfterRun(FeatureStatus result, FeatureStatus driveStatus)
{
    if (driveStatus == Status::Success)
        return result == Status::FirmwareCurrent ? Status::Success : result;
    // Every failure after a ready drive counts, so a run with a failed update never ends in 0.
    if (ContainsStatus({Status::Success, Status::FirmwareCurrent, Status::IdeMode, Status::FirmwareSecurityEnabled}, result))
        return driveStatus;
    return result;
}

// Merges the status of a drive that was not ready. Only a result that is still Success can change:
// a mapping verdict such as ContactSupport turns it into FirmwareCurrent, while a status from the
// second list, such as RaidVolume, is taken over as it is. Any other status leaves the result
// alone.
FeatureStatus FirmwareUpdate::CombineNotReady(FeatureStatus result, FeatureStatus driveStatus)
{
    if (ContainsStatus({Status::FirmwareCurrent, Status::PreProductionFirmware, Status::UnsupportedFirmware,
                        Status::ContactSupport, Status::FirmwareUpdateNeedsDos, Status::ContactRepresentative},
                       driveStatus))
        return result == Status::Success ? Status::FirmwareCurrent : result;
    if (ContainsStatus({Status::NotVendorDrive, Status::RaidVolume, Status::IdeMode, Status::FirmwareSecurityEnabled}, driveStatus))
        return result == Status::Success ? driveStatus : result;
    return result;
}

// Runs the update for the devices one after another. A null `cli` stands for the message
// interface, which gets neither output nor a prompt. With a selected drive the result is the
// status of the last device handled, unmerged; without one, CombineAfterRun and CombineNotReady
// fold the statuses together, starting from Success.
FeatureStatus FirmwareUpdate::Runner(std::vector<Device*>& devices, const std::string& file,
                                     const std::string& audience, ZydCLI* cli, RunnerContext& context,
                                     bool driveSelected, bool force, const std::vector<std::string>& extraDirectories)
{
    Logger::Log(SourceName, __LINE__, "Runner", LogInfo, "Start");
    auto finish = [cli](FeatureStatus status) {
        if (cli != nullptr)
            ZydCLI::PrintStatus(status);
        return status;
    };
    // An empty list after a drive was selected is blamed on the selection; without one it means
    // that no supported drive was found.
    if (devices.empty())
        return finish(driveSelected ? Status::InvalidArguments : Status::NoSupportedDevices);
    // A file is meant for one drive: without a selector it would become a module update of
    // whichever drive comes first.
    if (!file.empty() && !driveSelected)
    {
        Logger::Log(SourceName, __LINE__, "Runner", LogError, "A firmware file needs a selected drive.");
        return finish(Status::InvalidArguments);
    }

    FeatureStatus result = Status::Success;
    for (size_t index = 0; index < devices.size(); ++index)
    {
        Device* current = devices[index];
        if (current == nullptr)
            continue;
        if (cli != nullptr && file.empty())
        {
            if (index > 0)
                Write("\n" + std::string(75, '=') + "\n\n");
            if (!driveSelected)
                Write(current->GetInformationText(false, false) + "\n\n");
        }

        // Construction already runs the checks and the module search, so the status read next
        // tells whether there is anything to do. Both forms pass false for allowSecurity, and the
        // module form asks for modules of type 0.
        std::unique_ptr<FirmwareUpdate> feature;
        if (!file.empty())
            feature = std::make_unique<FirmwareUpdate>(current, false, file, context.callbacks);
        else
            feature = std::make_unique<FirmwareUpdate>(current, false, 0, audience, extraDirectories,
                                                       context.callbacks);

        FeatureStatus status = feature->GetStatus();
        if (status == Status::Ready)
        {
            bool run = true;
            // Every drive about to be updated is asked for, one by one, unless "-force".
            if (cli != nullptr && !force &&
                !Confirm("WARNING! You have selected to update the drives firmware! ", "Proceed with the update?"))
            {
                // Declining concerns this drive alone: without a file the loop goes on and asks
                // again for the next one that is ready.
                run = false;
                status = Status::CanceledBeforeStart;
            }
            if (run)
            {
                if (cli != nullptr)
                {
                    if (!file.empty())
                        WriteLine("Given firmware binary: " + file);
                    WriteLine("Updating the drive's firmware...");
                }
                // The return value is not needed, since the outcome is read from the status on the
                // next line.
                feature->Execute();
                status = feature->GetStatus();
                if (cli != nullptr && status == Status::Success)
                    WriteLine("Firmware Update Successful.\nPlease reboot the system.");
            }
            result = driveSelected ? status : CombineAfterRun(result, status);
        }
        else
        {
            result = driveSelected ? status : CombineNotReady(result, status);
        }
        feature.reset();
        if (cli != nullptr)
            ZydCLI::PrintStatus(status);
        // A file goes to a single drive, the first entry that is not null, even when the list
        // holds more.
        if (!file.empty())
            break;
    }
    return result;
}

// ---- Message interface ----

std::vector<std::string> FirmwareUpdate::GetFirmwareModulesDirectories(RunnerContext* context)
{
    // Each request property with the matching name adds one folder, in request order, which is
    // also the order in which the search tries them. Without a context or a request there are
    // none.
    std::vector<std::string> directories;
    if (context == nullptr || context->request == nullptr)
        return directories;
    for (const XmlMessaging::Property* property : context->request->Properties)
    {
        if (property != nullptr && property->GetProperty("name") == "FirmwareModulesDirectories")
            directories.push_back(property->Value);
    }
    return directories;
}

// Describes the update method for the message interface; the caller owns the result. Without a
// target it is the bare description. With one, the drive's status is added, and null tells that
// the method does not apply, for another vendor's drive or a RAID volume.
XmlMessaging::Object* FirmwareUpdate::GetCimMethod(Device* target)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("FirmwareUpdate", "Firmware Update", "standard", "device"));
    descriptor->SetProperty("prompt", "True");
    MessageInterface::AddParameter(*descriptor, "file", "string", false);
    if (target == nullptr)
        return descriptor.release();
    // Building the probe runs Initialize, module search included, but Execute is not called, so no
    // firmware is sent.
    const FirmwareUpdate probe(target, false, 0, "", {}, nullptr);
    const FeatureStatus status = probe.GetStatus();
    if (status == Status::NotVendorDrive || status == Status::RaidVolume)
        return nullptr;
    MaintenanceRun::AddStatusList(*descriptor, status);
    return descriptor.release();
}

// Runs the update for the message interface. The null `cli` keeps Runner from printing and asking,
// so the false for `force` has no effect. Passing true for driveSelected lets a file through and
// returns the drive's status unmerged.
FeatureStatus FirmwareUpdate::RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                     std::vector<Device*>& devices)
{
    RunnerContext empty;
    // A local context fills in for a missing one, because Runner takes a reference and reads the
    // callbacks from it.
    RunnerContext& use = context != nullptr ? *context : empty;
    use.CallEntryHook(1);
    const std::string file = MessageInterface::GetParameterValue(request, "file", "");
    const std::vector<std::string> extra = GetFirmwareModulesDirectories(context);
    return Runner(devices, file, "", nullptr, use, true, false, extra);
}

// Answers whether an update is available for the drive, as a property that the caller owns, and
// sends the same answer as a notification when the context has a receiver. The value stays empty
// when no update is found. The status property holds Success for a ready drive, otherwise the
// reason why it is not ready.
XmlMessaging::Property* FirmwareUpdate::CheckUpdateCIM(RunnerContext* context, const Attribute& requested,
                                                       Device* target)
{
    XmlMessaging::Property* answer = Attribute::ToProperty(requested);
    if (target == nullptr)
        return answer;
    // Cleared so that the value of the requested attribute is not taken for the answer.
    answer->Value.clear();
    const FirmwareUpdate probe(target, false, 0, "", GetFirmwareModulesDirectories(context), nullptr);
    FeatureStatus status = probe.GetStatus();
    bool available = false;
    if (status == Status::Ready)
    {
        const AttributeCollection* found = probe.GetMapping();
        if (found != nullptr && found->GetUInt64(Mapping::Status) == MappingStatus::Update)
        {
            const std::vector<std::string> package = found->GetStringList(Mapping::Package);
            // On such a drive UpdateMember stops after the first image, so with two or more
            // packages the answer names the first package instead of the mapping's destination.
            if (target->GetBoolAttribute(DevAttr::HalyxNVMeRAID) && package.size() > 1)
                answer->Value = package.front();
            else
                answer->Value = found->GetString(Mapping::Destination);
            available = true;
        }
        // The question itself was answered, so Ready is reported as Success whether or not an
        // update was found.
        status = Status::Success;
    }
    answer->SetProperty("status", ToSignedDecimalString(status));
    // The probe is asked again because `status` has been rewritten for a ready drive. No notice
    // goes out for another vendor's drive or a RAID volume.
    if (context != nullptr && context->notify != nullptr && probe.GetStatus() != Status::NotVendorDrive &&
        probe.GetStatus() != Status::RaidVolume)
    {
        const std::string objectPath =
            context->objectPathBase + "." + target->GetStringAttribute(DevAttr::SerialNumber);
        const Attribute notice(DevAttr::FirmwareUpdateAvailable, available ? answer->Value : "No update available");
        Notification notification(objectPath, 0, available ? 1 : 3, notice);
        context->CallNotify(&notification);
    }
    return answer;
}
