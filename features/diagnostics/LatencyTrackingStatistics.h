#pragma once

#include <cstdint>

#include "core/Status.h"

class Parser;
class TextTable;

namespace DeviceManagement
{
class Device;
}

// The device side of latency tracking: whether it is on, switching it, and the latency
// statistics of read or write commands. Each operation makes one command object of the
// settings or parser subsystems, runs it when it is ready, takes its status and deletes it.
class LatencyTrackingStatistics
{
public:
    virtual ~LatencyTrackingStatistics();

    // 1 when the drive is served, else 118; sends nothing.
    virtual void Initialize() = 0;
    // True when the drive reports tracking on; the status is the query's.
    virtual bool IsEnabled() = 0;
    // The switch's status, also stored.
    virtual int32_t SetEnabled(bool enable) = 0;
    // Appends the statistics rows to the table; 0, or the failing status (not stored).
    virtual int32_t ReadStatistics(TextTable* table, bool reads) = 0;

    int32_t GetStatus() const { return status; }
    void SetStatus(int32_t value) { status = value; }

protected:
    explicit LatencyTrackingStatistics(DeviceManagement::Device* boundDevice);
    // Runs a statistics parser made ready for the drive and appends its rows to the table; 0,
    // or the parser's failing status.
    static int32_t RunInto(Parser& parser, TextTable* table);

    DeviceManagement::Device* device = nullptr; // not owned
    int32_t status = Status::NotRun;
};
