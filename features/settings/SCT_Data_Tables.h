#pragma once

#include <cstdint>

#include "features/settings/SCT.h"

// SCT data tables (action 0005h, function 0001h): reads the table named in word 2 as one sector
// from log E1h. Table 0002h (the temperature history of the ATA standard) is open to every drive
// that passes the SCT checks; the maker's own tables only to the SATA product line.
class SCT_Data_Tables : public SCT
{
public:
    static constexpr uint16_t Action = 0x0005;
    static constexpr uint16_t FunctionReadTable = 0x0001;
    static constexpr uint16_t TemperatureHistoryTable = 0x0002;

    SCT_Data_Tables(DeviceManagement::Device* device, uint16_t tableId, FeatureCallbacks* featureCallbacks);
    ~SCT_Data_Tables() override;

    // SCT::Initialize, then 118 for a table other than 0002h outside the SATA product line.
    void Initialize() override;

    uint16_t GetTableId() const { return tableId_; }

private:
    uint16_t tableId_ = 0;
};
