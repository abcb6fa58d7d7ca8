/*
 * Supplies the shared part of commands that query or set one drive feature. The constructor fixes
 * only the action code, so one of the Prepare methods has to choose the function and fill words 2
 * to 4 before the command is executed. QueryProperty runs such a query for the message interface
 * and turns its returned value into text.
 */
#include "features/settings/SCT_Feature_Control.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"

SCT_Feature_Control::SCT_Feature_Control(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks)
{
    sectorsPerRead = 0;
    actionCode = Action;
    SCT_Feature_Control::Initialize();
}

SCT_Feature_Control::~SCT_Feature_Control() = default;

void SCT_Feature_Control::Initialize()
{
    InitializeForSataLine();
    LogInitialized("SCT_Feature_Control");
}

void SCT_Feature_Control::PrepareQuery(uint16_t featureCode, uint16_t function)
{
    functionCode = function;
    commandBlock.SetWord(2, featureCode);
    // Clearing both words removes the state and flags that an earlier PrepareSet on the same
    // object would have left.
    commandBlock.SetWord(3, 0);
    commandBlock.SetWord(4, 0);
}

void SCT_Feature_Control::PrepareSet(uint16_t featureCode, uint16_t state, uint16_t optionFlags)
{
    functionCode = FunctionSetState;
    commandBlock.SetWord(2, featureCode);
    commandBlock.SetWord(3, state);
    commandBlock.SetWord(4, optionFlags);
}

void SCT_Feature_Control::PrepareQueryOrSet(uint16_t featureCode, bool query, uint16_t state, uint16_t optionFlags)
{
    if (query)
        PrepareQuery(featureCode, FunctionReturnState);
    else
        PrepareSet(featureCode, state, optionFlags);
}

void SCT_Feature_Control::PrepareFlaggedSetting(uint16_t featureCode, bool query, bool askOptionFlags,
                                                bool isVolatile, uint16_t value)
{
    // The option flag choice matters only to a query, and the volatile choice and the value only
    // to a set. A non-volatile set of 2 sends state 2 in word 3 and flags 1 in word 4.
    if (query)
        PrepareQuery(featureCode, askOptionFlags ? FunctionReturnOptionFlags : FunctionReturnState);
    else
        PrepareSet(featureCode, value, isVolatile ? 0 : NonVolatile);
}

XmlMessaging::Property* SCT_Feature_Control::QueryProperty(
    const Attribute& key, DeviceManagement::Device* device,
    const std::function<std::unique_ptr<SCT_Feature_Control>(DeviceManagement::Device*)>& make,
    const std::function<std::string(uint16_t)>& text)
{
    XmlMessaging::Property* property = Attribute::ToProperty(key);
    property->Value = "";
    if (device == nullptr)
        return property;
    const std::unique_ptr<SCT_Feature_Control> query = make(device);
    const FeatureStatus status = query->Run();
    if (status == Status::FeatureNotSupported)
    {
        // The caller gets null and so cannot free the element; it has to be released here.
        delete property;
        return nullptr;
    }
    // After a failed query the value stays empty, and the status property carries the reason.
    if (status == Status::Success)
        property->Value = text(query->GetReturnedValue());
    property->SetProperty("status", ToSignedDecimalString(status));
    return property;
}
