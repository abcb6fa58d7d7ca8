#pragma once

#include "devicemanagement/Device.h"

namespace DeviceManagement
{

// One Tarn persistent-memory device (kind Tarn). It is driven through the firmware simulator
// when its DevicePath is the simulator's name and the simulator is present, otherwise through
// the hardware path; either way it holds the "Tarn" command set.
class Device_Tarn : public Device
{
public:
    // Default options, kind Tarn.
    Device_Tarn();
    ~Device_Tarn() override;

    // A CommandPath_Tarn_Fennik when DevicePath is exactly "QORDA" and that path's test passes,
    // else a CommandPath_Tarn_Jex on the same text when its test passes; the chosen path
    // replaces the current one and the command set made for it is filed. False, with the
    // previous path kept and no command set added, when neither answers.
    bool Initialize() override;
    // A new Tarn device refreshed from this one (UpdateFrom).
    Device_Tarn* Clone() const override;
    // The header row and one data row, or with ScanPartitions the partition layout.
    TextTable* GetInformationTable() const override;
    // Adds a "tarn_device" child to the tree.
    void WriteTo(boost::property_tree::ptree& tree) const override;

    // The other's kind, then CopyFrom.
    virtual void UpdateFrom(const Device& other);
};

} // namespace DeviceManagement
