/*
 * Holds what a simulated drive needs whatever its protocol: the history of received commands, a
 * planned one-time failure and the check of the buffer length. A subclass calls Record first,
 * fills in the expected length, and then consults TakePlannedFailure and TransferAccepted before
 * it answers. SimCommand keeps raw bytes and turns them into typed blocks on request.
 */
#include "SimulatedDrive.h"

#include <cstring>

namespace QuillonTest
{

using namespace DeviceManagement;

AtaTaskfile SimCommand::Current() const
{
    AtaTaskfile taskfile;
    // A block that is too short leaves the default taskfile instead of reading past the bytes.
    if (command.size() >= sizeof(AtaTaskfile))
        std::memcpy(&taskfile, command.data(), sizeof(AtaTaskfile));
    return taskfile;
}

// The second taskfile of the pair arrives in the response block, so it is read from the copy taken
// before the drive answered.
AtaTaskfile SimCommand::Previous() const
{
    AtaTaskfile taskfile;
    if (response.size() >= sizeof(AtaTaskfile))
        std::memcpy(&taskfile, response.data(), sizeof(AtaTaskfile));
    return taskfile;
}

NvmeAdminCmd SimCommand::Nvme() const
{
    NvmeAdminCmd block;
    if (command.size() >= sizeof(NvmeAdminCmd))
        std::memcpy(&block, command.data(), sizeof(NvmeAdminCmd));
    return block;
}

uint8_t SimCommand::Opcode() const
{
    // The command code is the last-but-one byte of the 8-byte taskfile; the other routes start
    // with their opcode.
    if (route == SimRoute::Ata)
        return Byte(6);
    return Byte(0);
}

SimulatedDrive::SimulatedDrive(const std::string& type, const std::string& name, const std::string& devicePath)
{
    // Never opens a node: the drive is the path.
    SetDevicePath(devicePath);
    SetType(type);
    SetName(name);
}

SimulatedDrive::~SimulatedDrive() = default;

const SimCommand& SimulatedDrive::Last() const
{
    // Static, so the returned reference stays valid when there is no command.
    static const SimCommand none;
    return commands_.empty() ? none : commands_.back();
}

std::vector<SimCommand> SimulatedDrive::CommandsWithOpcode(uint8_t opcode) const
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : commands_)
        if (command.Opcode() == opcode)
            found.push_back(command);
    return found;
}

bool SimulatedDrive::TestDevice()
{
    return answers_;
}

// Copies the caller's bytes, so reusing those buffers does not change the history. The returned
// reference points into commands_ and may dangle after another Record or a ClearCommands.
SimCommand& SimulatedDrive::Record(SimRoute route, const void* command, uint8_t commandLength, const void* response,
                                   uint8_t responseLength, uint8_t protocolFlags, DataBuffer data, bool dataOut)
{
    SimCommand received;
    received.route = route;
    if (command && commandLength)
    {
        const auto* bytes = static_cast<const uint8_t*>(command);
        received.command.assign(bytes, bytes + commandLength);
    }
    if (response && responseLength)
    {
        const auto* bytes = static_cast<const uint8_t*>(response);
        received.response.assign(bytes, bytes + responseLength);
    }
    received.protocolFlags = protocolFlags;
    received.timeoutSeconds = GetTimeout();
    received.dataValid = data.IsValid();
    received.dataLength = data.IsValid() ? data.Length() : 0;
    if (dataOut && data.IsValid() && data.Data())
        received.dataOut.assign(data.Data(), data.Data() + data.Length());
    commands_.push_back(std::move(received));
    if (watcher_)
        watcher_(*this, commands_.back());
    return commands_.back();
}

int32_t SimulatedDrive::TakePlannedFailure()
{
    const int32_t status = failNext_;
    failNext_ = 0;
    return status;
}

// An invalid buffer is refused even when strict is off. In strict mode a 512-byte buffer for a
// 4096-byte command is refused too, unless the expected length is unknown.
bool SimulatedDrive::TransferAccepted(const SimCommand& command) const
{
    if (!command.dataValid)
        return false;
    if (!strict_ || !command.expectedKnown)
        return true;
    return command.dataLength == command.expectedLength;
}

// The history and a pending planned failure stay with the original.
void SimulatedDrive::CopyConfigurationTo(SimulatedDrive& clone) const
{
    clone.strict_ = strict_;
    clone.answers_ = answers_;
    clone.SetDeviceFault(GetDeviceFault());
    clone.SetTimeout(GetTimeout());
    clone.watcher_ = watcher_;
}

} // namespace QuillonTest
