#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "devicemanagement/commands/AtaTaskfile.h"
#include "tests/support/FakeKernel.h"

namespace QuillonTest
{

// An ATA device behind Linux's SATA translation (libata) as the fake kernel's SCSI node: it
// takes ATA PASS-THROUGH(12/16), hands the taskfile to the device model and answers with the
// sense data the kernel builds, in the layout of the chosen kernel generation. Other CDBs get
// the few answers libata gives itself (REQUEST SENSE, INQUIRY; the rest ILLEGAL REQUEST).
class FakeSatDevice
{
public:
    enum class Kernel
    {
        Legacy, // before 6.10: fixed sense with the registers at bytes 8-11
        Sat,    // 6.10 and later: fixed sense with the registers in the INFORMATION field
    };

    // The registers a command reaches the device with (previous = the 48-bit high bytes).
    struct AtaCommand
    {
        DeviceManagement::AtaTaskfile current;
        DeviceManagement::AtaTaskfile previous;
        bool lba48 = false;
        uint8_t protocol = 0;
        std::vector<uint8_t> dataOut;
        uint32_t transferLength = 0;
    };
    // What the device returns: registers as in the current taskfile returned (Features = Error,
    // Command = Status) and the previous one (high bytes), plus data-in.
    struct AtaResult
    {
        DeviceManagement::AtaTaskfile current;
        DeviceManagement::AtaTaskfile previous;
        std::vector<uint8_t> dataIn;
    };
    using Device = std::function<AtaResult(const AtaCommand&)>;

    FakeSatDevice(Kernel kernel, Device device);

    ScsiReply operator()(const ScsiRequest& request) const;
    ScsiResponder Responder() const;

    // The sense libata writes for a command that ended with these registers.
    static std::vector<uint8_t> ErrorSense(Kernel kernel, const AtaResult& result, bool lba48);
    static std::vector<uint8_t> StatusReturnSense(const AtaResult& result, bool lba48);
    // A device that aborts everything it does not know and answers IDENTIFY-style reads with
    // zeros: Status 51h, Error 04h.
    static AtaResult Aborted();
    static AtaResult Completed(std::vector<uint8_t> data = {});

    // Set the VALID bit (F0h) in fixed sense, as some kernels do.
    void SetValidBit(bool valid) { validBit_ = valid; }
    // The drive's logical sector size, which a transfer counted in logical sectors (T_TYPE)
    // moves per block; 512 unless set.
    void SetLogicalSectorSize(uint32_t bytes) { logicalSectorSize_ = bytes; }

private:
    Kernel kernel_;
    Device device_;
    bool validBit_ = false;
    uint32_t logicalSectorSize_ = 512;
};

} // namespace QuillonTest
