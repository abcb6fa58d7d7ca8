#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "features/settings/SCT.h"

// SCT Write Same (action 0002h): the drive fills a range of logical sectors with a repeated
// 32-bit pattern by itself, in the background. The sector carries the start LBA (words 2-5), the
// count (words 6-9) and the pattern (words 10-11). Execute sends it, polls the SCT status sector
// once a second while the drive reports the command running, and re-issues the command for what
// remains of the range when the drive stopped short.
//
// Destructive: "-write_same" asks before anything but the eligibility checks reaches the drive,
// unless "-force" is given, and after a "y" to a drive in no use checks again that it is still
// free; the drive is held exclusively while it writes.
class SCT_Write_Same : public SCT
{
public:
    static constexpr uint16_t Action = 0x0002;
    // Status sector fields the run reads.
    static constexpr size_t DeviceStateOffset = 10;
    static constexpr size_t ExtendedStatusOffset = 14;
    static constexpr size_t StatusLbaOffset = 40;
    static constexpr uint8_t BackgroundCommandRunning = 5;
    static constexpr uint16_t StatusCompleted = 0x0000;
    static constexpr uint16_t StatusRunning = 0xFFFF;

    // Type 0 to 3 pick the function (pattern or sector, background or foreground); any other
    // type is type 0.
    SCT_Write_Same(DeviceManagement::Device* device, int32_t type, uint64_t startLba, uint64_t count,
                   uint32_t pattern, FeatureCallbacks* featureCallbacks);
    ~SCT_Write_Same() override;

    // Sends, polls and re-issues; 0 when the range was written, 4 when the drive does not answer,
    // 331 when a status read fails after the drive took the command, otherwise 167. Prints the progress line and a final line feed.
    bool Execute() override;
    // SCT's checks (again), then 256 for a RAID member of the SATA product line (a warning, not
    // a refusal) and 118 outside the SATA product line.
    void Initialize() override;

    uint64_t GetStartLba() const { return startLba_; }
    uint64_t GetCount() const { return count_; }

    // What the poll waits between two status reads; the tests replace it.
    using Sleeper = std::function<void(int32_t seconds)>;
    void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    // The sleeper every new object starts with (SleepSeconds unless a test set another).
    static void SetDefaultSleeper(Sleeper sleeper);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

private:
    // One SMART WRITE LOG of the sector; false when it failed.
    bool Issue();

    uint64_t startLba_ = 0;
    uint64_t count_ = 0;
    Sleeper sleeper_;
};
