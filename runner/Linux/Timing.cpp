// Clock and frame wait over CLOCK_MONOTONIC and nanosleep.
#include "Platform/Timing.h"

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

void Timing_Wait(int64_t t) {
    g_LastWaitSleeps = 0;
    if (t <= 0) return;
    if (t >= 3000000) t = 3000000;
    const int64_t start = Timing_Microseconds();
    const int64_t end = start + t;
    if (t >= 2000) {
        int64_t ms = (t - 1000) / 1000;
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
        while (nanosleep(&ts, &ts) != 0) {
        }
        ++g_LastWaitSleeps;
    }
    int64_t now;
    do {
        Main_ProcessMessages();
        now = Timing_Microseconds();
    } while (start <= now && now < end);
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
