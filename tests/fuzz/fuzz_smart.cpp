// The SMART decoders: SMART READ DATA with its thresholds on the SAT path, the NVMe health log
// on the NVMe path, and the option's parser over both; replies and pages are the input.
#include "parsers/ata/SmartParser.h"
#include "parsers/ata/SmartParserCore_ATA.h"
#include "parsers/nvme/SmartParserCore_NVMe.h"
#include "support/ParserCase.h"

namespace
{
using K = FuzzDrive::Kind;
const std::vector<ParserCase> kCases = {
    On<SmartParserCore_ATA>(K::Sata), On<SmartParserCore_ATA>(K::SataLegacy), On<SmartParserCore_NVMe>(K::Nvme),
    On<SmartParser>(K::Sata),         On<SmartParser>(K::Nvme),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
