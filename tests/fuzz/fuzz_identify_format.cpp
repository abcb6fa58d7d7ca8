// The identify formatters as "-identify" runs them: the front end's IdentifyParser on an ATA
// drive (SAT path) or an NVMe namespace (NVMe path) in each mode, and the controller formatter
// the way the parser drives it on an adapter: a zero-filled 4096-byte buffer, ReadData, then
// FormatText and the row split. Replies are the input; tables are built, not printed.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Platform.h"
#include "devicemanagement/DevAttr.h"
#include "parsers/identify/IdentifyParser.h"
#include "parsers/identify/ParseIdentify_NVMe_Controller.h"
#include "support/FuzzDrive.h"

namespace
{
constexpr int32_t kModes[] = {IdentifyMode::Default,          IdentifyMode::ActiveNamespaces,
                              IdentifyMode::AllocatedNamespaces, IdentifyMode::Namespace,
                              IdentifyMode::AttachedControllers, IdentifyMode::AllControllers};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    const uint8_t kind = selector % 4;
    if (kind == 3)
    {
        FuzzDrive target(FuzzDrive::Kind::Nvme, input);
        ParseIdentify_NVMe_Controller formatter(&target.drive);
        uint8_t* buffer = AllocZeroed(ParseIdentify::DataSize);
        if (formatter.GetStatus() == 1 && formatter.ReadData(buffer))
            ParseIdentify::AddRowText(*formatter.GetTable(), formatter.FormatText(buffer));
        FreeBuffer(buffer);
        return 0;
    }
    const FuzzDrive::Kind kinds[] = {FuzzDrive::Kind::Sata, FuzzDrive::Kind::SataLegacy, FuzzDrive::Kind::Nvme};
    FuzzDrive target(kinds[kind], input);
    if (selector & 0x80)
        target.Set(DeviceManagement::DevAttr::NVME_1_2_Supported, true);
    IdentifyParser parser(&target.drive, kModes[(selector >> 2) % 6]);
    if (parser.GetStatus() == 1)
        parser.Execute();
    return 0;
}
