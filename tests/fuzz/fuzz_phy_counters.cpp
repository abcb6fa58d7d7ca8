// The SATA PHY event counter walk over log 11h, read through the log reader on the SAT path;
// the log sectors are the input.
#include "parsers/ata/PhyCountersParser.h"
#include "support/ParserCase.h"

namespace
{
const std::vector<ParserCase> kCases = {
    On<PhyCountersParser>(FuzzDrive::Kind::Sata),
    On<PhyCountersParser>(FuzzDrive::Kind::SataLegacy),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
