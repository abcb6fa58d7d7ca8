#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "SimulatedDrive.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace QuillonTest
{

// What the NVMe controller answers to one command.
struct SimNvmeReply
{
    std::vector<uint8_t> data;  // controller-to-host bytes; the rest of the transfer is zero
    uint8_t statusCodeType = 0; // a non-zero status makes the path return 191
    uint8_t statusCode = 0;
    uint64_t result = 0;        // completion dwords 0 and 1
    std::optional<int32_t> status; // the path fails with this (minus errno, ...) and nothing comes back

    static SimNvmeReply Data(std::vector<uint8_t> bytes);
    static SimNvmeReply Status(uint8_t statusCodeType, uint8_t statusCode);
    static SimNvmeReply Result(uint64_t result);
    static SimNvmeReply Fail(int32_t status);
};

// Which commands a reply answers: queue, opcode and, where given, cdw10 bits 7:0 (the CNS of
// Identify, the log identifier of Get Log Page, the feature of Get/Set Features) and the nsid.
struct SimNvmeMatch
{
    bool ioQueue = false;
    uint8_t opcode = 0;
    int selector = -1;
    int64_t nsid = -1;
};

// An NVMe controller behind the Linux NVMe driver (path type "NVMe", name "NVMe"). Admin commands
// arrive through SendOpcode, NVM commands through SendNvmeIo (the I/O queue of their nsid; refused
// with 247 when the drive is set to have no I/O route). It answers from its reply table, newest
// entry first, then from its Identify structures, log pages and feature values; other commands
// succeed with zero data. Get Log Page serves from its log page offset.
class SimNvmeDrive : public SimulatedDrive
{
public:
    explicit SimNvmeDrive(const std::string& devicePath = "/dev/nvme-sim0");

    void AddReply(const SimNvmeMatch& match, const SimNvmeReply& reply, bool once = false);

    void SetIdentifyController(std::vector<uint8_t> data);
    void SetIdentifyNamespace(uint32_t nsid, std::vector<uint8_t> data);
    // Identify of any other CNS (namespace lists, controller lists, ...).
    void SetIdentify(uint8_t cns, std::vector<uint8_t> data);
    void SetLogPage(uint8_t logId, std::vector<uint8_t> data);
    // The maker's log read with admin opcode D2h: cdw10 dwords from dword offset cdw13 of the
    // image chosen by cdw12 bits 1:0 (zero past its end).
    void SetVendorLog(uint8_t selector, std::vector<uint8_t> image);
    // Get Features of `featureId` answers with this result (and data, for features that have some).
    void SetFeature(uint8_t featureId, uint64_t value, std::vector<uint8_t> data = {});
    // The logical block size Compare moves.
    void SetLbaSize(uint32_t bytes) { lbaSize_ = bytes; }
    void SetIoRoute(bool available) { ioRoute_ = available; }
    // Firmware Image Download pieces by dword offset.
    const std::map<uint32_t, std::vector<uint8_t>>& FirmwarePieces() const { return firmware_; }
    // The last Set Features value of a feature (cdw11), when one was set.
    std::optional<uint32_t> FeatureSet(uint8_t featureId) const;

    // Bytes the command declares; `known` false where the controller cannot tell.
    static uint32_t TransferBytes(const DeviceManagement::NvmeAdminCmd& command, bool ioQueue, uint32_t lbaSize,
                                  bool& known);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DeviceManagement::DataBuffer data) override;
    int32_t SendNvmeIoCore(DeviceManagement::NvmeAdminCmd& command, DeviceManagement::NvmeCompletion& completion,
                           DeviceManagement::DataBuffer data) override;
    DeviceManagement::CommandPath* Clone() const override;

private:
    struct Entry
    {
        SimNvmeMatch match;
        SimNvmeReply reply;
        bool once = false;
    };
    int32_t Answer(SimCommand& received, DeviceManagement::NvmeAdminCmd& command,
                   DeviceManagement::NvmeCompletion& completion, DeviceManagement::DataBuffer data, bool ioQueue);
    std::optional<SimNvmeReply> TakeReply(const DeviceManagement::NvmeAdminCmd& command, bool ioQueue);
    SimNvmeReply BuiltInReply(const DeviceManagement::NvmeAdminCmd& command, bool ioQueue,
                              DeviceManagement::DataBuffer data);

    std::vector<Entry> replies_;
    std::vector<uint8_t> identifyController_;
    std::map<uint32_t, std::vector<uint8_t>> identifyNamespaces_;
    std::map<uint8_t, std::vector<uint8_t>> identify_;
    std::map<uint8_t, std::vector<uint8_t>> logPages_;
    std::map<uint8_t, std::vector<uint8_t>> vendorLogs_;
    std::map<uint8_t, std::pair<uint64_t, std::vector<uint8_t>>> features_;
    std::map<uint8_t, uint32_t> featuresSet_;
    std::map<uint32_t, std::vector<uint8_t>> firmware_;
    uint32_t lbaSize_ = 512;
    bool ioRoute_ = true;
};

} // namespace QuillonTest
