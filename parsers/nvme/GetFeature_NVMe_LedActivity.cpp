/*
 * Holds what the LED decoders share: one vendor feature read, with command dword 11 left to the
 * deriving class. After the base's Execute has stored the completion, the helpers here take dword
 * 0 into ledValue, turn it into a name and publish it as attribute and table row. The property
 * getter picks a decoder by attribute name and leaves its run and deletion to ReadThroughSource.
 */
#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using PropertySource = GetFeature_NVMe::PropertySource;

template <class Member>
GetFeature_NVMe* Make(DeviceManagement::Device* device)
{
    return new Member(device);
}

// The LED setting each attribute name is read by, in the order the names are tested.
const PropertySource LedSources[] = {
    {&DevAttr::LedIdleState, &Make<GetFeature_NVMe_LedIdleState>},
    {&DevAttr::LedDurationBase, &Make<GetFeature_NVMe_LedDurationBase>},
    {&DevAttr::LedOffDurationFormatMultiplier, &Make<GetFeature_NVMe_LedFormatOff>},
    {&DevAttr::LedOffDurationIOMultiplier, &Make<GetFeature_NVMe_LedIoOff>},
    {&DevAttr::LedOnDurationFormatMultiplier, &Make<GetFeature_NVMe_LedFormatOn>},
    {&DevAttr::LedOnDurationIOMultiplier, &Make<GetFeature_NVMe_LedIoOn>},
};
} // namespace

// The cast to signed only carries the dword; Execute casts it back, so a value with the top bit
// set reaches the drive unchanged.
GetFeature_NVMe_LedActivity::GetFeature_NVMe_LedActivity(DeviceManagement::Device* device, uint32_t cdw11,
                                                         const char* displayName)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::LedBlinkActivity, 0, static_cast<int32_t>(cdw11),
                      displayName)
{
}

std::string GetFeature_NVMe_LedActivity::NameOf(std::span<const ValueName> names, uint32_t value)
{
    for (const ValueName& entry : names)
    {
        if (entry.value == value)
            return entry.name;
    }
    // A value that is not listed gives a text, not a failure.
    return "Unknown";
}

// Has meaning only after Execute has copied the completion, that is, from within SetData.
void GetFeature_NVMe_LedActivity::ReadLedValue()
{
    ledValue = CompletionDword0();
}

// Needs a table, and gives up the attribute to the device's store.
void GetFeature_NVMe_LedActivity::Publish(const char* label, const std::string& text, Attribute* attribute)
{
    StoreAttribute(attribute);
    table->AddRow(std::string(label) + text, ",");
}

XmlMessaging::Property* GetFeature_NVMe_LedActivity::GetCimProperty(void*, const Attribute& requested,
                                                                    DeviceManagement::Device* device)
{
    XmlMessaging::Property* reply = Attribute::ToProperty(requested);
    reply->Value = "";
    if (device == nullptr)
        return reply;
    Logger::Log("GetFeature_NVMe_LedActivity", __LINE__, "GetCimProperty", LogInfo,
                "Attribute Name = " + requested.GetName());
    // No stored value is consulted first, unlike in the base class's getter.
    return ReadThroughSource(reply, requested, device, LedSources);
}
