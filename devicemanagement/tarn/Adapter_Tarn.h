#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/Adapter.h"

namespace DeviceManagement
{

// The adapter of the Tarn persistent-memory devices. The scan creates it only when the options'
// ScanTarnAdapters flag is set; its own scan finds no device, so devices come only from
// CreateDevice.
class Adapter_Tarn : public Adapter
{
public:
    // Type "Tarn", empty device lists.
    explicit Adapter_Tarn(int32_t index);
    ~Adapter_Tarn() override;

    // A new Tarn adapter with the same index whose lists hold clones of this one's devices.
    Adapter_Tarn* Clone() const override;
    // "Tarn Device - #" and the index in decimal.
    std::string GetIdentifier() const override;
    // Moves the volume list into the drive list, then AddDrives with an empty result, so the
    // adapter ends the scan with no devices.
    void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager* manager) override;
    // Does nothing; 0.
    int32_t ResetAdapter() override;

    int32_t GetIndex() const { return index_; }

    // Appends one Tarn adapter with index 1 to the list, which takes ownership.
    static void FindAdapters(std::vector<Adapter*>& adapters);
    // Makes a Tarn device on the path (no DevicePath attribute for an empty path); when it
    // initialises it is identified and appended to the list, which takes ownership; otherwise
    // it is deleted and the list is unchanged.
    static void CreateDevice(const std::string& devicePath, std::vector<Device*>& devices);

private:
    int32_t index_;
};

} // namespace DeviceManagement
