// CTimeLine: a list of moments, each a step number and what runs at it.
#pragma once

#include <cstdint>
#include <vector>

class CEvent;

// What a moment runs: an event record owned by the timeline, or a script (not
// owned), or nothing.
struct TimelineMomentEntry {
    CEvent* event = nullptr;
    int32_t script = -1;
    bool IsEmpty() const { return !event && script < 0; }
};

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Fills the timeline from a TMLN entry at `offset` of the data file.
    void LoadFromChunk(uint32_t offset);
    bool Compile(int32_t index);
    void Clear();

    int32_t GetMomentCount() const { return static_cast<int32_t>(m_steps.size()); }
    // The entry of moment i (an empty entry out of range).
    TimelineMomentEntry GetMomentEvent(int32_t i) const;
    int32_t GetMomentTime(int32_t i) const;
    int32_t FindMoment(int32_t step) const;
    int32_t FindMomentAtOrAfter(double position) const;
    int32_t FindMomentAtOrBefore(double position) const;
    void AddMomentScript(int32_t step, int32_t script);
    void SetMomentScript(int32_t step, int32_t script);
    void ClearMoment(int32_t step);
    // Adds a moment that runs an event record (the timeline owns it).
    void AddMomentEvent(int32_t step, CEvent* event);

private:
    // Where a moment at `step` stands or would be inserted.
    int32_t InsertionIndex(int32_t step) const;
    // Orders moments read in file order by step; of several at one step the
    // last stays.
    void OrderMoments();
    // Steps are strictly ascending: at most one moment per step.
    std::vector<TimelineMomentEntry> m_entries;
    std::vector<int32_t> m_steps;
};
