/*
 * Sends SCSI commands to a drive by placing the CDB and any outgoing data in the controller
 * library's SCSI pass-through frame. Transfer does the whole exchange and reports only whether the
 * library carried it; SendOpcodeCore then judges the returned sense, while TestDevice calls
 * Transfer directly and applies its own looser test. Sense travels between them in a separate
 * 32-byte array, so the verdict does not depend on the size of the caller's sense buffer.
 */
#include "devicemanagement/CommandPath_LSI_SCSI.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/LsiScsiPassThroughFrame.h"
#include "devicemanagement/commands/ProtocolFlags.h"
#include "devicemanagement/commands/ScsiSense.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_LSI_SCSI";
using Frame = LsiScsiPassThroughFrame;

// SendOpcodeCore compares the first CDB byte with these two opcodes to choose how the sense is
// judged.
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kAtaPassThrough12 = 0xA1;

} // namespace

CommandPath_LSI_SCSI::CommandPath_LSI_SCSI(const std::string& libraryPath, int32_t controllerIndex,
                                           int32_t physicalDeviceId)
    : CommandPath_LSI(libraryPath, controllerIndex, physicalDeviceId)
{
    SetType(CPType::SCSI);
}

int32_t CommandPath_LSI_SCSI::Transfer(uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength,
                                       uint8_t protocolFlags, DataBuffer data, uint8_t (&returnedSense)[32])
{
    StartCommand();
    // Cleared before the first exit, so each early return leaves zeros here rather than stale
    // stack bytes.
    std::memset(returnedSense, 0, sizeof(returnedSense));
    if (!IsBound())
        return Status::CommunicationFailed;
    // A null sense pointer is accepted when its length is 0; the sense still reaches the caller
    // through returnedSense.
    if (cdb == nullptr || cdbLength == 0 || (sense == nullptr && senseLength != 0) || !data.IsValid() ||
        data.Length() > std::numeric_limits<uint32_t>::max() - Frame::HeaderSize)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "invalid command, sense or data buffer");
        return Status::BufferTooSmall;
    }
    // Has to come before the copies into the command image and the frame: 16 bytes pass, 17 are
    // refused.
    if (cdbLength > Frame::CdbRoom)
    {
        // The frame holds 16 CDB bytes; a longer CDB would run into the sense area.
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    "a " + std::to_string(cdbLength) + "-byte CDB cannot pass through the LSI library");
        return Status::NotSupported;
    }
    const uint32_t byteCount = data.Length();

    CommandImage& lastCommand = LastCommandImage();
    std::memcpy(lastCommand.data(), cdb, cdbLength);

    const uint32_t frameLength = byteCount + Frame::HeaderSize;
    std::vector<uint8_t> frame;
    if (!NewFrame(kFile, frameLength, frame))
        return Status::ScsiFailed;
    uint8_t* f = frame.data();

    WriteUInt16LE(static_cast<uint16_t>(GetPhysicalDeviceId() & 0xFF), f, Frame::DeviceId);
    f[Frame::Constant1] = 1;
    f[Frame::Constant0] = 0;
    // Data-in is tested first, so it wins if both direction flags are set.
    if (protocolFlags & ProtocolFlags::DataIn)
    {
        f[Frame::Direction] = Frame::DataIn;
    }
    else if (protocolFlags & ProtocolFlags::DataOut)
    {
        f[Frame::Direction] = Frame::DataOut;
        if (byteCount != 0)
            std::memcpy(f + Frame::Data, data.Data(), byteCount);
    }
    else
    {
        f[Frame::Direction] = Frame::NoData;
    }
    WriteUInt16LE(FrameTimeout(), f, Frame::Timeout);
    f[Frame::CdbLength] = cdbLength;
    std::memcpy(f + Frame::Cdb, cdb, cdbLength);
    WriteUInt32LE(byteCount, f, Frame::DataLength);

    LsiLibraryCommand request = MakeRequest(LsiLibraryCommand::CodeScsiPassThrough, f, frameLength);
    const int32_t result = Call(request);
    // On this exit the caller's CDB, sense and data buffers are still untouched, because the
    // copies back come later.
    if (result != 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "library call failed: " + std::to_string(result));
        return Status::ScsiFailed;
    }

    // The CDB block is also an output: it receives the bytes the frame holds after the call.
    std::memcpy(cdb, f + Frame::Cdb, cdbLength);
    std::memcpy(returnedSense, f + Frame::Sense, Frame::SenseRoom);
    if (sense != nullptr)
    {
        // The frame returns 32 sense bytes; a larger buffer gets zeros after them, never the
        // frame's length field or data.
        const size_t copied = std::min<size_t>(senseLength, Frame::SenseRoom);
        // An 18-byte buffer gets the first 18 sense bytes and no padding; a 64-byte one gets 32
        // sense bytes and 32 zeros.
        std::memcpy(sense, returnedSense, copied);
        std::memset(sense + copied, 0, senseLength - copied);
        std::memcpy(LastResponseImage().data(), returnedSense, copied);
    }
    if (byteCount != 0)
    {
        // The reported length is capped at what the frame and the buffer hold. If 96 of 512 bytes
        // are reported, only the first 96 are replaced.
        const uint32_t count = std::min(ReadUInt32LE(f, Frame::DataLength), byteCount);
        std::memcpy(data.Data(), f + Frame::Data, count);
    }
    return Status::Success;
}

int32_t CommandPath_LSI_SCSI::SendOpcodeCore(void* command, uint8_t commandLength, void* response,
                                             uint8_t responseLength, uint8_t protocolFlags, DataBuffer data)
{
    // Transfer takes a reference to an array of exactly 32 bytes, so this compiles only while
    // SenseRoom is 32.
    uint8_t returned[Frame::SenseRoom];
    auto* cdb = static_cast<uint8_t*>(command);
    const int32_t status = Transfer(cdb, commandLength, static_cast<uint8_t*>(response), responseLength,
                                    protocolFlags, data, returned);
    if (status != Status::Success)
        return status;

    // The library only carries the command; what the drive said is in the sense data.
    const ScsiSense decoded(returned, sizeof(returned));
    // Reading cdb[0] is valid here because Transfer refuses a null or empty CDB and that case has
    // already returned.
    const bool ataPassThrough = cdb[0] == kAtaPassThrough16 || cdb[0] == kAtaPassThrough12;
    if (decoded.ReportsNoFailure(ataPassThrough))
        return Status::Success;
    Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, decoded.Text());
    return Status::ScsiFailed;
}

bool CommandPath_LSI_SCSI::TestDevice()
{
    if (!IsBound())
        return false;
    // Byte 4 is the allocation length, 255, which stays within the 512-byte buffer.
    uint8_t cdb[6] = {0x03, 0, 0, 0, 0xFF, 0};
    uint8_t sense[32] = {};
    uint8_t data[512] = {};
    uint8_t returned[Frame::SenseRoom];
    // Going through Transfer skips the sense verdict and its error log, so a drive that reports a
    // condition still counts as present.
    const int32_t status =
        Transfer(cdb, sizeof(cdb), sense, sizeof(sense), ProtocolFlags::DataIn, DataBuffer(data), returned);
    if (status != Status::Success)
        return false;
    // This looks at the sense returned with the command, not at the sense data that REQUEST SENSE
    // itself delivers into the data buffer.
    return sense[0] == 0 || sense[0] == 0x70;
}

CommandPath_LSI_SCSI* CommandPath_LSI_SCSI::Clone() const
{
    // The caller owns the clone and should check IsBound, since the constructor binds the library
    // anew and can fail.
    return new CommandPath_LSI_SCSI(GetLibraryPath(), GetControllerIndex(), GetPhysicalDeviceId());
}

} // namespace DeviceManagement
