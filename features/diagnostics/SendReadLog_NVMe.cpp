/*
 * Reads the listed segments from an NVMe drive with a vendor command, in pieces that fit one
 * transfer. Two offsets run through the loops: one in dwords within the drive's log and one in
 * bytes within the caller's buffer. A failed piece ends its segment but not the run, and the
 * failure is remembered until the end.
 */
#include "features/diagnostics/SendReadLog_NVMe.h"

#include <string>

#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace ReadLog
{

namespace
{
const char* const SourceName = "SendReadLog_NVMe";
// nvmeVendorSpecific's direction code of a controller-to-host transfer.
constexpr uint8_t DataIn = 1;
} // namespace

SendReadLog_NVMe::SendReadLog_NVMe(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                                   FeatureCallbacks* featureCallbacks)
    : SendReadLog(boundDevice, logAddressValue, sectors, featureCallbacks)
{
    SendReadLog_NVMe::Initialize();
}

SendReadLog_NVMe::~SendReadLog_NVMe() = default;

void SendReadLog_NVMe::Initialize()
{
    InitializeWith(SourceName, nvmeCommandSet);
}

bool SendReadLog_NVMe::Execute()
{
    if (!OpenReadRun(SourceName, nvmeCommandSet))
        return false;

    const Attribute* namespaceId = device->FindAttribute(DeviceManagement::DevAttr::NamespaceId.GetName());
    // A missing or empty namespace attribute falls back to NoNamespace.
    const uint32_t nsid = namespaceId != nullptr && namespaceId->GetSize() > 0 ? namespaceId->GetUInt32() : NoNamespace;
    auto* nvme = static_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);

    uint64_t dwordOffset = 0;
    uint64_t byteOffset = 0;
    bool allGood = true;
    for (uint32_t segmentLength : segments)
    {
        // Only whole dwords are read: a length of 10 gives 2 dwords, and one below 4 sends
        // nothing.
        uint32_t dwords = segmentLength / 4;
        // The flag resets the log offset alone; the buffer offset runs on. Segments of 6000 and
        // 4096 bytes start at dwords 0 and 1500 without the flag, at 1024 both with it, and at
        // bytes 0 and 6000 of the buffer either way.
        if (segmentFlag != 0)
            dwordOffset = FlaggedDwordOffset;
        while (dwords != 0)
        {
            const uint32_t chunk = dwords < MaximumDwords ? dwords : MaximumDwords;
            dwords -= chunk;
            const uint32_t bytes = chunk * 4;
            bool failed = false;
            // The buffer is checked before every command, so no drive reply lands past its end.
            if (byteOffset + bytes > length || dwordOffset > UINT32_MAX)
            {
                failed = true;
            }
            else
            {
                DeviceManagement::NvmeCompletion completion;
                const DeviceManagement::DataBuffer piece(buffer + byteOffset, bytes);
                failed = nvme->nvmeVendorSpecific(Opcode, nsid, chunk, 0, static_cast<uint32_t>(logAddress & 0x3),
                                                  static_cast<uint32_t>(dwordOffset), 0, 0, DataIn, bytes,
                                                  &completion, piece) != Status::Success;
            }
            if (failed)
            {
                // The next segment is still read; the failure stands.
                allGood = FailRead(SourceName, "Read Log command failed.");
                break;
            }
            dwordOffset += chunk;
            byteOffset += bytes;
        }
    }
    // PassRead would overwrite the failure with Success, so it runs only when no piece failed.
    // `allGood` is not set back to true by later segments.
    return allGood && PassRead(SourceName);
}

} // namespace ReadLog
