// What a group of instances adds to the room's step, read from paired steps of one room. Timing
// whole runs of a room with the group and without it, one after the other, compares two rooms
// that have drifted apart (room_game's own step moves by a factor of two over a run); here the
// same room is stepped with the group in its passes and with the group deactivated, in turns,
// and only the difference inside each pair is kept:
// - a pair's two steps start from room states one step apart, and which half goes first is
//   drawn at random for each pair, so the room's own drift and rhythms fall out;
// - the group is listed again before each step, so what it made in the step before (bullets,
//   bursts, debris) goes out with it;
// - deactivated instances run no event, are met by no collision question and draw nothing: the
//   difference is the group's events, the runner's work on the group's instances (motion,
//   alarms, the lists' walks, boxes) and the other instances' questions that would meet them;
// - every timed step follows the same change of the room's lists (the group taken out, and for
//   the half with it put back), so the collision index's rebuild after a change is in both and
//   cancels;
// - each step is timed in this thread's processor time, which leaves out the time it waits
//   while other processes run (a busy machine still slows it through the caches it shares).
// The room's own step varies from step to step (some of its objects work every few steps) and a
// busy machine moves it further, so single differences spread far wider than their median: the
// figures are the median of the pairs' differences with the bounds that hold it with 95%
// confidence, the differences' quartiles, and each side's median. Taking the group out and
// putting it back (the lists brought up to date) is outside the timing.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Step.h"

namespace bench {

// This thread's processor time, in microseconds.
inline double ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The value below which a share `q` of the figures lies (nearest rank); 0 for none.
inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// The lower (side -1) or upper (side 1) bound that holds the median with 95% confidence: the
// figures at the ranks n/2 -+ 0.98 sqrt(n), which assume nothing of the figures' spread.
inline double MedianBound(const std::vector<double>& v, int side) {
    if (v.size() < 2) return Quantile(v, 0.5);
    const double n = static_cast<double>(v.size());
    const double r = std::clamp(n / 2 + side * 0.98 * std::sqrt(n), 0.0, n - 1);
    return Quantile(v, r / (n - 1));
}

// Takes the instances out of every pass of the room, or puts them back, and brings the room's
// lists up to date at once rather than in the next step.
inline void SetGroupActive(const std::vector<CInstance*>& group, bool active) {
    for (CInstance* i : group) Instance_SetDeactivated(i, !active);
    UpdateActiveLists();
}

// The room's live, active instances that `member` picks.
template <typename Member>
std::vector<CInstance*> Group(Member member) {
    std::vector<CInstance*> out;
    for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
        if (!i->m_marked && !i->m_deactivated && member(i)) out.push_back(i);
    return out;
}

struct PairedFigures {
    std::vector<double> with, without, added;  // us a step, one each a pair
    double groupSize = 0;                      // the group's mean instance count when taken out
    bool restored = true;                      // the group was out, or back, as each step asked

    double AddedMedian() const { return Quantile(added, 0.5); }
    // The bounds that hold the median of the differences with 95% confidence.
    double AddedLow() const { return MedianBound(added, -1); }
    double AddedHigh() const { return MedianBound(added, 1); }
    double WithMedian() const { return Quantile(with, 0.5); }
    double WithoutMedian() const { return Quantile(without, 0.5); }
};

// `pairs` pairs of steps, `step()` being one step (or frame) of the room and `member(i)` whether
// instance i is of the group. `afterStep(withGroup)` runs after each timed step, outside the
// timing (to read what the step left, such as draw calls). With `control` the group is put back
// before the second half's step too: both halves are the same room, and the differences show
// what the method reads where there is nothing to find. `seed` draws the halves' order (a caller
// that runs one pair at a time gives each its own).
template <typename Member, typename Step, typename AfterStep>
PairedFigures PairedSteps(int pairs, Member member, Step step, AfterStep afterStep, bool control = false,
                          uint32_t seed = 20261217) {
    PairedFigures f;
    f.with.reserve(static_cast<size_t>(pairs));
    f.without.reserve(static_cast<size_t>(pairs));
    f.added.reserve(static_cast<size_t>(pairs));
    double counted = 0;
    // Every timed step follows the same change of the lists: the group taken out, and for the
    // half with it, put back.
    auto half = [&](bool withGroup) {
        const std::vector<CInstance*> group = Group(member);
        if (!withGroup) counted += static_cast<double>(group.size());
        SetGroupActive(group, false);
        if (withGroup || control) SetGroupActive(group, true);
        for (const CInstance* i : group) f.restored &= i->m_deactivated == !(withGroup || control);
        const double t0 = ThreadCpuMicros();
        step();
        const double us = ThreadCpuMicros() - t0;
        afterStep(withGroup);
        if (!withGroup && !control) SetGroupActive(group, true);  // none of it went in the step
        return us;
    };
    // Which half goes first is drawn for each pair: a fixed alternation would line up with the
    // room's own rhythms (objects that work every 4, 5 or 20 steps) and read them as the group's.
    std::mt19937 order(seed);
    for (int k = 0; k < pairs; ++k) {
        const bool withFirst = (order() & 1u) != 0;
        const double first = half(withFirst);
        const double second = half(!withFirst);
        const double with = withFirst ? first : second, without = withFirst ? second : first;
        f.with.push_back(with);
        f.without.push_back(without);
        f.added.push_back(with - without);
    }
    f.groupSize = pairs > 0 ? counted / pairs : 0;
    return f;
}

}  // namespace bench
