// Every NVMe Get Features decoder, each reading its feature through the NVMe path on the fake
// kernel: the completion (status, result dwords, data) is the input.
#include "parsers/nvme/GetFeature_NVMe_Arbitration.h"
#include "parsers/nvme/GetFeature_NVMe_AsyncEventConfig.h"
#include "parsers/nvme/GetFeature_NVMe_ErrorRecovery.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptCoalescing.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptVectorConfig.h"
#include "parsers/nvme/GetFeature_NVMe_LatencyTracking.h"
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"
#include "parsers/nvme/GetFeature_NVMe_NativeMaxLBA.h"
#include "parsers/nvme/GetFeature_NVMe_NumberOfQueues.h"
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"
#include "parsers/nvme/GetFeature_NVMe_PowerManagement.h"
#include "parsers/nvme/GetFeature_NVMe_SMBus.h"
#include "parsers/nvme/GetFeature_NVMe_TempThreshold.h"
#include "parsers/nvme/GetFeature_NVMe_ThermalThrottle.h"
#include "parsers/nvme/GetFeature_NVMe_VolatileWriteCache.h"
#include "parsers/nvme/GetFeature_NVMe_WriteAtomicity.h"
#include "support/ParserCase.h"

namespace
{
// Runs one NVMe feature decoder per input against a simulated NVMe drive. Get Features is an NVMe
// admin command, so a single drive kind serves the whole table, and the input's selector byte has
// only the decoder left to choose.
constexpr FuzzDrive::Kind Nvme = FuzzDrive::Kind::Nvme;
// Row order is part of the input layout: the seeds' selector byte is a position counted from 0, so
// 0 reaches Arbitration and 13 NumberOfQueues. Inserting or reordering rows makes saved inputs
// exercise a different decoder.
const std::vector<ParserCase> kCases = {
    On<GetFeature_NVMe_Arbitration>(Nvme),
    On<GetFeature_NVMe_AsyncEventConfig>(Nvme),
    On<GetFeature_NVMe_ErrorRecovery>(Nvme),
    On<GetFeature_NVMe_InterruptCoalescing>(Nvme),
    On<GetFeature_NVMe_InterruptVectorConfig>(Nvme),
    On<GetFeature_NVMe_LatencyTracking>(Nvme),
    On<GetFeature_NVMe_LedDurationBase>(Nvme),
    On<GetFeature_NVMe_LedFormatOff>(Nvme),
    On<GetFeature_NVMe_LedFormatOn>(Nvme),
    On<GetFeature_NVMe_LedIdleState>(Nvme),
    On<GetFeature_NVMe_LedIoOff>(Nvme),
    On<GetFeature_NVMe_LedIoOn>(Nvme),
    On<GetFeature_NVMe_NativeMaxLBA>(Nvme),
    On<GetFeature_NVMe_NumberOfQueues>(Nvme),
    On<GetFeature_NVMe_PowerGovernor>(Nvme),
    On<GetFeature_NVMe_PowerManagement>(Nvme),
    On<GetFeature_NVMe_SMBus>(Nvme),
    On<GetFeature_NVMe_TempThreshold>(Nvme),
    On<GetFeature_NVMe_ThermalThrottle>(Nvme),
    On<GetFeature_NVMe_VolatileWriteCache>(Nvme),
    On<GetFeature_NVMe_WriteAtomicity>(Nvme),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // After the selector comes a scripted completion. Seed feature-13, for example, is 0x0D, flags
    // 0x02, the result 0x0000000100030A12 as eight bytes with the lowest first (12 0A 03 00 01 00
    // 00 00), then a two-byte data length of 0, so that the decoder has result dwords but no data.
    return RunParserCase(kCases, data, size);
}
