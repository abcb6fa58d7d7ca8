// Every NVMe log-page decoder, each reading its page through the NVMe path on the fake kernel:
// the completion and the page bytes are the input.
#include "parsers/nvme/ChangedNamespaceListParser.h"
#include "parsers/nvme/CommandsEffectsParser.h"
#include "parsers/nvme/EMStatisticsParser.h"
#include "parsers/nvme/ErrorInfoParser.h"
#include "parsers/nvme/FirmwareSlotInfoParser.h"
#include "parsers/nvme/LatencyStatisticsParser_Read.h"
#include "parsers/nvme/LatencyStatisticsParser_Write.h"
#include "parsers/nvme/SMARTAttributesParser.h"
#include "parsers/nvme/SMARTHealthLogParser.h"
#include "parsers/nvme/TempStatisticsParser.h"
#include "support/ParserCase.h"

namespace
{
constexpr FuzzDrive::Kind Nvme = FuzzDrive::Kind::Nvme;
const std::vector<ParserCase> kCases = {
    On<ChangedNamespaceListParser>(Nvme), On<CommandsEffectsParser>(Nvme),
    On<EMStatisticsParser>(Nvme),         On<ErrorInfoParser>(Nvme),
    On<FirmwareSlotInfoParser>(Nvme),     On<LatencyStatisticsParser_Read>(Nvme),
    On<LatencyStatisticsParser_Write>(Nvme), On<SMARTAttributesParser>(Nvme),
    On<SMARTHealthLogParser>(Nvme),       On<TempStatisticsParser>(Nvme),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
