// The latency-tracking statistics log and the endurance analysis, each read from its pages on the
// SAT path and the NVMe path; replies and pages are the input.
#include "features/diagnostics/EnduranceAnalyzer.h"
#include "features/diagnostics/LatencyTracking.h"
#include "support/ParserCase.h"

namespace
{
using K = FuzzDrive::Kind;
ParserCase Endurance(K kind)
{
    return {kind, [](DeviceManagement::Device* device) { return new EnduranceAnalyzer(device, nullptr); }};
}
const std::vector<ParserCase> kCases = {
    On<LatencyTracking>(K::Sata), On<LatencyTracking>(K::Nvme), Endurance(K::Sata), Endurance(K::Nvme),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
