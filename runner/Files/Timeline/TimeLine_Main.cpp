// The timeline table and CTimeLine.
#include "Files/Timeline/TimeLine_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Files/Base/Form_Image.h"
#include "Files/Base/Game_State.h"
#include "Files/Base/NameIndex.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Value/Value.h"

namespace {

// Keeps the game's timelines in a table of slots, reads them from the data file, compiles their
// moments and runs single moments as timeline events. A slot owns its CTimeLine, which in turn
// owns the event records of its moments. CTimeLine holds steps and entries in two parallel vectors
// sorted by step, so an insertion or removal has to touch both at the same index. Lookups by name
// go through a separate index that is marked stale when the table is loaded, freed or loses a
// slot.
struct TimeLineSlot {
    CTimeLine* timeline = nullptr;
    std::string name;
    bool named = false;
};

std::vector<TimeLineSlot> g_TimeLines;

}  // namespace

// ---- CTimeLine ---------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
    for (TimelineMomentEntry& e : m_entries) delete e.event;
    m_entries.clear();
    m_steps.clear();
}

// The entry is a copy, but its event pointer still belongs to the timeline and must not be deleted
// by the caller.
TimelineMomentEntry CTimeLine::GetMomentEvent(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? m_entries[i] : TimelineMomentEntry{};
}

// Out of range gives 0, which can also be a real step, so the result alone does not tell a bad
// index.
int32_t CTimeLine::GetMomentTime(int32_t i) const { return i >= 0 && i < GetMomentCount() ? m_steps[i] : 0; }

// The steps are kept ascending, so every search is a binary one.
int32_t CTimeLine::FindMoment(int32_t step) const {
    const int32_t i = InsertionIndex(step);
    return i < GetMomentCount() && m_steps[i] == step ? i : -1;
}

int32_t CTimeLine::FindMomentAtOrAfter(double position) const {
    // The first step not below the position (none is below NaN).
    auto at = std::partition_point(m_steps.begin(), m_steps.end(),
                                   [position](int32_t s) { return static_cast<double>(s) < position; });
    // Equals the moment count when every step is below the position: with steps 10, 20, 30,
    // position 15 gives 1 and 35 gives 3.
    return static_cast<int32_t>(at - m_steps.begin());
}

int32_t CTimeLine::FindMomentAtOrBefore(double position) const {
    // The last step not above the position (none is above NaN).
    auto after = std::partition_point(m_steps.begin(), m_steps.end(),
                                      [position](int32_t s) { return !(static_cast<double>(s) > position); });
    // Gives -1 when every step is above the position: with steps 10, 20, 30, position 15 gives 0
    // and 5 gives -1.
    return static_cast<int32_t>(after - m_steps.begin()) - 1;
}

int32_t CTimeLine::InsertionIndex(int32_t step) const {
    return static_cast<int32_t>(std::lower_bound(m_steps.begin(), m_steps.end(), step) - m_steps.begin());
}

// An occupied step keeps what it has; SetMomentScript is the one that replaces it, and
// AddMomentEvent replaces too.
void CTimeLine::AddMomentScript(int32_t step, int32_t script) {
    if (FindMoment(step) >= 0) return;
    int32_t at = InsertionIndex(step);
    m_steps.insert(m_steps.begin() + at, step);
    m_entries.insert(m_entries.begin() + at, TimelineMomentEntry{nullptr, script});
}

void CTimeLine::AddMomentEvent(int32_t step, CEvent* event) {
    int32_t existing = FindMoment(step);
    if (existing >= 0) {
        // A step holds one moment: a later record replaces the earlier one.
        delete m_entries[existing].event;
        m_entries[existing] = TimelineMomentEntry{event, -1};
        return;
    }
    int32_t at = InsertionIndex(step);
    m_steps.insert(m_steps.begin() + at, step);
    m_entries.insert(m_entries.begin() + at, TimelineMomentEntry{event, -1});
}

// Changes an existing moment only; a step without one is left without. An event record held there
// is deleted, as the script takes its place.
void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
    int32_t i = FindMoment(step);
    if (i < 0) return;
    delete m_entries[i].event;
    m_entries[i] = TimelineMomentEntry{nullptr, script};
}

void CTimeLine::ClearMoment(int32_t step) {
    int32_t i = FindMoment(step);
    if (i < 0) return;
    delete m_entries[i].event;
    m_entries.erase(m_entries.begin() + i);
    m_steps.erase(m_steps.begin() + i);
}

void CTimeLine::LoadFromChunk(uint32_t offset) {
    Clear();
    uint32_t count = Form_Count(offset + 4ull, 8);
    m_steps.reserve(count);
    m_entries.reserve(count);
    // The moments are kept in file order while they are read, then ordered by
    // step once: a file in any order loads in n log n.
    bool ascending = true;
    for (uint32_t i = 0; i < count; ++i) {
        // The entry is the name's position, the count, then 8-byte pairs of step and record
        // position. Pair 2 has its step at offset + 24 and its record at offset + 28. The 64-bit
        // constants keep the sums from wrapping at 32 bits.
        int32_t step = Form_I32(offset + 8ull + 8ull * i);
        uint32_t record = Form_U32(offset + 12ull + 8ull * i);
        // A moment without a record runs nothing.
        // The record is an object event record: its sub-kind word, then the actions.
        // The timeline owns the event before it is read.
        CEvent* event = record ? new CEvent() : nullptr;
        // The comparison is strict, so a repeated step also clears the flag and OrderMoments gets
        // to drop the duplicate.
        ascending = ascending && (m_steps.empty() || m_steps.back() < step);
        m_steps.push_back(step);
        m_entries.push_back(TimelineMomentEntry{event, -1});
        if (event) event->Load(record + 4ull);
    }
    if (!ascending) OrderMoments();
}

void CTimeLine::OrderMoments() {
    std::vector<int32_t> order(m_steps.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort must be stable: moments at one step stay in file order, so the last of a run is the
    // latest record. File steps 30, 10, 30 give the order 1, 0, 2; entry 0 is dropped and the
    // steps become 10, 30.
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) { return m_steps[a] < m_steps[b]; });
    std::vector<int32_t> steps;
    std::vector<TimelineMomentEntry> entries;
    steps.reserve(order.size());
    entries.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t i = order[k];
        // A step holds one moment: a later record replaces the earlier one.
        if (k + 1 < order.size() && m_steps[order[k + 1]] == m_steps[i]) {
            delete m_entries[i].event;
            continue;
        }
        steps.push_back(m_steps[i]);
        entries.push_back(m_entries[i]);
    }
    m_steps.swap(steps);
    m_entries.swap(entries);
}

// Sets the current-event globals for each moment before compiling it, with `index` as the object,
// and stops at the first event that fails. Moments without an event record are passed over.
bool CTimeLine::Compile(int32_t index) {
    g_CurrentEventType = EVENT_TIMELINE;
    g_CurrentEventObject = index;
    for (int32_t i = 0; i < GetMomentCount(); ++i) {
        g_CurrentEventNumber = m_steps[i];
        if (m_entries[i].event && !m_entries[i].event->Compile()) return false;
    }
    return true;
}

// ---- The table -------------------------------------------------------------------

namespace {
// The names of the filled, named slots: the first slot of a name wins.
NameIndex g_TimeLineIndex;
void FillTimeLineIndex(NameIndex& index) {
    for (int32_t i = 0; i < TimeLine_GetCount(); ++i)
        if (g_TimeLines[i].timeline && g_TimeLines[i].named) index.AddFirst(g_TimeLines[i].name.c_str(), i);
}
}  // namespace

void TimeLine_Init() { TimeLine_Free(); }

void TimeLine_Load(uint32_t offset, uint32_t /*size*/) {
    TimeLine_Free();
    uint32_t count = Form_Count(offset, 4);
    g_TimeLines.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Form_U32(offset + 4ull + 4ull * i);
        // A zero position leaves the slot empty but in place, so later timelines keep their index
        // from the file.
        if (entry == 0) continue;
        const char* name = Form_String(Form_U32(entry));
        g_TimeLines[i].name = name ? name : "";
        // Remembers a missing name apart from an empty one: an unnamed slot is left out of the
        // name index and reported as "<undefined>".
        g_TimeLines[i].named = name != nullptr;
        g_TimeLines[i].timeline = new CTimeLine();  // owned before it is read
        g_TimeLines[i].timeline->LoadFromChunk(entry);
    }
    g_TimeLineIndex.MarkStale();
}

void TimeLine_Free() {
    for (TimeLineSlot& s : g_TimeLines) delete s.timeline;
    g_TimeLines.clear();
    g_TimeLineIndex.MarkStale();
}

int32_t TimeLine_GetCount() { return static_cast<int32_t>(g_TimeLines.size()); }

bool TimeLine_Exists(int32_t index) { return index >= 0 && index < TimeLine_GetCount() && g_TimeLines[index].timeline; }

CTimeLine* TimeLine_Get(int32_t index) { return TimeLine_Exists(index) ? g_TimeLines[index].timeline : nullptr; }

const char* TimeLine_GetName(int index) {
    if (!TimeLine_Exists(index) || !g_TimeLines[index].named) return "<undefined>";
    return g_TimeLines[index].name.c_str();
}

int32_t TimeLine_Find(const char* name) {
    if (!name) return -1;
    return g_TimeLineIndex.Find(name, FillTimeLineIndex);
}

int32_t TimeLine_Add() {
    int32_t index = TimeLine_GetCount();
    char name[32];
    // The prefix is 13 characters and an index at most 10 digits, so with the terminator 24 of the
    // 32 bytes are used at most.
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_TimeLines.push_back(TimeLineSlot{new CTimeLine(), name, true});
    // A stale index needs no entry here, since FillTimeLineIndex goes over the whole table, this
    // slot included.
    if (!g_TimeLineIndex.IsStale()) g_TimeLineIndex.AddFirst(name, index);
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    delete g_TimeLines[index].timeline;
    // Closes the gap, so every later timeline moves down by one: after deleting 1, the former 2 is
    // 1. The name index holds the old numbers and has to be marked stale.
    g_TimeLines.erase(g_TimeLines.begin() + index);
    g_TimeLineIndex.MarkStale();
    return true;
}

bool TimeLine_Prepare() {
    for (int32_t i = 0; i < TimeLine_GetCount(); ++i)
        if (g_TimeLines[i].timeline && !g_TimeLines[i].timeline->Compile(i)) return false;
    return true;
}

void Event_PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    if (g_RunState.newRoom != -1) return;
    CTimeLine* t = TimeLine_Get(timeline);
    if (!t) return;
    TimelineMomentEntry entry = t->GetMomentEvent(moment);
    if (entry.IsEmpty()) return;
    // The moment may run inside another event, whose type, number and object are put back at the
    // end.
    const int savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber, savedObject = g_CurrentEventObject;
    g_CurrentEventType = EVENT_TIMELINE;
    // The event number is the step, not the moment's index: moment 0 at step 30 runs as number 30.
    g_CurrentEventNumber = t->GetMomentTime(moment);
    g_CurrentEventObject = timeline;
    if (entry.event) {
        entry.event->Execute(self, other);
    } else {
        // The script gets no arguments and its result is not used, only released.
        Value result;
        Script_Execute(entry.script, self, other, 0, &result, nullptr);
        Value_Free(&result);
    }
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    g_CurrentEventObject = savedObject;
}
