#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"
#include "features/maintenance/FirmwareImageBuffer.h"
#include "features/maintenance/FirmwareModule.h"
#include "features/maintenance/FirmwareSourceKind.h"

class Attribute;
class AttributeCollection;
class SendFirmware;

// "-firmware_update [filename]": updates a drive's firmware from the user's file or from the
// firmware modules, which decide per drive whether an update applies ("Status" of their mapping)
// and hand out its binaries ("Package"). Construction checks the drive and picks the download
// object of its protocol; Execute sends every image to the drive and to each of its member
// drives, re-identifies each and judges by the download's verdict and the firmware revision.
//
// Status after construction: 1 ready, 4 no answer or no download class fits, 97 RAID volume,
// 45 not the maker's, 18 current (a module said so), 66/67/68/69/103 the mapping's verdicts,
// 302 no file and no mapping, 136 ATA security on a drive not behind LSI, or the download
// object's own status (98). After Execute: 0, 4, 10 (no image: a firmware file missing,
// unreadable, not a regular file or past MaximumImageFileSize, or an empty image), 136, or the
// download object's code.
class FirmwareUpdate : public Function
{
public:
    using EmbeddedMappingFunction = AttributeCollection* (*)(AttributeCollection* deviceAttributes);
    using EmbeddedBinaryFunction = uint8_t* (*)(const std::string& name, uint32_t* size);

    // File form.
    FirmwareUpdate(DeviceManagement::Device* device, bool allowSecurityEnabled, const std::string& fileName,
                   FeatureCallbacks* featureCallbacks);
    // Modules form: the folder "FirmwareModules" beside the executable, then the extra folders.
    FirmwareUpdate(DeviceManagement::Device* device, bool allowSecurityEnabled, int32_t moduleType,
                   const std::string& audience, const std::vector<std::string>& extraDirectories,
                   FeatureCallbacks* featureCallbacks);
    // Embedded form.
    FirmwareUpdate(DeviceManagement::Device* device, bool allowSecurityEnabled,
                   EmbeddedMappingFunction mappingFunction, EmbeddedBinaryFunction binaryFunction,
                   FeatureCallbacks* featureCallbacks);
    ~FirmwareUpdate() override;

    bool Execute() override;
    void Initialize() override;

    const AttributeCollection* GetMapping() const { return mapping.get(); }
    int GetSourceKind() const { return sourceKind; }
    const std::string& GetModulePath() const { return modulePath; }
    const std::vector<std::string>& GetModuleDirectories() const { return moduleDirectories; }
    // The download object Initialize made; null when none. Owned by this object.
    SendFirmware* GetDownloader() const { return downloader.get(); }

    // ---- Firmware sources ----
    // A new mapping, never null: the source's, or "Status" 900 when there is none.
    AttributeCollection* GetTargetMappingAttributes(AttributeCollection* deviceAttributes);
    // The module search over the first module folder that exists; null when there is no folder
    // or no module in it exports all six functions.
    AttributeCollection* GetTargetMappingAttributesFromModules(AttributeCollection* deviceAttributes,
                                                               std::string& chosenModulePath, int32_t type,
                                                               const std::string& audience);
    // The images to send, in order; an image without data where a binary could not be had.
    std::vector<FirmwareImageBuffer> GetFirmwareBinaries();
    // One named binary from the source; false (empty) when it cannot be had.
    bool GetTargetFirmware(const std::string& name, std::vector<uint8_t>& binary);
    bool GetTargetFirmwareFromModule(const std::string& name, std::vector<uint8_t>& binary);
    void AddModuleDirectories(const std::vector<std::string>& directories);

    // The module folder beside the executable; "" when the executable's folder is unknown, so a
    // relative "FirmwareModules" never loads code from wherever the user stands.
    static std::string DefaultModuleDirectory(const std::string& executableDirectory);
    // The device document a module gets: the attributes as an "attributeCollection" object.
    static std::string DeviceDocument(AttributeCollection* deviceAttributes);
    // A mapping document parsed: null when it is not XML or its first element is not "Object".
    static AttributeCollection* ParseMappingDocument(const std::string& text);
    // The status a mapping gives a drive that may be updated otherwise (Initialize's table).
    static FeatureStatus StatusOfMapping(uint64_t mappingStatus, bool haveFile);
    // How one drive's status changes a run over every drive (no selector).
    static FeatureStatus CombineAfterRun(FeatureStatus result, FeatureStatus driveStatus);
    static FeatureStatus CombineNotReady(FeatureStatus result, FeatureStatus driveStatus);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // The worker of both the command line and the message interface; the combined status.
    static FeatureStatus Runner(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                const std::string& audience, ZydCLI* cli, RunnerContext& context, bool driveSelected,
                                bool force, const std::vector<std::string>& extraDirectories);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);
    // The requested attribute's Property form answering whether an update is available.
    static XmlMessaging::Property* CheckUpdateCIM(RunnerContext* context, const Attribute& requested,
                                                  DeviceManagement::Device* device);
    // The texts of the request's children named "FirmwareModulesDirectories".
    static std::vector<std::string> GetFirmwareModulesDirectories(RunnerContext* context);

    static constexpr const char* OptionName = "-firmware_update";
    static constexpr const char* AudienceOptionName = "-firmware_module_audience";
    static constexpr const char* ModuleFolderName = "FirmwareModules";
    static constexpr int32_t DownloadTimeoutSeconds = 10;
    // The largest firmware file read: the most a module may hand out as one binary, so a file
    // is held to the same bound (a larger one gives no image, status 10).
    static constexpr uint64_t MaximumImageFileSize = FirmwareModule::MaximumReplySize;

private:
    void Construct(bool allowSecurityEnabled);
    // Execute's work on one member; false when it failed.
    bool UpdateMember(DeviceManagement::Device* member);

    std::string fileName;
    std::unique_ptr<SendFirmware> downloader;
    bool allowSecurity = false;
    std::string modulePath;
    int sourceKind = FirmwareSourceKind::File;
    int32_t requestedType = 0;
    std::string requestedAudience;
    std::unique_ptr<AttributeCollection> mapping;
    std::vector<std::string> moduleDirectories;
    EmbeddedMappingFunction embeddedMapping = nullptr;
    EmbeddedBinaryFunction embeddedBinary = nullptr;
};
