#pragma once

#include <cstdint>
#include <string>

#include "devicemanagement/Drive.h"

namespace DeviceManagement
{

// A physical drive behind an LSI RAID controller, reached through the LSI adapter library by
// controller index and physical device id. Its DevicePath (and, until identification replaces
// it, its ModelNumber) is "LSI" + the device id; its DriverManufacturer is "LSI API".
class Drive_LSI : public Drive
{
public:
    Drive_LSI(const DeviceOptions& options, const std::string& libraryPath, int32_t controllerIndex,
              uint32_t physicalDeviceId);
    ~Drive_LSI() override;

    // Takes the LSI ATA path when the drive answers an ATA NOP, else the LSI SCSI path when it
    // answers REQUEST SENSE, with the command set of that path. False (and the plain path kept)
    // when neither answers.
    bool Initialize() override;
    // A new Drive_LSI with this drive's options, library, controller and device id, refreshed
    // from this drive (members, kind, attributes, parent, clones of path and command sets).
    Drive_LSI* Clone() const override;

    const std::string& GetLibraryPath() const { return libraryPath_; }
    int32_t GetControllerIndex() const { return controllerIndex_; }
    uint32_t GetPhysicalDeviceId() const { return physicalDeviceId_; }

private:
    std::string libraryPath_;
    int32_t controllerIndex_ = 0;
    uint32_t physicalDeviceId_ = 0;
};

} // namespace DeviceManagement
