// Clock and frame wait over CLOCK_MONOTONIC and nanosleep.
#include "Platform/Timing.h"

#include <errno.h>
#include <time.h>

#include "Linux/Main_Entry.h"

namespace {

int64_t g_StartTime = 0;
TimingClock g_Clock = nullptr;
int g_LastWaitSleeps = 0;

int64_t MonotonicMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

void Timing_Init() { g_StartTime = MonotonicMicroseconds(); }

int64_t Timing_Microseconds() { return g_Clock ? g_Clock() : MonotonicMicroseconds() - g_StartTime; }

int64_t Timing_StartCounter() { return g_StartTime; }

void Timing_SetClock(TimingClock clock) { g_Clock = clock; }

// The wait sleeps on an absolute deadline of the monotonic clock instead of
// polling: the kernel wakes the thread within its timer slack (tens of
// microseconds) of the due time, so a frame starts on time without a processor
// spinning through the last milliseconds. Messages are pumped when the wait
// starts, at least every PUMP_SLICE_US during a long wait, and once more at its
// end. With an injected clock the deadline is still the monotonic one; a clock
// that has not reached its end by then is pumped until it does.
void Timing_Wait(int64_t t) {
    constexpr int64_t PUMP_SLICE_US = 50000;
    g_LastWaitSleeps = 0;
    if (t <= 0) return;
    if (t >= 3000000) t = 3000000;
    const int64_t start = Timing_Microseconds();
    const int64_t end = start + t;
    const int64_t deadline = MonotonicMicroseconds() + t;
    for (;;) {
        Main_ProcessMessages();
        const int64_t now = Timing_Microseconds();
        if (now < start || now >= end) return;  // a clock that went back ends the wait too
        const int64_t mono = MonotonicMicroseconds();
        if (mono >= deadline) continue;
        const int64_t wake = deadline - mono > PUMP_SLICE_US ? mono + PUMP_SLICE_US : deadline;
        timespec ts{static_cast<time_t>(wake / 1000000), static_cast<long>((wake % 1000000) * 1000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
        ++g_LastWaitSleeps;
    }
}

void Timing_Sleep(int64_t microseconds) { Timing_Wait(microseconds); }

int Timing_LastWaitSleeps() { return g_LastWaitSleeps; }

int String_ExpandHashNewlines(char* text) {
    if (!text) return -1;
    // '#' and '\' are single bytes that never occur inside a UTF-8 sequence, so
    // the rewrite can go byte by byte; only lead bytes count as characters.
    const char* in = text;
    char* out = text;
    int written = 0;
    char previous = 0;
    while (*in) {
        char c = *in++;
        if (c == '#' && previous == '\\' && out > text) {
            out[-1] = '#';
            previous = '#';
            continue;
        }
        *out++ = (c == '#') ? '\r' : c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++written;
        previous = c;
    }
    *out = 0;
    return written;
}
