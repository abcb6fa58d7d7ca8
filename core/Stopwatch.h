#pragma once

#include <cstdint>

// A wall-clock stopwatch: measures the time since construction on the real-time clock (so a
// change of the system time moves it). The offset is added to both ends and cancels.
class Stopwatch
{
public:
    // Seconds on some clock, with fraction. The default is the real-time clock.
    using Clock = double (*)();

    explicit Stopwatch(double offsetSeconds = 0.0);
    // The same on another clock (the test seam).
    Stopwatch(double offsetSeconds, Clock clock);
    ~Stopwatch();

    double GetOffset() const;
    double ElapsedSeconds() const;
    // Whole microseconds since construction; 0 when the clock went back past the start.
    uint64_t ElapsedMicroseconds() const;

    // The real-time clock in seconds, with its fraction.
    static double RealTimeNow();

private:
    double offset_;
    double start_;
    Clock clock_;
};
