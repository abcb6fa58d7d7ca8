/*
 * Answers NVMe commands in memory and keeps a record of what was sent. SendOpcodeCore takes admin
 * commands and SendNvmeIoCore takes I/O queue commands; both call Record first, so a refused
 * command is still on record, and both lead into Answer. Answer works out the declared transfer,
 * gives a planned failure and the transfer check their chance to end the command, then asks
 * TakeReply for a scripted reply and falls back on BuiltInReply. The setters fill the tables that
 * BuiltInReply reads, while Set Features and firmware downloads are stored by BuiltInReply itself
 * for later inspection.
 */
#include "SimNvmeDrive.h"

#include <algorithm>
#include <cstring>

#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/NvmeSubmissionImage.h"

namespace QuillonTest
{

using namespace DeviceManagement;

namespace
{

// Returned for a completion whose status dword is non-zero, so the command was answered but with
// an error.
constexpr int32_t NvmeFailed = 191;
constexpr int32_t NoIoRoute = 247;

// Tail of the bytes from a byte offset. An offset at or past the end gives an empty vector rather
// than an invalid iterator range, and Answer then leaves the host buffer all zero.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    if (offset >= bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
}

} // namespace

SimNvmeReply SimNvmeReply::Data(std::vector<uint8_t> bytes)
{
    SimNvmeReply reply;
    reply.data = std::move(bytes);
    return reply;
}

// Type 0 with code 0 is the success status, so such a reply completes normally.
SimNvmeReply SimNvmeReply::Status(uint8_t statusCodeType, uint8_t statusCode)
{
    SimNvmeReply reply;
    reply.statusCodeType = statusCodeType;
    reply.statusCode = statusCode;
    return reply;
}

SimNvmeReply SimNvmeReply::Result(uint64_t result)
{
    SimNvmeReply reply;
    reply.result = result;
    return reply;
}

// Answer treats a status of 0 like an unset one, so only a non-zero value stops the command before
// data and completion are written.
SimNvmeReply SimNvmeReply::Fail(int32_t status)
{
    SimNvmeReply reply;
    reply.status = status;
    return reply;
}

SimNvmeDrive::SimNvmeDrive(const std::string& devicePath) : SimulatedDrive(CPType::NVME, "NVMe", devicePath)
{
    SetDefaultTimeout(60);
}

// Appends, which is what makes a later entry win: TakeReply searches from the back. A general
// reply can therefore be added first and overridden by a narrower one.
void SimNvmeDrive::AddReply(const SimNvmeMatch& match, const SimNvmeReply& reply, bool once)
{
    replies_.push_back(Entry{match, reply, once});
}

void SimNvmeDrive::SetIdentifyController(std::vector<uint8_t> data)
{
    identifyController_ = std::move(data);
}

void SimNvmeDrive::SetIdentifyNamespace(uint32_t nsid, std::vector<uint8_t> data)
{
    identifyNamespaces_[nsid] = std::move(data);
}

void SimNvmeDrive::SetIdentify(uint8_t cns, std::vector<uint8_t> data)
{
    identify_[cns] = std::move(data);
}

void SimNvmeDrive::SetLogPage(uint8_t logId, std::vector<uint8_t> data)
{
    logPages_[logId] = std::move(data);
}

void SimNvmeDrive::SetVendorLog(uint8_t selector, std::vector<uint8_t> image)
{
    vendorLogs_[selector] = std::move(image);
}

// Feeds Get Features only. A Set Features command does not change this value; it lands in the
// separate table that FeatureSet reads.
void SimNvmeDrive::SetFeature(uint8_t featureId, uint64_t value, std::vector<uint8_t> data)
{
    features_[featureId] = {value, std::move(data)};
}

std::optional<uint32_t> SimNvmeDrive::FeatureSet(uint8_t featureId) const
{
    auto found = featuresSet_.find(featureId);
    if (found == featuresSet_.end())
        return std::nullopt;
    return found->second;
}

// Derives the length from the command dwords alone, without looking at the host buffer, so that
// the two can be compared. A result of 0 means no data only while `known` is true.
uint32_t SimNvmeDrive::TransferBytes(const NvmeAdminCmd& command, bool ioQueue, uint32_t lbaSize, bool& known)
{
    known = true;
    if (ioQueue)
    {
        // The queue must be settled first because the opcodes overlap: 02h is Read here but Get
        // Log Page on the admin queue.
        switch (command.opcode)
        {
        case 0x00: // Flush
        case 0x04: // Write Uncorrectable
        case 0x08: // Write Zeroes
            return 0;
        case 0x01: // Write
        case 0x02: // Read
        case 0x05: // Compare
            // The block count is 0's based: a low half of 7 in cdw12 with 512-byte blocks gives 8
            // * 512 = 4096 bytes. The upper half holds flags and is masked off.
            return ((command.cdw12 & 0xFFFFu) + 1) * lbaSize;
        case 0x09: // Dataset Management
            // A 0's based count of 16-byte ranges: 0 in cdw10 means one range, 16 bytes.
            return ((command.cdw10 & 0xFFu) + 1) * 16;
        case 0x0D: // Reservation Register
        case 0x11: // Reservation Acquire
            return 16;
        case 0x15: // Reservation Release
            return 8;
        case 0x0E: // Reservation Report: 0's based dwords
            return (command.cdw10 + 1) * 4;
        default:
            known = false;
            return 0;
        }
    }
    switch (command.opcode)
    {
    case 0x06: // Identify
        return 4096;
    case 0x02: // Get Log Page: NUMDL 31:16 of cdw10, NUMDU 15:0 of cdw11, 0's based
        // With cdw10 = 007F0002h and cdw11 = 0 the count field is 7Fh, so 128 dwords or 512 bytes
        // move.
        return (((command.cdw10 >> 16) | ((command.cdw11 & 0xFFFFu) << 16)) + 1) * 4;
    case 0x11: // Firmware Image Download
        return (command.cdw10 + 1) * 4;
    case 0x0D: // Namespace Management: a create carries the namespace data
        return (command.cdw10 & 0xFu) == 0 ? 4096 : 0;
    case 0x15: // Namespace Attachment
        return 4096;
    case 0x81: // Security Send
    case 0x82: // Security Receive
        // A plain byte count, unlike the 0's based dword counts above, so nothing is added.
        return command.cdw11;
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x0C:
    case 0x10:
    case 0x80:
        return 0;
    default: // features and vendor commands carry what their caller says
        known = false;
        return 0;
    }
}

// Finds the newest entry that fits the command and uses it up if it was added for one command
// only. Empty means that no entry fits and the built-in answer applies.
std::optional<SimNvmeReply> SimNvmeDrive::TakeReply(const NvmeAdminCmd& command, bool ioQueue)
{
    for (auto entry = replies_.rbegin(); entry != replies_.rend(); ++entry)
    {
        const SimNvmeMatch& match = entry->match;
        if (match.ioQueue != ioQueue || match.opcode != command.opcode)
            continue;
        // Negative means any value. Only the low byte of cdw10 is compared, since Get Log Page
        // keeps part of its length in the upper bits.
        if (match.selector >= 0 && match.selector != static_cast<int>(command.cdw10 & 0xFFu))
            continue;
        // Compared as 64-bit values so that the broadcast nsid FFFFFFFFh stays distinct from the
        // -1 that stands for any namespace.
        if (match.nsid >= 0 && match.nsid != static_cast<int64_t>(command.nsid))
            continue;
        // Copied before the erase below, which destroys the entry.
        SimNvmeReply reply = entry->reply;
        // A reverse iterator's base() points one element past the one it refers to, so it is
        // advanced first. For the last of three entries, base() is the end and next().base() is
        // index 2, the entry itself.
        if (entry->once)
            replies_.erase(std::next(entry).base());
        return reply;
    }
    return std::nullopt;
}

// Starts from a success reply with no data, so whatever is not configured completes normally with
// a zeroed buffer, except an unknown namespace or log page. It runs only when no scripted reply
// applies, so a scripted Set Features or firmware download leaves nothing in featuresSet_ or
// firmware_.
SimNvmeReply SimNvmeDrive::BuiltInReply(const NvmeAdminCmd& command, bool ioQueue, DataBuffer data)
{
    SimNvmeReply reply;
    if (ioQueue)
        return reply;
    switch (command.opcode)
    {
    case 0x06: // Identify
    {
        const uint8_t cns = static_cast<uint8_t>(command.cdw10);
        if (cns == 1)
            reply.data = identifyController_;
        else if (cns == 0)
        {
            // Checked before the lookup because operator[] would insert an empty namespace and
            // make it look configured from then on.
            if (!identifyNamespaces_.count(command.nsid))
                return SimNvmeReply::Status(0, 0x0B); // Invalid Namespace or Format
            reply.data = identifyNamespaces_[command.nsid];
        }
        else if (identify_.count(cns))
            reply.data = identify_[cns];
        return reply;
    }
    case 0x02: // Get Log Page
    {
        const uint8_t logId = static_cast<uint8_t>(command.cdw10);
        if (!logPages_.count(logId))
            return SimNvmeReply::Status(1, 0x09); // Invalid Log Page
        // A 64-bit byte offset, low half in cdw12: cdw12 = 1000h with cdw13 = 1 gives 100001000h.
        const uint64_t offset = command.cdw12 | (static_cast<uint64_t>(command.cdw13) << 32);
        reply.data = Slice(logPages_[logId], offset);
        return reply;
    }
    case 0x0A: // Get Features
    {
        const uint8_t featureId = static_cast<uint8_t>(command.cdw10);
        if (features_.count(featureId))
        {
            reply.result = features_[featureId].first;
            reply.data = features_[featureId].second;
        }
        return reply;
    }
    case 0x09: // Set Features
        // Keeps only the latest cdw11 of each feature.
        featuresSet_[static_cast<uint8_t>(command.cdw10)] = command.cdw11;
        return reply;
    case 0xD2: // the maker's log read
    {
        const auto image = vendorLogs_.find(static_cast<uint8_t>(command.cdw12 & 0x3u));
        if (image != vendorLogs_.end())
        {
            // This offset counts dwords, not bytes as in Get Log Page: cdw13 = 128 starts at byte
            // 512.
            reply.data = Slice(image->second, static_cast<uint64_t>(command.cdw13) * 4);
            // Cuts the data to the dwords asked for, even if the host buffer is larger. The
            // minimum keeps resize from growing it, so a short image stays short and the rest is
            // zeroed in Answer.
            reply.data.resize(std::min<size_t>(reply.data.size(), static_cast<size_t>(command.cdw10) * 4));
        }
        return reply;
    }
    // Pieces are keyed by their dword offset, so sending the same offset again replaces the
    // earlier piece.
    case 0x11: // Firmware Image Download
        if (data.Data())
            firmware_[command.cdw11] = std::vector<uint8_t>(data.Data(), data.Data() + data.Length());
        return reply;
    default:
        return reply;
    }
}

// Shared path of both queues. The order matters: a planned failure or refused transfer returns
// before TakeReply, so a one-time reply stays in place for the next command.
int32_t SimNvmeDrive::Answer(SimCommand& received, NvmeAdminCmd& command, NvmeCompletion& completion,
                             DataBuffer data, bool ioQueue)
{
    bool known = true;
    received.expectedLength = TransferBytes(command, ioQueue, lbaSize_, known);
    received.expectedKnown = known;

    // What the driver would have done with the block before it reached the controller.
    command.addr = reinterpret_cast<uintptr_t>(data.Data());
    // The caller's address and length fields are overwritten with those of the buffer before the
    // submission image is built. The image is stored ahead of the failure checks, so it also
    // exists for commands that fail.
    command.data_len = data.Length();
    const NvmeSubmissionImage submission = NvmeSubmissionImage::From(command);
    std::memcpy(LastCommandImage().data(), &submission, sizeof(submission));

    if (const int32_t planned = TakePlannedFailure())
        return planned;
    if (!TransferAccepted(received))
        return TransferMismatch;

    std::optional<SimNvmeReply> scripted = TakeReply(command, ioQueue);
    // On the admin queue 09h is Set Features: a Dataset Management range list sent there (data
    // out with the deallocate attribute in cdw11) is refused with Invalid Field in Command.
    if (!ioQueue && command.opcode == 0x09 && command.cdw11 == 0x04 && !received.dataOut.empty())
        scripted = SimNvmeReply::Status(0, 0x02);
    // A scripted reply replaces the built-in one completely; the two are not merged.
    SimNvmeReply reply = scripted ? *scripted : BuiltInReply(command, ioQueue, data);
    if (reply.status && *reply.status != 0)
        return *reply.status;

    // Bit 1 of an NVMe opcode marks a controller-to-host transfer. Without this test the host's
    // outgoing data would be wiped. The buffer is cleared first so that a short reply leaves zeros
    // and not old contents.
    if ((command.opcode & 0x02) && data.Data())
    {
        std::memset(data.Data(), 0, data.Length());
        std::copy_n(reply.data.begin(), std::min<size_t>(reply.data.size(), data.Length()), data.Data());
    }
    completion = NvmeCompletion{};
    completion.dw0 = static_cast<uint32_t>(reply.result);
    completion.dw1 = static_cast<uint32_t>(reply.result >> 32);
    // The type goes above the 8-bit code: type 1 with code 09h is passed as 109h.
    completion.dw3 = NvmeCompletion::StatusDword((static_cast<uint32_t>(reply.statusCodeType) << 8) |
                                                 reply.statusCode);
    std::memcpy(LastResponseImage().data(), &completion, sizeof(completion));
    // Carries only dword 0; the upper half of a 64-bit result is found in the completion alone.
    command.result = completion.dw0;
    return completion.dw3 ? NvmeFailed : 0;
}

// The command length decides the kind: the size of NvmeAdminCmd is an admin command, 48 bytes a
// user I/O block, anything else a mismatch. Bit 0 of the opcode, the host-to-controller direction,
// tells Record whether data goes out.
int32_t SimNvmeDrive::SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                                     uint8_t protocolFlags, DataBuffer data)
{
    const bool admin = command && commandLength == sizeof(NvmeAdminCmd);
    const bool userIo = command && commandLength == 48;
    const uint8_t opcode = command ? *static_cast<const uint8_t*>(command) : 0;
    SimCommand& received =
        Record(admin ? SimRoute::NvmeAdmin : userIo ? SimRoute::NvmeUserIo : SimRoute::Other, command,
               commandLength, response, responseLength, protocolFlags, data, (opcode & 0x01) != 0);
    if (!admin)
    {
        received.expectedKnown = false;
        if (!userIo)
            return TransferMismatch;
        // User I/O blocks get no simulated answer: the response is zeroed and the outcome is a
        // planned failure, if there is one.
        if (response && responseLength)
            std::memset(response, 0, responseLength);
        return TakePlannedFailure();
    }
    NvmeCompletion completion;
    const int32_t status = Answer(received, *static_cast<NvmeAdminCmd*>(command), completion, data, false);
    // Limited to the smaller size, so a short response buffer receives a truncated completion and
    // is not overrun.
    if (response && responseLength)
        std::memcpy(response, &completion, std::min<size_t>(responseLength, sizeof(completion)));
    return status;
}

int32_t SimNvmeDrive::SendNvmeIoCore(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data)
{
    SimCommand& received = Record(SimRoute::NvmeIo, &command, sizeof(NvmeAdminCmd), &completion,
                                  sizeof(NvmeCompletion), 0, data, (command.opcode & 0x01) != 0);
    // The declared length is still recorded, but the command is refused without using up a planned
    // failure or a reply.
    if (!ioRoute_)
    {
        bool known = true;
        received.expectedLength = TransferBytes(command, true, lbaSize_, known);
        received.expectedKnown = known;
        return NoIoRoute;
    }
    return Answer(received, command, completion, data, true);
}

// The caller owns the returned object. Replies are copied by value, so a one-time reply used by
// the clone is still pending in the original.
CommandPath* SimNvmeDrive::Clone() const
{
    auto* clone = new SimNvmeDrive(GetDevicePath());
    CopyConfigurationTo(*clone);
    clone->replies_ = replies_;
    clone->identifyController_ = identifyController_;
    clone->identifyNamespaces_ = identifyNamespaces_;
    clone->identify_ = identify_;
    clone->logPages_ = logPages_;
    clone->features_ = features_;
    clone->lbaSize_ = lbaSize_;
    clone->ioRoute_ = ioRoute_;
    return clone;
}

} // namespace QuillonTest
