/*
 * Measures elapsed time as the difference between two readings of a clock function, one taken at
 * construction and one at each query. Nothing is stopped or reset.
 */
#include "core/Stopwatch.h"

#include <ctime>

Stopwatch::Stopwatch(double offsetSeconds) : Stopwatch(offsetSeconds, &Stopwatch::RealTimeNow)
{
}

// A null clock falls back to the real-time clock, so the queries can call it unchecked.
Stopwatch::Stopwatch(double offsetSeconds, Clock clock)
    : offset_(offsetSeconds), start_(0.0), clock_(clock != nullptr ? clock : &Stopwatch::RealTimeNow)
{
    start_ = clock_() + offset_;
}

Stopwatch::~Stopwatch() = default;

double Stopwatch::GetOffset() const
{
    return offset_;
}

double Stopwatch::ElapsedSeconds() const
{
    return (clock_() + offset_) - start_;
}

uint64_t Stopwatch::ElapsedMicroseconds() const
{
    // Written as "not greater than zero" so that a NaN from the clock also ends in 0, before the
    // cast to an unsigned type.
    double micro = (clock_() * 1000000.0 + offset_ * 1000000.0) - start_ * 1000000.0;
    // A clock set back past the start gives 0 rather than a wrapped-around huge count.
    if (!(micro > 0.0))
    {
        return 0;
    }
    return static_cast<uint64_t>(micro);
}

double Stopwatch::RealTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
