#include "features/diagnostics/LatencyTrackingStatistics.h"

LatencyTrackingStatistics::LatencyTrackingStatistics(DeviceManagement::Device* boundDevice) : device(boundDevice) {}

LatencyTrackingStatistics::~LatencyTrackingStatistics() = default;
