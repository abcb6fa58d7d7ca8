// The SCT decoders on the SAT path: the data tables (latency statistics, custom PHY settings,
// EM status, HDA temperature, PHY speed) and the feature-control readers; the command's
// status, the table sectors and the returned registers are the input. The two readers that
// also serve NVMe drives are run there too.
#include "parsers/ata/CustomPhySettings.h"
#include "parsers/ata/EMStatus.h"
#include "parsers/ata/HDATemperature.h"
#include "parsers/ata/PLICapTestTimeIntervalParser.h"
#include "parsers/ata/PhySpeedParser.h"
#include "parsers/ata/PowerGovernorModeParser.h"
#include "parsers/ata/ReadCommandLatencyStatistics.h"
#include "parsers/ata/TempLoggingIntervalParser.h"
#include "parsers/ata/Word47ToggleParser.h"
#include "parsers/ata/WriteCacheReorderingStateParser.h"
#include "parsers/ata/WriteCacheStateParser.h"
#include "parsers/ata/WriteCommandLatencyStatistics.h"
#include "parsers/nvme/SMBusAddressParser.h"
#include "support/ParserCase.h"

namespace
{
using K = FuzzDrive::Kind;
const std::vector<ParserCase> kCases = {
    On<ReadCommandLatencyStatistics>(K::Sata),
    On<WriteCommandLatencyStatistics>(K::Sata),
    On<CustomPhySettings>(K::Sata),
    On<EMStatus>(K::Sata),
    On<HDATemperature>(K::Sata),
    On<PhySpeedParser>(K::Sata),
    On<PLICapTestTimeIntervalParser>(K::Sata),
    On<PowerGovernorModeParser>(K::Sata),
    On<PowerGovernorModeParser>(K::Nvme),
    On<SMBusAddressParser>(K::Sata),
    On<SMBusAddressParser>(K::Nvme),
    On<TempLoggingIntervalParser>(K::Sata),
    On<Word47ToggleParser>(K::Sata),
    On<WriteCacheReorderingStateParser>(K::Sata),
    On<WriteCacheStateParser>(K::Sata),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
