/*
 * Sends one ATA command to a SATA drive by wrapping a pair of taskfiles in the controller
 * library's SATA pass-through frame. SendOpcodeCore checks the blocks, has BuildFrame fill a
 * zeroed frame, makes the library call, and then lets ReadBackRegisters and CopyDataIn take
 * registers and data out of that same frame. The two taskfiles are both input and output, so a
 * caller that repeats a command must fill them again first. TestDevice and Clone build on the same
 * send and constructor.
 */
#include "devicemanagement/CommandPath_LSI_ATA.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/Status.h"
#include "devicemanagement/LsiSataPassThroughFrame.h"
#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath_LSI_ATA";
using Frame = LsiSataPassThroughFrame;

constexpr uint8_t kFisTypeHostToDevice = 0x27;
// Bit 7 of the second FIS byte marks the FIS as carrying a command; with the bit clear a device
// takes it as a control register update.
constexpr uint8_t kFisCommandBit = 0x80;

// The image layout of the ATA paths: current taskfile, then previous taskfile.
void WriteImage(CommandImage& image, const uint8_t* first, uint8_t firstLength, const uint8_t* second,
                uint8_t secondLength)
{
    // Both lengths are clamped, so the second block gets only the room the first one leaves. Two
    // 8-byte taskfiles fill bytes 0 to 7 and 8 to 15.
    const size_t firstBytes = std::min<size_t>(firstLength, image.size());
    std::memcpy(image.data(), first, firstBytes);
    const size_t secondBytes = std::min<size_t>(secondLength, image.size() - firstBytes);
    std::memcpy(image.data() + firstBytes, second, secondBytes);
}

// The pass-through frame of one command: direction and transfer flags, the data going out, and
// the host-to-device FIS built from the current and previous taskfiles.
void BuildFrame(uint8_t* f, const AtaTaskfile& current, const AtaTaskfile& previous, uint8_t protocolFlags,
                const DataBuffer& data, uint8_t deviceId, uint16_t timeout)
{
    const uint32_t byteCount = data.Length();
    const bool dataIn = (protocolFlags & ProtocolFlags::DataIn) != 0;
    // Data-in wins when both direction flags are set, so exactly one of the three branches below
    // applies.
    const bool dataOut = !dataIn && (protocolFlags & ProtocolFlags::DataOut) != 0;
    // Without the Dma flag the transfer is marked PIO, and that includes commands that move no
    // data.
    uint32_t transfer = (protocolFlags & ProtocolFlags::Dma) ? Frame::FlagDma : Frame::FlagPio;
    if (dataIn)
    {
        f[Frame::Direction] = Frame::DataIn;
        transfer |= Frame::FlagDataIn;
    }
    else if (dataOut)
    {
        f[Frame::Direction] = Frame::DataOut;
        transfer |= Frame::FlagDataOut;
        // Relies on the caller having sized the frame as HeaderSize plus data.Length().
        if (byteCount != 0)
            std::memcpy(f + Frame::Data, data.Data(), byteCount);
    }
    else
    {
        f[Frame::Direction] = Frame::NoData;
        transfer |= Frame::FlagNoData;
    }
    f[Frame::DeviceId] = deviceId;
    WriteUInt16LE(timeout, f, Frame::Timeout);
    WriteUInt32LE(transfer, f, Frame::TransferFlags);

    // The extended registers always go out, whether or not the command is a 48-bit one.
    f[Frame::FisType] = kFisTypeHostToDevice;
    f[Frame::FisCommandBit] = kFisCommandBit;
    f[Frame::FisCommand] = current.Command;
    f[Frame::FisFeatures] = current.Features;
    f[Frame::FisLba0] = current.LbaLow;
    f[Frame::FisLba1] = current.LbaMid;
    f[Frame::FisLba2] = current.LbaHigh;
    f[Frame::FisDevice] = current.Device;
    f[Frame::FisLba3] = previous.LbaLow;
    f[Frame::FisLba4] = previous.LbaMid;
    f[Frame::FisLba5] = previous.LbaHigh;
    f[Frame::FisFeaturesHigh] = previous.Features;
    f[Frame::FisCount] = current.Count;
    f[Frame::FisCountHigh] = previous.Count;
    WriteUInt32LE(Frame::SentFisLength, f, Frame::FisLength);
    WriteUInt32LE(byteCount, f, Frame::DataLength);
}

// The registers come back whatever the call answered; Control and the previous Device and
// Command bytes keep what the caller sent.
void ReadBackRegisters(const uint8_t* f, AtaTaskfile& current, AtaTaskfile& previous)
{
    // The returned Error and Status take the places of Features and Command, which is where
    // Status() and Error() are read from afterwards.
    current.Features = f[Frame::RetError];
    current.Count = f[Frame::RetCount];
    current.LbaLow = f[Frame::RetLba0];
    current.LbaMid = f[Frame::RetLba1];
    current.LbaHigh = f[Frame::RetLba2];
    current.Device = f[Frame::RetDevice];
    current.Command = f[Frame::RetStatus];
    previous.Features = 0;
    previous.Count = f[Frame::RetCountHigh];
    previous.LbaLow = f[Frame::RetLba3];
    previous.LbaMid = f[Frame::RetLba4];
    previous.LbaHigh = f[Frame::RetLba5];
}

// The library says where its data starts and how much there is; neither may take the copy
// outside the frame or past the caller's buffer.
void CopyDataIn(const uint8_t* f, uint32_t frameLength, DataBuffer& data)
{
    // The sum is made in 64 bits: a reported FIS length of FFFFFFFFh would wrap to a small offset
    // in 32 bits, but here it lands beyond the frame and leaves no room.
    const uint64_t offset = uint64_t{Frame::ReturnedFis} + ReadUInt32LE(f, Frame::FisLength);
    const uint64_t room = offset < frameLength ? frameLength - offset : 0;
    // The smallest of three limits wins. With 512 bytes reported, a 512-byte buffer and 500 bytes
    // left in the frame, 500 are copied.
    const uint64_t count = std::min<uint64_t>({ReadUInt32LE(f, Frame::DataLength), data.Length(), room});
    if (count != 0)
        std::memcpy(data.Data(), f + offset, static_cast<size_t>(count));
}

} // namespace

CommandPath_LSI_ATA::CommandPath_LSI_ATA(const std::string& libraryPath, int32_t controllerIndex,
                                         int32_t physicalDeviceId)
    : CommandPath_LSI(libraryPath, controllerIndex, physicalDeviceId)
{
    SetType(CPType::ATA);
}

int32_t CommandPath_LSI_ATA::SendOpcodeCore(void* command, uint8_t commandLength, void* response,
                                            uint8_t responseLength, uint8_t protocolFlags, DataBuffer data)
{
    StartCommand();
    if (!IsBound())
        return Status::CommunicationFailed;
    // The last test keeps the frame length within 32 bits. A transfer of FFFFFFFFh minus
    // HeaderSize just fits; one byte more would wrap the sum to 0.
    if (command == nullptr || response == nullptr || commandLength < sizeof(AtaTaskfile) ||
        responseLength < sizeof(AtaTaskfile) || !data.IsValid() ||
        data.Length() > std::numeric_limits<uint32_t>::max() - Frame::HeaderSize)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError, "invalid taskfile or data buffer");
        return Status::BufferTooSmall;
    }
    auto* current = static_cast<AtaTaskfile*>(command);
    auto* previous = static_cast<AtaTaskfile*>(response);
    const uint32_t byteCount = data.Length();

    // Must be taken before the call, because ReadBackRegisters overwrites these same blocks.
    WriteImage(LastCommandImage(), static_cast<const uint8_t*>(command), commandLength,
               static_cast<const uint8_t*>(response), responseLength);

    const uint32_t frameLength = byteCount + Frame::HeaderSize;
    std::vector<uint8_t> frame;
    if (!NewFrame(kFile, frameLength, frame))
        return Status::LsiAtaFailed;
    uint8_t* f = frame.data();
    BuildFrame(f, *current, *previous, protocolFlags, data, static_cast<uint8_t>(GetPhysicalDeviceId() & 0xFF),
               FrameTimeout());

    LsiLibraryCommand request = MakeRequest(LsiLibraryCommand::CodeSataPassThrough, f, frameLength);
    const int32_t result = Call(request);
    ReadBackRegisters(f, *current, *previous);

    WriteImage(LastResponseImage(), static_cast<const uint8_t*>(command), commandLength,
               static_cast<const uint8_t*>(response), responseLength);

    const uint8_t status = current->Status();
    SetDeviceFault((status & AtaTaskfile::StatusDf) != 0);
    // Status 51h has the ERR bit set and counts as failed; 50h does not.
    const bool failed = (status & (AtaTaskfile::StatusBsy | AtaTaskfile::StatusErr)) != 0;

    if (result != 0)
    {
        Logger::Log(kFile, __LINE__, "SendOpcodeCore", LogError,
                    "library call failed: " + std::to_string(result));
        // A drive error found in the registers takes precedence over the library's own failure
        // code.
        return failed ? Status::AtaFailed : Status::LsiAtaFailed;
    }

    // Data is copied before the drive's status decides the result, so a command that ended with
    // ERR can still deliver bytes.
    if ((protocolFlags & ProtocolFlags::DataIn) != 0 && byteCount != 0)
        CopyDataIn(f, frameLength, data);
    return failed ? Status::AtaFailed : Status::Success;
}

bool CommandPath_LSI_ATA::TestDevice()
{
    if (!IsBound())
        return false;
    AtaTaskfile current;
    AtaTaskfile previous;
    uint8_t buffer[512] = {};
    // The result is ignored on purpose: a drive that aborts the NOP makes it AtaFailed, yet that
    // abort is the answer being looked for.
    SendOpcodeCore(&current, sizeof(current), &previous, sizeof(previous), ProtocolFlags::DataIn,
                   DataBuffer(buffer));
    const uint8_t status = current.Status();
    // All three Status values have ERR set, as ATA devices end a NOP with an abort. Registers that
    // are all zero therefore mean no answer.
    return status == 0x41 || status == 0x51 || status == 0x71 || current.Error() == AtaTaskfile::ErrorAbrt;
}

CommandPath_LSI_ATA* CommandPath_LSI_ATA::Clone() const
{
    // The caller owns the new object. It starts with the constructor's defaults, not this path's
    // timeout, and may be unbound if its own binding fails.
    return new CommandPath_LSI_ATA(GetLibraryPath(), GetControllerIndex(), GetPhysicalDeviceId());
}

} // namespace DeviceManagement
