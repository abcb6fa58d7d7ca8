/*
 * Does for NVMe drives what the SATA class does with SCT commands: queries the tracking state,
 * changes it and reads the statistics. The constructor sets Ready or FeatureNotSupported from the
 * product line. Query and change each use a temporary command object whose last status replaces
 * the shared status, whether or not the command was sent.
 */
#include "features/diagnostics/LatencyTrackingStatistics_NVME.h"

#include <memory>
#include <string>

#include "cli/Parser.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/NVMe_SetLatencyTracking.h"
#include "parsers/nvme/GetFeature_NVMe_LatencyTracking.h"
#include "parsers/nvme/LatencyStatisticsParser_Read.h"
#include "parsers/nvme/LatencyStatisticsParser_Write.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "LatencyTrackingStatistics_NVME";
}

LatencyTrackingStatistics_NVME::LatencyTrackingStatistics_NVME(DeviceManagement::Device* boundDevice)
    : LatencyTrackingStatistics(boundDevice)
{
    LatencyTrackingStatistics_NVME::Initialize();
}

LatencyTrackingStatistics_NVME::~LatencyTrackingStatistics_NVME() = default;

void LatencyTrackingStatistics_NVME::Initialize()
{
    const std::string product =
        device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Product) : "";
    status = IsNVMeProductLine(product) ? Status::Ready : Status::FeatureNotSupported;
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

bool LatencyTrackingStatistics_NVME::IsEnabled()
{
    if (device == nullptr)
        return false;
    GetFeature_NVMe_LatencyTracking query(device);
    bool enabled = false;
    // The value text is read only after a sent command ended in Success. It must be "True" in any
    // letter case; other text, or a failure at an earlier step, leaves the answer false.
    if (query.GetStatus() == Status::Ready && query.Execute() && query.GetStatus() == Status::Success)
        enabled = EqualsNoCase(query.GetValueText(), "True");
    status = query.GetStatus();
    return enabled;
}

int32_t LatencyTrackingStatistics_NVME::SetEnabled(bool enable)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    NVMe_SetLatencyTracking set(device, enable, nullptr);
    if (set.GetStatus() == Status::Ready)
        set.Execute();
    // Taken after the possible Execute, so it holds either the command's outcome or the reason it
    // was not sent.
    status = set.GetStatus();
    return status;
}

int32_t LatencyTrackingStatistics_NVME::ReadStatistics(TextTable* table, bool reads)
{
    // The flag picks the parser; from there both directions take the same path through RunInto.
    std::unique_ptr<Parser> parser;
    if (reads)
        parser = std::make_unique<LatencyStatisticsParser_Read>(device);
    else
        parser = std::make_unique<LatencyStatisticsParser_Write>(device);
    return RunInto(*parser, table);
}
