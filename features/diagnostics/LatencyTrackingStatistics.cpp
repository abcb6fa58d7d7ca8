/*
 * Holds what the protocol back ends share, chiefly running a prepared statistics parser and
 * collecting its rows for the caller.
 */
#include "features/diagnostics/LatencyTrackingStatistics.h"

#include "cli/Parser.h"
#include "core/TextTable.h"

LatencyTrackingStatistics::LatencyTrackingStatistics(DeviceManagement::Device* boundDevice) : device(boundDevice) {}

LatencyTrackingStatistics::~LatencyTrackingStatistics() = default;

int32_t LatencyTrackingStatistics::RunInto(Parser& parser, TextTable* table)
{
    // A parser that isn't ready is not executed; its setup status becomes the result.
    int32_t result = parser.GetStatus();
    if (result == Status::Ready)
    {
        parser.Execute();
        result = parser.GetStatus();
        // A missing table on either side skips the copy but keeps Success.
        if (result == Status::Success && parser.GetTable() != nullptr && table != nullptr)
            table->AddRows(*parser.GetTable());
    }
    return result;
}
