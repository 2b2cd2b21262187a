// Asynchronous events seen from a running world: posted result maps reach the
// instances that have the event, newest first, with the map in async_load,
// and are destroyed after; progress records report on every pass.
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// What one delivery found.
struct Delivery {
    std::string object;  // "a" or "b"
    int kind;
    double asyncLoad;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
};

double AsyncLoadVariable(CInstance* self) {
    Value v;
    double d = -999;
    if (Variable_GetValue(self, Variable_FindBuiltIn("async_load"), ARRAY_INDEX_NONE, &v)) Value_GetNumber(&v, &d);
    Value_Free(&v);
    return d;
}

int LiveMaps() {
    int n = 0;
    for (int i = 0; i < g_DSMaps.count; ++i) n += g_DSMaps.Valid(i) ? 1 : 0;
    return n;
}

int PendingRecords() {
    int n = 0;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) ++n;
    return n;
}

int32_t MapWith(double n) {
    const int32_t m = DS_CreateMap();
    DS_MapAddReal(m, "n", n);
    return m;
}

class AsyncEventsTest : public WorldTest {
protected:
    // o_a has the HTTP event (62, h0) and the save-and-load event (72, h1);
    // o_b has 72 (h2) and the recording event (73, h3). One instance of each.
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        Variable_InitBuiltIns();
        Async_ClearRequests();
        Buffer_FreeAll();
        DS_FreeAll();
        a_ = form_.addObject({.name = "o_a", .events = {{ev_other, 62, {0}}, {ev_other, 72, {1}}}});
        b_ = form_.addObject({.name = "o_b", .events = {{ev_other, 72, {2}}, {ev_other, 73, {3}}}});
        form_.addRoom({.name = "room_a", .instances = {{.object = a_}, {.object = b_}}});
        Record(0, "a", 62);
        Record(1, "a", 72);
        Record(2, "b", 72);
        Record(3, "b", 73);
        Load();
        StartGame();
        Calls().clear();
    }
    void TearDown() override {
        Async_ClearRequests();
        Buffer_FreeAll();
        DS_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Code_Function_Free();
        WorldTest::TearDown();
    }
    void Record(int handler, const char* object, int kind) {
        On(handler, [this, object, kind](CInstance* self, CInstance*) {
            Delivery d{object, kind, AsyncLoadVariable(self), {}, {}};
            if (CDS_Map* m = DS_GetMap(static_cast<int32_t>(d.asyncLoad)))
                for (DSMapEntry* e = m->FindFirst(); e; e = m->Next(e)) {
                    const std::string key = e->key.Kind() == VALUE_STRING && e->key.str ? e->key.str : "?";
                    if (e->value.Kind() == VALUE_STRING) d.texts[key] = e->value.str ? e->value.str : "";
                    else d.reals[key] = e->value.real;
                }
            seen_.push_back(d);
            if (extra_) extra_(self);
        });
    }

    int a_ = -1, b_ = -1;
    std::vector<Delivery> seen_;
    std::function<void(CInstance*)> extra_;
};

TEST_F(AsyncEventsTest, PostsOfOneStepArriveNewestFirstWithTheirMapsWhichAreDestroyedAfter) {
    const int32_t first = MapWith(1), second = MapWith(2);
    Async_PostEvent(first, 72);
    Async_PostEvent(second, 72);
    EXPECT_EQ(PendingRecords(), 2);
    EXPECT_TRUE(seen_.empty()) << "nothing is delivered before the step";

    DoAStep();
    ASSERT_EQ(seen_.size(), 4u);
    // The record posted last is met first; each map goes to every instance with the event.
    const std::vector<std::pair<std::string, double>> order = {{"a", 2}, {"b", 2}, {"a", 1}, {"b", 1}};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(seen_[i].object, order[i].first) << i;
        EXPECT_EQ(seen_[i].reals["n"], order[i].second) << i;
        EXPECT_EQ(seen_[i].asyncLoad, order[i].second == 2 ? second : first) << i;
    }
    EXPECT_EQ(DS_GetMap(first), nullptr);
    EXPECT_EQ(DS_GetMap(second), nullptr);
    EXPECT_EQ(PendingRecords(), 0);
    EXPECT_EQ(AsyncLoadVariable(Run_Room->m_Active.m_pFirst), -1);
}

TEST_F(AsyncEventsTest, AnInstanceCreatedDuringTheEventDoesNotReceiveIt) {
    int created = 0;
    extra_ = [&](CInstance*) {
        if (created++ == 0) Run_Room->AddInstance(0, 0, a_);
    };
    Async_PostEvent(MapWith(1), 62);
    Async_ProcessEvents();
    ASSERT_EQ(seen_.size(), 1u);

    // The next event reaches both instances of o_a.
    extra_ = nullptr;
    Async_PostEvent(MapWith(2), 62);
    Async_ProcessEvents();
    EXPECT_EQ(seen_.size(), 3u);
}

TEST_F(AsyncEventsTest, APostMadeDuringADeliveryWaitsForTheNextPass) {
    // A handler that answers every event with a new post must not hold the step forever.
    extra_ = [](CInstance*) { Async_PostEvent(MapWith(9), 62); };
    Async_PostEvent(MapWith(1), 62);
    Async_ProcessEvents();
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(PendingRecords(), 1);
    Async_ProcessEvents();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].reals["n"], 9);
}

TEST_F(AsyncEventsTest, APostedBufferEventCarriesItsBufferAndFreesItAfter) {
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    const int32_t map = DS_CreateMap();
    DS_MapAddReal(map, "buffer_id", buffer);
    bool bufferLive = false;
    extra_ = [&](CInstance*) { bufferLive = Buffer_Get(buffer) != nullptr; };
    Async_PostEventWithBuffer(map, buffer, 73);
    Async_ProcessEvents();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].object, "b");
    EXPECT_EQ(seen_[0].kind, 73);
    EXPECT_EQ(seen_[0].reals["buffer_id"], buffer);
    EXPECT_TRUE(bufferLive);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(DS_GetMap(map), nullptr);
}

TEST_F(AsyncEventsTest, ClearingThePendingListFreesWhatPostsAttached) {
    const int32_t buffer = Buffer_Create(16, 1, 1);
    const int32_t map = MapWith(1);
    Async_PostEventWithBuffer(map, buffer, 73);
    Async_ClearRequests();
    EXPECT_EQ(PendingRecords(), 0);
    EXPECT_EQ(DS_GetMap(map), nullptr);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    Async_ProcessEvents();
    EXPECT_TRUE(seen_.empty());
}

int32_t FinishedResult(HTTP_REQ_CONTEXT* r, void*, int32_t* outMap) {
    *outMap = DS_CreateMap();
    DS_MapAddReal(*outMap, "id", r->m_id);
    DS_MapAddReal(*outMap, "status", 0);
    return 62;
}

TEST_F(AsyncEventsTest, ADownloadInProgressReportsOnEveryPassUntilItCompletes) {
    auto* r = new HTTP_REQ_CONTEXT("http://example.invalid/file", 64, FinishedResult, nullptr, nullptr);
    r->m_state = HTTP_STATE_RECEIVING;
    r->m_contentLength = 100;
    r->m_received = 40;
    const int mapsBefore = LiveMaps();
    Async_ProcessEvents();
    r->m_received = 70;
    Async_ProcessEvents();
    ASSERT_EQ(seen_.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen_[i].reals["id"], r->m_id);
        EXPECT_EQ(seen_[i].reals["status"], 1);
        EXPECT_EQ(seen_[i].reals["contentLength"], 100);
        EXPECT_EQ(seen_[i].texts["url"], "http://example.invalid/file");
    }
    EXPECT_EQ(seen_[0].reals["sizeDownloaded"], 40);
    EXPECT_EQ(seen_[1].reals["sizeDownloaded"], 70);
    EXPECT_EQ(LiveMaps(), mapsBefore) << "each progress map is destroyed after its event";
    EXPECT_EQ(PendingRecords(), 1);

    r->m_state = HTTP_STATE_COMPLETE;
    Async_ProcessEvents();
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[2].reals["status"], 0);
    EXPECT_EQ(seen_[2].reals.count("sizeDownloaded"), 0u);
    EXPECT_EQ(PendingRecords(), 0);
}

int32_t g_ReturnedKind = 0;
int32_t KindResult(HTTP_REQ_CONTEXT*, void*, int32_t* outMap) {
    *outMap = DS_CreateMap();
    return g_ReturnedKind;
}

TEST_F(AsyncEventsTest, KindsDeliveredElsewhereOrBelowTheRangeGiveNoEventButTheirMapIsDestroyed) {
    for (int32_t kind : {59, 65, 66, 68, 76}) {
        g_ReturnedKind = kind;
        auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, KindResult, nullptr, nullptr);
        r->m_state = HTTP_STATE_COMPLETE;
        Async_ProcessEvents();
        EXPECT_TRUE(seen_.empty()) << kind;
        EXPECT_EQ(LiveMaps(), 0) << kind;
        EXPECT_EQ(PendingRecords(), 0) << kind;
    }
    // A record without a process callback is deleted without an event; an
    // inactive one is passed over.
    auto* plain = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    plain->m_state = HTTP_STATE_COMPLETE;
    auto* idle = new HTTP_REQ_CONTEXT(nullptr, 0, KindResult, nullptr, nullptr);
    idle->m_state = HTTP_STATE_COMPLETE;
    idle->m_active = false;
    Async_ProcessEvents();
    EXPECT_EQ(PendingRecords(), 1);
    EXPECT_EQ(g_pHttpHead, idle);
}

TEST_F(AsyncEventsTest, AProducerPostingEveryFrameKeepsMemoryFlat) {
    auto frame = [](int i) {
        Async_PostEvent(MapWith(i), 72);
        Async_ProcessEvents();
    };
    for (int i = 0; i < 100; ++i) frame(i);
    seen_.clear();
    const int64_t memory = MemoryManager_GetTotal();
    const int32_t mapSlots = g_DSMaps.count;
    for (int i = 0; i < 100000; ++i) {
        frame(i);
        if (i % 1000 == 0) seen_.clear();
    }
    EXPECT_EQ(MemoryManager_GetTotal(), memory);
    EXPECT_EQ(g_DSMaps.count, mapSlots);
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(PendingRecords(), 0);
}

}  // namespace

// A provider whose asynchronous form stays up until the test's player answers it, as the game
// window's does; its blocking members note that they were asked (they must not be).
struct SteppingDialog {
    bool up = false;
    std::string shown;  // "KIND caption | prompt | first"
    int32_t result = -1;
    std::string text;
    int modal = 0, hidden = 0;
};
SteppingDialog& Stepping() {
    static SteppingDialog d;
    return d;
}
const DialogProvider STEPPING{
    [](const char*, const char*) { ++Stepping().modal; },
    [](const char*, const char*) { return ++Stepping().modal, false; },
    [](const char*, const char*, const char*, std::string*) { return ++Stepping().modal, false; },
    [](const char*, const char*, std::string*, std::string*) { return ++Stepping().modal, false; },
    [](bool, const char*, const char*, const char*, const char*, const char*, std::string*) { return false; },
    [](int32_t kind, const char* caption, const char* prompt, const char* first, const char*) {
        Stepping().up = true;
        Stepping().shown = std::to_string(kind) + " " + caption + " | " + prompt + " | " + (first ? first : "");
        return true;
    },
    [](std::string* first, std::string*) {
        if (Stepping().result < 0) return -1;
        *first = Stepping().text;
        Stepping().up = false;
        return Stepping().result;
    },
    [] {
        Stepping().up = false;
        ++Stepping().hidden;
    },
};

// While an asynchronous dialog is up the game steps on, the form never shown through the blocking
// members, and the answer is taken in the step after the player gave it; a game that ends takes
// a form left up down.
TEST_F(AsyncEventsTest, TheGameStepsOnWhileAnAsyncDialogIsShown) {
    Stepping() = SteppingDialog();
    InputQuery_SetProvider(&STEPPING);
    const int32_t id = InputQuery_GetStringAsync("Quest", "Your name?", "Ann");
    int steps = 0;
    for (; steps < 10; ++steps) DoAStep();
    EXPECT_EQ(steps, 10);
    EXPECT_TRUE(Stepping().up);
    EXPECT_EQ(Stepping().shown, "0 Quest | Your name? | Ann");
    EXPECT_EQ(Stepping().modal, 0) << "never shown through the blocking form";
    EXPECT_TRUE(seen_.empty()) << "no answer yet";
    EXPECT_EQ(PendingRecords(), 1);
    Stepping().result = 1;
    Stepping().text = "Bob";
    // o_a has no dialog event: the answer is delivered and its map destroyed all the same.
    DoAStep();
    EXPECT_FALSE(Stepping().up);
    EXPECT_EQ(PendingRecords(), 0);
    // A form left up when the game ends is taken down.
    Stepping().result = -1;
    InputQuery_GetStringAsync("Quest", "Again?", "");
    DoAStep();
    ASSERT_TRUE(Stepping().up);
    Async_ClearRequests();
    EXPECT_FALSE(Stepping().up);
    EXPECT_EQ(Stepping().hidden, 1);
    InputQuery_SetProvider(nullptr);
    EXPECT_GT(id, -1);
}
