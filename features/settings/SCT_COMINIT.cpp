/*
 * Builds a command that is nothing but its two codes, so the constructor stores them before its
 * readiness check and the base class's Execute does the sending.
 */
#include "features/settings/SCT_COMINIT.h"

SCT_COMINIT::SCT_COMINIT(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks)
{
    sectorsPerRead = 0;
    actionCode = Action;
    functionCode = 0x0000;
    SCT_COMINIT::Initialize();
}

SCT_COMINIT::~SCT_COMINIT() = default;

void SCT_COMINIT::Initialize()
{
    InitializeForSataLine();
    LogInitialized("SCT_COMINIT");
}

void SCT_COMINIT::Follow(DeviceManagement::Device* device)
{
    SCT_COMINIT cominit(device, nullptr);
    cominit.Execute();
}
