/*
 * Turns the choice of timer and of query or set into a function code and parameter words, all in
 * the constructor, leaving the object ready for the base class's Execute.
 */
#include "features/settings/SCT_Error_Recovery_Control.h"

SCT_Error_Recovery_Control::SCT_Error_Recovery_Control(DeviceManagement::Device* boundDevice, bool query,
                                                       bool readTimer, uint16_t value,
                                                       FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks)
{
    sectorsPerRead = 0;
    actionCode = Action;
    commandBlock.SetWord(2, readTimer ? ReadTimer : WriteTimer);
    if (query)
    {
        functionCode = FunctionReturnValue;
    }
    else
    {
        functionCode = FunctionSetValue;
        // A query ignores the value. For a set, 70 means 7 seconds.
        commandBlock.SetWord(3, value);
    }
    SCT_Error_Recovery_Control::Initialize();
}

SCT_Error_Recovery_Control::~SCT_Error_Recovery_Control() = default;

void SCT_Error_Recovery_Control::Initialize()
{
    InitializeForSataLine();
    LogInitialized("SCT_Error_Recovery_Control");
}
