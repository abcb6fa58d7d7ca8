// The vendor log layouts (event log, assert log, Nlog) read whole through the log reader: the
// first read, the length the layout takes from its header, the second read of that length (in
// segments on NVMe) and the rework after it (the Nlog compaction). On the SAT path and the NVMe
// path, for products and firmware levels that pick each layout; the pages are the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "devicemanagement/DevAttr.h"
#include "features/diagnostics/ReadLog_AssertLog.h"
#include "features/diagnostics/ReadLog_EventLog.h"
#include "features/diagnostics/ReadLog_Nlog.h"
#include "products/Products.h"
#include "support/FuzzDrive.h"

namespace
{
const std::string* const kProducts[] = {&PRODUCTS::Belvorn, &PRODUCTS::Kastrin,  &PRODUCTS::Polvary,
                                        &PRODUCTS::Merrowick, &PRODUCTS::Fannock, &PRODUCTS::Dunvarra};
const char* const kFirmware[] = {"0100", "0300", "0014", "0400"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    const bool nvme = selector & 0x01;
    const std::string& product = *kProducts[(selector >> 3) % 6];
    FuzzDrive target(nvme ? FuzzDrive::Kind::Nvme : FuzzDrive::Kind::Sata, input, product);
    target.Set(DeviceManagement::DevAttr::Firmware, std::string(kFirmware[(selector >> 6) & 3]));
    std::unique_ptr<Feature> log;
    switch ((selector >> 1) % 3)
    {
    case 0:
        log = std::make_unique<ReadLog::ReadLog_EventLog>(&target.drive, nullptr);
        break;
    case 1:
        log = std::make_unique<ReadLog::ReadLog_AssertLog>(&target.drive, nullptr);
        break;
    default:
        log = std::make_unique<ReadLog::ReadLog_Nlog>(&target.drive, nullptr);
        break;
    }
    if (log->GetStatus() == 1)
        log->Execute();
    return 0;
}
