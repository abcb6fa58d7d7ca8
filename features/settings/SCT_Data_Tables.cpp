/*
 * Prepares a one-sector table read. The constructor puts the table id both in the command sector
 * and in a member, which Initialize then uses to decide whether the drive qualifies.
 */
#include "features/settings/SCT_Data_Tables.h"

SCT_Data_Tables::SCT_Data_Tables(DeviceManagement::Device* boundDevice, uint16_t tableId,
                                 FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 1, featureCallbacks), tableId_(tableId)
{
    sectorsPerRead = 1;
    actionCode = Action;
    functionCode = FunctionReadTable;
    commandBlock.SetWord(2, tableId);
    SCT_Data_Tables::Initialize();
}

SCT_Data_Tables::~SCT_Data_Tables() = default;

void SCT_Data_Tables::Initialize()
{
    SCT::Initialize();
    // Testing for ready first keeps an earlier failure from being replaced by 118.
    if (GetStatus() == Status::Ready && tableId_ != TemperatureHistoryTable && !IsSataProductLine())
        SetStatus(Status::FeatureNotSupported);
    LogInitialized("SCT_Data_Tables");
}
