// The identify formatters: the ATA IDENTIFY DEVICE table on the SAT path, and the NVMe
// controller, namespace and list tables on the NVMe path, each from an Identify reply that is
// the input. The tables are built, not printed.
#include "parsers/identify/ParseIdentify_ATA.h"
#include "parsers/identify/ParseIdentify_NVMe_Controller.h"
#include "parsers/identify/ParseIdentify_NVMe_ControllerList.h"
#include "parsers/identify/ParseIdentify_NVMe_Namespace.h"
#include "parsers/identify/ParseIdentify_NVMe_NamespaceList.h"
#include "support/ParserCase.h"

namespace
{
constexpr FuzzDrive::Kind Nvme = FuzzDrive::Kind::Nvme;
template <class List, int32_t Cns>
ParserCase ListOn()
{
    return {Nvme, [](DeviceManagement::Device* device) { return new List(device, Cns); }};
}
const std::vector<ParserCase> kCases = {
    On<ParseIdentify_ATA>(FuzzDrive::Kind::Sata),
    On<ParseIdentify_ATA>(FuzzDrive::Kind::SataLegacy),
    On<ParseIdentify_NVMe_Controller>(Nvme),
    On<ParseIdentify_NVMe_Namespace>(Nvme),
    ListOn<ParseIdentify_NVMe_NamespaceList, 0x02>(),
    ListOn<ParseIdentify_NVMe_NamespaceList, 0x10>(),
    ListOn<ParseIdentify_NVMe_ControllerList, 0x12>(),
    ListOn<ParseIdentify_NVMe_ControllerList, 0x13>(),
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunParserCase(kCases, data, size);
}
