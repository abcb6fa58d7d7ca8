// The erase time a drive states in IDENTIFY DEVICE words 89 and 90, as the secure erase reads it
// to set the time-out of ERASE UNIT: any page of any length (the first byte picks the mode), and
// the time-out and prompt line made from it.
#include <cstddef>
#include <cstdint>

#include "features/maintenance/SecureEraseTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool enhanced = data[0] & 1;
    const SecureEraseTime::Estimate estimate =
        SecureEraseTime::FromIdentify(data + 1, static_cast<uint32_t>(size - 1), enhanced);
    const int32_t timeout = SecureEraseTime::TimeoutSeconds(estimate);
    // Never below the old two hours, never past what the kernel takes; a time the drive states
    // is always waited for in full.
    if (timeout < SecureEraseTime::MinimumSeconds || timeout > SecureEraseTime::MaximumSeconds)
        __builtin_trap();
    if (estimate.kind != SecureEraseTime::Kind::Unknown && estimate.minutes > 65532)
        __builtin_trap();
    if (estimate.kind != SecureEraseTime::Kind::Unknown &&
        static_cast<int64_t>(estimate.minutes) * 60 > timeout && timeout != SecureEraseTime::MaximumSeconds)
        __builtin_trap();
    volatile size_t sink = SecureEraseTime::Describe(estimate).size();
    (void)sink;
    return 0;
}
