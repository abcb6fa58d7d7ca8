/*
 * Converts the threshold from kelvin to degrees Celsius, for the printed table and for the message
 * interface. GetCimProperty runs a local parser through the same SetData and takes its text from
 * there.
 */
#include "parsers/nvme/GetFeature_NVMe_TempThreshold.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"

GetFeature_NVMe_TempThreshold::GetFeature_NVMe_TempThreshold(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 4, 0, 0, "Temperature Threshold")
{
}

void GetFeature_NVMe_TempThreshold::SetData()
{
    if (table == nullptr)
        return;
    const uint32_t dword0 = CompletionDword0();
    AddOpeningRows(dword0);
    // Kelvin in bits 15:0; a threshold below 273 K is below zero Celsius, not near 65536.
    const int32_t degrees = static_cast<int32_t>(Bits(dword0, 0, 16)) - 273;
    // Signed output is needed for thresholds under freezing: 350 K gives 77, 263 K gives -10.
    valueText = ToSignedDecimalString(degrees) + " degree C";
    table->AddRow("Temperature Threshold," + valueText, ",");
}

XmlMessaging::Property* GetFeature_NVMe_TempThreshold::GetCimProperty(void*, const Attribute& requested,
                                                                      DeviceManagement::Device* device)
{
    XmlMessaging::Property* reply = Attribute::ToProperty(requested);
    // The value stays empty unless the read succeeds, so a failed read shows only its status.
    reply->Value = "";
    if (device == nullptr)
        return reply;
    GetFeature_NVMe_TempThreshold parser(device);
    const FeatureStatus status = parser.GetStatus();
    if (status == Status::Ready)
    {
        parser.Execute();
        if (parser.GetStatus() == Status::Success)
            reply->Value = parser.GetValueText();
        // The status is asked for again because Execute replaces Ready with its outcome.
        reply->SetProperty("status", ToSignedDecimalString(parser.GetStatus()));
    }
    else if (status == Status::FeatureNotSupported)
    {
        // Null is the answer for an unsupported feature, so the reply must be freed here.
        delete reply;
        return nullptr;
    }
    else
    {
        reply->SetProperty("status", ToSignedDecimalString(status));
    }
    return reply;
}
