/*
 * Loads a firmware image into an NVMe controller and makes it active. Execute checks the image and
 * then calls Run under the longer command timeout. Run sends the pieces in order, commits them
 * once the last is accepted, and hands over to nvmeReset, which waits until the controller answers
 * again. Sizes and offsets are counted in dwords, and turned into bytes only to reach into the
 * image and size the buffers.
 */
#include "features/maintenance/SendFirmware_NVMe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "products/Products.h"

namespace
{

namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SendFirmware_NVMe";

constexpr uint32_t PieceBytes = SendFirmware_NVMe::PieceDwords * 4;
constexpr uint8_t IdentifyControllerCns = 0x01;
constexpr uint32_t IdentifyBytes = 4096;
// Firmware Image Download's offset field (CDW11) counts dwords in 32 bits.
constexpr uint64_t MaximumDwordOffset = 0xFFFFFFFFull;
// nvmeReset's answer without an "NVME" command set to check the controller with; the caller only
// tells success from failure.
constexpr int32_t NoNvmeCommandSet = -1;

// Rounds up without adding to the size first, so a size near the 64-bit limit cannot wrap. 4097
// bytes give 1024 + 1 = 1025 dwords.
uint64_t DwordsOf(uint64_t size)
{
    return size / 4 + (size % 4 != 0 ? 1 : 0);
}

bool FitsDwordOffsets(uint64_t size)
{
    const uint64_t dwords = DwordsOf(size);
    // Zero would wrap in the subtraction below; the empty image is left for CheckImage to refuse.
    if (dwords == 0)
        return true;
    // The integer division gives the start of the last piece, the largest offset sent: for 1025
    // dwords, 1024 / 1024 * 1024 = 1024.
    return (dwords - 1) / SendFirmware_NVMe::PieceDwords * SendFirmware_NVMe::PieceDwords <= MaximumDwordOffset;
}

} // namespace

SendFirmware_NVMe::SendFirmware_NVMe(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SendFirmware(boundDevice, featureCallbacks)
{
}

SendFirmware_NVMe::~SendFirmware_NVMe() = default;

// Nothing to probe here: the status stays at the 1 the base constructor set.
void SendFirmware_NVMe::Initialize() {}

// Overridden because the base declares it pure virtual; Run never calls it.
bool SendFirmware_NVMe::DownloadSegment(const uint8_t*, uint16_t, uint32_t)
{
    return false;
}

bool SendFirmware_NVMe::Execute()
{
    // An empty image would commit whatever the controller held from an earlier download.
    if (!CheckImage(FitsDwordOffsets(imageSize)))
        return false;
    // The reset wait in Run falls under this timeout too, and nvmeReset takes its number of
    // retries from it.
    return RunUnderTimeout(DownloadTimeoutSeconds, [this]() { return Run(); });
}

bool SendFirmware_NVMe::Run()
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
        return Fail(Status::FirmwareUpdateFailed);

    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Sending the firmware.");
    const uint64_t dwords = DwordsOf(imageSize);
    // Held as a double so that the progress step below is not cut to a whole number. 1025 dwords
    // make 2 pieces of 42.5 points each, so progress shows 47 and then 90.
    const double pieces = static_cast<double>(dwords / PieceDwords + (dwords % PieceDwords != 0 ? 1 : 0));
    std::vector<uint8_t> piece(PieceBytes, 0);
    DeviceManagement::NvmeCompletion completion;

    double accumulated = 5.0;
    uint64_t offset = 0;
    uint64_t remaining = dwords;
    while (remaining > 0)
    {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(remaining, PieceDwords));
        const uint64_t start = offset * 4;
        // Stops the copy at the end of the image: with 4097 bytes the second piece is 1 dword, but
        // only 1 byte is copied and 3 stay zero.
        const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(count) * 4, imageSize - start);
        // A final partial dword goes out zero-padded.
        std::memset(piece.data(), 0, piece.size());
        std::memcpy(piece.data(), imageData + start, static_cast<size_t>(bytes));
        completion = {};
        DeviceManagement::DataBuffer data(piece.data(), count * 4);
        // The narrowing of the offset loses nothing, because Execute has already checked the
        // largest one with FitsDwordOffsets.
        if (nvme->nvmeFirmwareImageDownload(count, static_cast<uint32_t>(offset), &completion, data) != Status::Success)
        {
            SetProgress(90);
            // Leaving here skips the commit, so a partly sent image is not activated.
            return Fail(Status::FirmwareUpdateFailed);
        }
        accumulated += 85.0 / pieces;
        SetProgress(static_cast<int32_t>(accumulated));
        remaining -= count;
        offset += count;
    }

    SetProgress(90);
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Activating the firmware.");
    // Cleared so that the status codes read below cannot be left over from the last piece.
    completion = {};
    if (nvme->nvmeFirmwareActivate(CommitSlot, CommitAction, &completion, DeviceManagement::DataBuffer()) !=
        Status::Success)
    {
        // For other products a failed commit is final. The device is not null here, since
        // RunUnderTimeout does not run the download without one.
        if (device->GetStringAttribute(DevAttr::Product) != PRODUCTS::Garrow)
            return Fail(Status::FirmwareUpdateFailed);
        const uint8_t type = completion.StatusCodeType();
        const uint8_t code = completion.StatusCode();
        Logger::Log(SourceName, __LINE__, "Execute", LogDebug,
                    "Status Code Type = 0x " + ToHexString(type, 0) + "Status Code = 0x " + ToHexString(code, 0));
        // Only this pair of codes counts as a commit that went through; it carries on to the reset
        // below like a success.
        if (type != CommandSpecificStatus || code != ActivationNeedsSubsystemReset)
            return Fail(Status::FirmwareUpdateFailed);
    }

    // Must follow the commit, since commit action 1 takes effect at a reset.
    if (nvmeReset() != Status::Success)
        return Fail(Status::FirmwareUpdateFailed);
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Rescan System Devices.");
    if (DeviceManagement::AdapterManager::RescanSystemDevices() != 0)
        return Fail(Status::FirmwareUpdateFailed);
    return true;
}

int32_t SendFirmware_NVMe::nvmeReset()
{
    Logger::Log(SourceName, __LINE__, "nvmeReset", LogDebug, "Issue adapter reset.");
    auto* parent = device != nullptr ? dynamic_cast<DeviceManagement::Adapter*>(device->GetParent()) : nullptr;
    if (parent != nullptr)
    {
        const int32_t reset = parent->ResetAdapter();
        if (reset != Status::Success)
            return reset;
    }
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
        return NoNvmeCommandSet;
    std::vector<uint8_t> identify(IdentifyBytes, 0);
    DeviceManagement::NvmeCompletion completion;
    int32_t result = nvme->nvmeIdentify(IdentifyControllerCns, 0, 0, &completion, DeviceManagement::DataBuffer(identify));
    // The first Identify above goes out with no wait; each retry comes after a one-second sleep.
    // With the 200 seconds Run works under, that is at most 200 retries. The identify data is not
    // looked at, only whether the command succeeded.
    for (int32_t i = 0; result != Status::Success && i < device->GetTimeout(); ++i)
    {
        Logger::Log(SourceName, __LINE__, "nvmeReset", LogDebug, "Waiting for NVMe reset. Count = " + std::to_string(i));
        Sleep(1);
        completion = {};
        result = nvme->nvmeIdentify(IdentifyControllerCns, 0, 0, &completion, DeviceManagement::DataBuffer(identify));
    }
    return result;
}
