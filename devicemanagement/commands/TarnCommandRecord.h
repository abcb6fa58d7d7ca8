#pragma once

#include <cstddef>
#include <cstdint>

namespace DeviceManagement
{

// One Tarn command with its request and its response, 40 bytes with this exact layout: the
// command set builds one as the command block and the caller passes another as the data record,
// which supplies the request payload and receives the result. Records are always copied whole.
struct TarnCommandRecord
{
    // Mailbox interface: 1 smbus, 2 smm, 4 host, 8 media management.
    uint8_t Selector = 0;
    uint8_t Opcode = 0;
    uint8_t SubOpcode = 0;
    // Request payload: InputLength bytes at InputData, owned by the caller and only read. A null
    // InputData is an empty payload whatever the length says.
    uint32_t InputLength = 0;
    const uint8_t* InputData = nullptr;
    // Response payload: 128 bytes after a completed exchange, in a new buffer that the holder of
    // the record owns and frees with ReleaseTarnOutput.
    uint32_t OutputLength = 0;
    uint8_t* OutputData = nullptr;
    // The status word of the answer; 1 when the simulator could not be started.
    uint32_t Status = 0;
};

static_assert(sizeof(TarnCommandRecord) == 40, "the Tarn command record is 40 bytes");
static_assert(offsetof(TarnCommandRecord, Opcode) == 1 && offsetof(TarnCommandRecord, SubOpcode) == 2);
static_assert(offsetof(TarnCommandRecord, InputLength) == 4 && offsetof(TarnCommandRecord, InputData) == 8);
static_assert(offsetof(TarnCommandRecord, OutputLength) == 16 && offsetof(TarnCommandRecord, OutputData) == 24);
static_assert(offsetof(TarnCommandRecord, Status) == 32);

// The size of every response payload.
inline constexpr uint32_t TarnOutputLength = 128;

// Frees the response buffer of a record and clears its output fields.
inline void ReleaseTarnOutput(TarnCommandRecord& record)
{
    delete[] record.OutputData;
    record.OutputData = nullptr;
    record.OutputLength = 0;
}

} // namespace DeviceManagement
