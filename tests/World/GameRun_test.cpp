// A game run in process: room start and end, the game step and its passes,
// timelines and the event built-ins, on writer-made games whose events are
// native handlers that record what ran (handler N records "hN").
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "Files/Code/Code_Main.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_Entry.h"
#include "Platform/Timing.h"
#include "WorldFixture.h"

using namespace world;

namespace {

class GameRunTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
    }
    void TearDown() override {
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        TimeLine_Free();
        Audio_FreeSounds();
        Sound_Reset();
        Shader_Free();
        WorldTest::TearDown();
    }
    std::vector<std::string> Ran() const { return Calls(); }
    // Returns the call's result as a real.
    static double CallBuiltin(const char* name, CInstance* self, std::vector<double> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return 0;
        std::vector<Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_SetReal(&values[i], args[i]);
        Value result;
        g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(values.size()), values.data());
        const double real = result.real;
        Value_Free(&result);
        return real;
    }
    struct NameCase {
        const char* name;
        double index;  // -1: not a resource
    };
    // Each name reads as its resource index in the game's code.
    static void ExpectResourceIndices(std::initializer_list<NameCase> cases) {
        for (const NameCase& c : cases) {
            Value out;
            EXPECT_EQ(Code_Constant_LookupResource(c.name, &out), c.index >= 0) << c.name;
            EXPECT_EQ(out.real, c.index) << c.name;
            Value_Free(&out);
        }
    }
    // Compiles source text and runs it with `self` as self and other.
    static void RunSource(const char* text, CInstance* self) {
        CCode* code = CCode::CCodeFromSource(text, false);
        ASSERT_TRUE(code->Compile("Resource.test")) << (g_ErrorPendingText ? g_ErrorPendingText : "");
        Value result;
        EXPECT_TRUE(Code_Execute(self, self, code, &result));
        Value_Free(&result);
        delete code;
    }
    // Game steps numbered from 1: `step` is the last one run.
    struct StepCounter {
        int step = 0;
        void Steps(int n) {
            for (int s = 0; s < n; ++s) {
                ++step;
                DoAStep();
            }
        }
    };
    static void SetDeactivatedNow(CInstance* instance, bool deactivated) {
        Instance_SetDeactivated(instance, deactivated);
        UpdateActiveLists();
    }
    // The game saved in a new buffer; the buffer's index.
    static double SaveInBuffer(CInstance* self) {
        const double buffer = CallBuiltin("buffer_create", self, {1024, 1, 1});
        CallBuiltin("game_save_buffer", self, {buffer});
        return buffer;
    }
    // Queues the load of a game saved by SaveInBuffer: the next step's start carries it out.
    static void QueueLoad(CInstance* self, double buffer) {
        CallBuiltin("buffer_seek", self, {buffer, 0, 0});  // to the start
        CallBuiltin("game_load_buffer", self, {buffer});
    }
    int CountInstancesOf(int32_t object) {
        int n = 0;
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            n += i->m_objectIndex == object && !i->m_marked;
        return n;
    }
};

using Calls_ = std::vector<std::string>;

TEST_F(GameRunTest, RoomStartRunsEventsInTheirOrder) {
    int thing = form_.addObject({.name = "o_thing",
                                 .events = {{ev_create, 0, {0}}, {ev_other, 2, {3}}, {ev_other, 4, {4}}}});
    fw::Room room{.name = "room_first", .instances = {{.object = thing, .code = 1}}};
    room.code = 2;
    form_.addRoom(room);
    Load();
    StartGame();
    // create, the instance's creation code, game start, the room's creation code, room start
    EXPECT_EQ(Ran(), (Calls_{"h0", "h1", "h3", "h2", "h4"}));
}

// Held keys and buttons do not survive a game start or an error report; an
// ordinary room change keeps them.
TEST_F(GameRunTest, InputIsClearedAtGameStartAndByAnErrorReport) {
    form_.addRoom({.name = "room_a"});
    form_.addRoom({.name = "room_b"});
    Load();
    IO_Init();
    IO_StartStep();  // the first update takes what game code set before it
    StartGame();
    struct {
        const char* name;
        void (*act)();
        bool cleared;
    } cases[] = {
        {"game start", [] { EndGame(); StartGame(); }, true},
        {"error shown", [] { Error_Show("a report", false); }, true},
        {"room change", [] { Room_Goto(1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IO_OnKeyDown(65, false);
        IO_OnMouseDown(1, 3, 4);
        IO_StartStep();
        ASSERT_TRUE(IO_KeyDown(65));
        c.act();
        IO_StartStep();
        EXPECT_EQ(IO_KeyDown(65) != 0, !c.cleared);
        EXPECT_EQ(IO_MouseButtonDown(1, 0) != 0, !c.cleared);
        EXPECT_EQ(IO_GetKeyboardKey() != 0, !c.cleared);
        IO_Clear();
        g_ErrorShown = false;
    }
}

// Freeing a load's resources (shut-down, and each turn of the restart loop)
// empties the code registry: a second load registers its codes from 0 again
// and its instances run their own creation codes.
TEST_F(GameRunTest, CodeRegistryIsFreedWithTheLoad) {
    int thing = form_.addObject({.name = "o_thing"});
    form_.addRoom({.name = "room_a", .instances = {{.object = thing, .code = 1}, {.object = thing, .code = 2}}});
    Load();
    ASSERT_EQ(Code_GetCodeCount(), 2);
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        g_Form.link = nullptr;  // the fixture's record, not the loader's
        Form_FreeResources();
        EXPECT_EQ(Code_GetCodeCount(), 0);
        EXPECT_EQ(Code_GetCode(0), nullptr);
        Calls().clear();
        LoadImage();
        ASSERT_EQ(Code_GetCodeCount(), 2);
        StartGame();
        EXPECT_EQ(Ran(), (Calls_{"h1", "h2"}));
        EndGame();
    }
}

// Placed instances that name one creation code share one code object: one registry entry for a
// code entry named twice (a compiled game), one compiled code for a text written twice (a game of
// source text), each instance running it as its own self; an instance without code has none.
TEST_F(GameRunTest, InstancesOfOneCreationCodeShareOneCode) {
    int thing = form_.addObject({.name = "o_thing"});
    form_.addRoom(
        {.name = "room_a",
         .instances = {{.object = thing, .code = 1}, {.object = thing, .code = 1}, {.object = thing, .code = 2}}});
    Load();
    const RoomDefinition* def = Room_Get(0)->GetDefinition();
    EXPECT_EQ(def->instances[0].code, def->instances[1].code);
    EXPECT_NE(def->instances[0].code, def->instances[2].code);
    EXPECT_EQ(Code_GetCodeCount(), 2);
    StartGame();
    EXPECT_EQ(Ran(), (Calls_{"h1", "h1", "h2"}));
    EndGame();

    ResetWorld();
    fw::Form source;  // no code table: the game's code is its text
    const int32_t o = source.addObject({.name = "o_thing"});
    source.addRoom({.name = "room_b",
                    .instances = {{.x = 0, .object = o, .source = "x += 100;"},
                                  {.x = 5, .object = o, .source = "x += 100;"},
                                  {.x = 9, .object = o, .source = "x += 200;"},
                                  {.x = 20, .object = o}}});
    image_ = source.build();
    ASSERT_FALSE(image_.empty()) << source.error();
    ASSERT_TRUE(Main_InitSubsystems());  // the built-in variables and functions that text compiles against
    link_ = LinkRecord{};
    g_Form.link = &link_;
    ASSERT_TRUE(Form_ProcessChunks(image_.data(), image_.size()));
    Object_BuildEventLists();
    ASSERT_TRUE(Code_GameIsSource());
    ASSERT_TRUE(PrepareGame()) << LastError();
    def = Room_Get(0)->GetDefinition();
    EXPECT_EQ(def->instances[0].code, def->instances[1].code);
    EXPECT_NE(def->instances[0].code, def->instances[2].code);
    EXPECT_EQ(Code_GetCode(def->instances[3].code), nullptr);
    EXPECT_EQ(Code_GetCodeCount(), 2);
    const CCode* shared = Code_GetCode(def->instances[0].code);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->m_compiled);
    EXPECT_STREQ(shared->m_pName, "Instance.room_b.0");
    StartGame();
    std::vector<float> xs;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) xs.push_back(i->m_x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{20, 100, 105, 209}));
    EndGame();
}

// Resource names are constants of the game's code: every table that exists is
// looked up, the first in the shadowing order winning, so source text reaches
// the object and the room it names (not index 0).
TEST_F(GameRunTest, ResourceNamesAreConstantsOfSourceText) {
    int other = form_.addObject({.name = "o_other"});
    int player = form_.addObject({.name = "o_player"});
    form_.addObject({.name = "same_name"});
    form_.addRoom({.name = "room_a", .instances = {{.x = 3, .object = other}, {.x = 4, .object = player}}});
    form_.addRoom({.name = "room_b"});
    form_.addRoom({.name = "same_name"});
    form_.addTimeline({.name = "tl_first"});
    form_.addTimeline({.name = "tl_second"});
    form_.addScript({.name = "scr_first", .code = 0});
    form_.addScript({.name = "scr_second", .code = 0});
    form_.addSprite({.name = "spr_first", .frames = {-1}});
    form_.addSprite({.name = "spr_player", .frames = {-1}});
    form_.addSprite({.name = "shared_name", .frames = {-1}});
    form_.addBackground({.name = "bg_first"});
    form_.addBackground({.name = "bg_sky"});
    form_.addPath({.name = "shared_name"});  // a sprite's name shadows a path's
    form_.addPath({.name = "path_patrol"});
    form_.addFont({.name = "fnt_first"});
    form_.addFont({.name = "fnt_score"});
    Load();
    ExpectResourceIndices({{"o_player", 1},    {"room_b", 1},    {"tl_second", 1},   {"scr_second", 1},
                           {"same_name", 2},   {"o_other", 0},   {"spr_player", 1},  {"bg_sky", 1},
                           {"path_patrol", 1}, {"fnt_score", 1}, {"shared_name", 2}, {"no_such_resource", -1}});

    Variable_InitBuiltIns();
    StartGame();
    RunSource("o_player.x = 11; o_player.y = room_b + spr_player + fnt_score;", nullptr);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        SCOPED_TRACE(i->m_objectIndex);
        EXPECT_EQ(i->m_x, i->m_objectIndex == player ? 11.0f : 3.0f);
        EXPECT_EQ(i->m_y, i->m_objectIndex == player ? 3.0f : 0.0f);
    }
}

// Sound and shader names are constants of source text as well: the sound
// table of the game's sound system (the lowest index of a name in the older
// one, the last in the newer one) and the shader table (the first of a name),
// each at its place in the shadowing order.
TEST_F(GameRunTest, SoundAndShaderNamesAreConstantsOfSourceText) {
    for (bool newAudio : {false, true}) {
        SCOPED_TRACE(newAudio ? "newer audio table" : "older sound table");
        form_ = fw::Form();
        for (int i = 0; i < kHandlers; ++i) form_.addNativeCode("handler" + std::to_string(i));
        form_.setOptions({.flags = newAudio ? fw::OptionFlag::NewAudio : 0u});
        int player = form_.addObject({.name = "o_player"});
        form_.addRoom({.name = "room_a", .instances = {{.x = 5, .object = player}}});
        form_.addRoom({.name = "room_b"});
        form_.addBackground({.name = "shared"});  // a sound's name shadows a background's
        const uint32_t kind = newAudio ? fw::SoundKind::Plain : 0u;
        for (const char* name : {"snd_first", "snd_jump", "snd_jump", "shared"})
            form_.addSound({.name = name, .flags = kind, .file = std::string(name) + ".wav"});
        for (const char* name : {"shd_first", "shd_glow", "shd_glow", "room_b"})  // a room's name shadows a shader's
            form_.addShader({.name = name});
        Load();
        const double jump = newAudio ? 2 : 1;
        ExpectResourceIndices({{"snd_first", 0}, {"snd_jump", jump}, {"shared", 3},    {"shd_first", 0},
                               {"shd_glow", 1},  {"room_b", 1},      {"Shd_glow", -1}, {"snd_none", -1}});

        Variable_InitBuiltIns();
        StartGame();
        CInstance* self = Run_Room->m_Active.m_pFirst;
        ASSERT_NE(self, nullptr);
        RunSource("s = snd_jump; sh = shd_glow; x = s; y = sh;", self);
        EXPECT_EQ(self->m_x, jump);
        EXPECT_EQ(self->m_y, 1.0f);
        EndGame();
        Room_FreeLiveRooms();
        g_Form.link = nullptr;
        Form_FreeResources();
    }
}

// A run-time error in creation code names its owner: the instance's object for
// an instance's code, no object for the room's code (not whichever object the
// preparation of the objects happened to leave as the current event).
TEST_F(GameRunTest, CreationCodeErrorsNameTheirOwner) {
    form_.addObject({.name = "o_first"});
    int player = form_.addObject({.name = "o_player"});
    form_.addObject({.name = "o_last"});
    fw::Room room{.name = "room_a", .instances = {{.object = player, .code = 1}}};
    room.code = 2;
    form_.addRoom(room);
    Load();
    ASSERT_TRUE(Object_Prepare());
    struct {
        int failing;
        const char* named;
    } cases[] = {{1, "for object o_player:"}, {2, "for object <undefined>:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Bodies().clear();
        On(c.failing, [](CInstance*, CInstance*) { Error_Raise("creation code failed"); });
        g_ErrorShown = false;
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        const int eventObject = g_CurrentEventObject;
        StartGame();
        EXPECT_NE(LastError().find(std::string("of Create Event\n") + c.named), std::string::npos) << LastError();
        EXPECT_EQ(g_CurrentEventObject, eventObject);  // restored afterwards
        EndGame();
    }
}

TEST_F(GameRunTest, PersistentInstanceTravelsAndComesBackWithoutASecondCreate) {
    int keeper = form_.addObject({.name = "o_keeper", .persistent = true, .events = {{ev_create, 0, {0}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = keeper}}});
    form_.addRoom({.name = "room_b"});
    Load();
    StartGame();
    ASSERT_EQ(CountInstancesOf(keeper), 1);
    int32_t id = Run_Room->m_Active.m_pFirst->m_id;
    Room_Goto(1);
    ASSERT_EQ(CountInstancesOf(keeper), 1);
    EXPECT_EQ(Run_Room->m_Active.m_pFirst->m_id, id);
    Room_Goto(0);
    EXPECT_EQ(CountInstancesOf(keeper), 1);  // the stored copy of room A took the carried state
    EXPECT_EQ(Instance_Lookup(id)->m_objectIndex, keeper);
    EXPECT_EQ(Ran(), (Calls_{"h0"}));
}

TEST_F(GameRunTest, RoomGotoInACreateEvent) {
    int jumper = form_.addObject({.name = "o_jumper", .events = {{ev_create, 0, {0}}, {ev_other, 4, {2}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = jumper, .code = 1}, {.object = jumper, .code = 1}}});
    form_.addRoom({.name = "room_b"});
    On(0, [](CInstance*, CInstance*) { g_RunState.newRoom = 1; });
    Load();
    StartGame();
    // The second create does not run; both creation codes do; no room start in room A.
    EXPECT_EQ(Ran(), (Calls_{"h0", "h1", "h1"}));
    EXPECT_EQ(g_RunState.room, 1);
    EXPECT_EQ(g_RunState.newRoom, -1);
}

TEST_F(GameRunTest, AlarmThreeFiresOnTheThirdStep) {
    int timer = form_.addObject({.name = "o_timer", .events = {{ev_create, 0, {1}}, {ev_alarm, 0, {0}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = timer}}});
    On(1, [](CInstance* self, CInstance*) { self->SetAlarm(0, 3); });
    Load();
    StartGame();
    Calls().clear();
    DoAStep();
    DoAStep();
    EXPECT_TRUE(Ran().empty());
    DoAStep();
    EXPECT_EQ(Ran(), (Calls_{"h0"}));
    DoAStep();
    EXPECT_EQ(Ran(), (Calls_{"h0"}));
}

// Every way an alarm comes to be set gets it counted down and its event run on
// time, however the alarm pass keeps track of the objects whose instances may
// have an alarm set. o_setter 0 (alarm 3: handler 2), o_timer 1 (alarm 0:
// handler 1, alarm 3: handler 0), o_plain 2 (no events), o_keeper 3
// (persistent, alarm 3: handler 0), one of each in the persistent room_a;
// room_b is empty. The timer's and the keeper's alarm 3 first runs out (so the
// passes have walked them with nothing set since); then each case sets an alarm
// its own way and lists the steps on which handler 0 ran.
TEST_F(GameRunTest, AnAlarmSetInEveryWayRunsOnTime) {
    struct Run : StepCounter {
        CInstance *setter, *timer, *plain, *keeper;
        std::vector<int> fired;                  // the steps on which handler 0 ran
        std::function<void(CInstance*)> onFire;  // what handler 0 does besides
    };
    struct Case {
        const char* what;
        std::function<void(Run&)> act;
        std::vector<int> fired;
    };
    const Case cases[] = {
        {"the instance's setter",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             r.Steps(4);
         },
         {2}},
        {"a variable write in code",
         [](Run& r) {
             Variable_InitBuiltIns();
             RunSource("alarm[3] = 2;", r.timer);
             r.Steps(4);
         },
         {2}},
        {"action_set_alarm",
         [](Run& r) {
             CallBuiltin("action_set_alarm", r.timer, {2, 3});
             r.Steps(4);
         },
         {2}},
        {"an earlier alarm's event in the same step",
         [this](Run& r) {
             On(1, [](CInstance* self, CInstance*) { self->SetAlarm(3, 1); });
             r.timer->SetAlarm(0, 1);
             r.Steps(3);
         },
         {1}},
        {"its own event",
         [](Run& r) {
             r.onFire = [again = true](CInstance* self) mutable {
                 if (std::exchange(again, false)) self->SetAlarm(3, 2);
             };
             r.timer->SetAlarm(3, 2);
             r.Steps(6);
         },
         {2, 4}},
        {"an event of an object before it in the same pass",
         [this](Run& r) {
             CInstance* timer = r.timer;
             On(2, [timer](CInstance*, CInstance*) { timer->SetAlarm(3, 1); });
             r.setter->SetAlarm(3, 1);
             r.Steps(3);
         },
         {1}},
        {"an event of an earlier alarm that changes the instance's object",
         [this](Run& r) {
             // Until the relink, the instance is in its old object's lists, and walked with them.
             On(1, [](CInstance* self, CInstance*) {
                 Command_InstanceChange(self, 3, false);
                 self->SetAlarm(3, 1);
             });
             r.timer->SetAlarm(0, 1);
             r.Steps(3);
         },
         {1}},
        {"an instance made during the pass",
         [this](Run& r) {
             On(2, [](CInstance*, CInstance*) { Command_InstanceCreate(1, 0, 0)->SetAlarm(3, 2); });
             r.setter->SetAlarm(3, 1);
             r.Steps(5);
         },
         {3}},
        {"set before an object change",
         [](Run& r) {
             r.plain->SetAlarm(3, 2);
             Command_InstanceChange(r.plain, 1, false);
             r.Steps(4);
         },
         {2}},
        {"set between an object change and its relink",
         [](Run& r) {
             Command_InstanceChange(r.plain, 1, false);
             r.plain->SetAlarm(3, 2);
             r.Steps(4);
         },
         {2}},
        {"an instance copy",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             Command_InstanceCopy(r.timer, false);
             r.Steps(4);
         },
         {2, 2}},
        {"a copy of a deactivated instance",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             SetDeactivatedNow(r.timer, true);
             r.Steps(3);
             Command_InstanceCopy(r.timer, false);
             r.Steps(4);
         },
         {5}},
        {"the persistent room left and come back to",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             Room_Goto(1);
             r.Steps(3);
             Room_Goto(0);
             r.Steps(4);
         },
         {5}},
        {"a persistent instance carried to another room",
         [](Run& r) {
             r.keeper->SetAlarm(3, 2);
             Room_Goto(1);
             r.Steps(4);
         },
         {2}},
        {"deactivated and activated again",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             SetDeactivatedNow(r.timer, true);
             r.Steps(3);
             SetDeactivatedNow(r.timer, false);
             r.Steps(4);
         },
         {5}},
        {"a saved game loaded",
         [](Run& r) {
             r.timer->SetAlarm(3, 2);
             const double buffer = SaveInBuffer(r.timer);
             r.timer->SetAlarm(3, -1);
             r.Steps(3);
             QueueLoad(r.plain, buffer);
             r.Steps(4);
             CallBuiltin("buffer_delete", r.plain, {buffer});
         },
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        form_ = fw::Form();
        SetUp();
        form_.addObject({.name = "o_setter", .events = {{ev_alarm, 3, {2}}}});
        form_.addObject({.name = "o_timer", .events = {{ev_alarm, 0, {1}}, {ev_alarm, 3, {0}}}});
        form_.addObject({.name = "o_plain"});
        form_.addObject({.name = "o_keeper", .persistent = true, .events = {{ev_alarm, 3, {0}}}});
        form_.addRoom({.name = "room_a",
                       .persistent = true,
                       .instances = {{.object = 0}, {.object = 1}, {.object = 2}, {.object = 3}}});
        form_.addRoom({.name = "room_b"});
        Run r{};
        On(0, [&r](CInstance* self, CInstance*) {
            r.fired.push_back(r.step);
            if (r.onFire) r.onFire(self);
        });
        Load();
        StartGame();
        CInstance** of[] = {&r.setter, &r.timer, &r.plain, &r.keeper};
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) *of[i->m_objectIndex] = i;
        ASSERT_TRUE(r.setter && r.timer && r.plain && r.keeper);
        r.timer->SetAlarm(3, 1);
        r.keeper->SetAlarm(3, 1);
        r.Steps(3);
        ASSERT_EQ(r.fired, (std::vector<int>{1, 1}));
        r.fired.clear();
        r.step = 0;
        c.act(r);
        EXPECT_EQ(r.fired, c.fired);
        EXPECT_FALSE(g_ErrorOccurred) << LastError();
    }
}

// A step pass passes over an object whose list it found empty until an
// instance joins it again, in every way one does. o_stepper 0 (step: handler
// 0), o_plain 1, one of each in the persistent room_a; room_b is empty. Each
// case empties o_stepper's list for two steps, brings an instance back and
// lists the steps on which handler 0 ran.
TEST_F(GameRunTest, AnObjectsStepEventsRunAgainOnceAnInstanceJoinsItsEmptiedList) {
    struct Run : StepCounter {
        CInstance *stepper, *plain;
        std::vector<int> ran;
        void Destroy() {
            Command_InstanceDestroy(stepper);
            stepper = nullptr;
        }
    };
    struct Case {
        const char* what;
        std::function<void(Run&)> act;
        std::vector<int> ran;
    };
    const Case cases[] = {
        {"an instance made",
         [](Run& r) {
             r.Destroy();
             r.Steps(2);
             Command_InstanceCreate(0, 0, 0);
             r.Steps(1);
         },
         {3}},
        {"an object change",
         [](Run& r) {
             r.Destroy();
             r.Steps(2);
             Command_InstanceChange(r.plain, 0, false);
             r.Steps(1);
         },
         {3}},
        {"deactivated and activated again",
         [](Run& r) {
             SetDeactivatedNow(r.stepper, true);
             r.Steps(2);
             SetDeactivatedNow(r.stepper, false);
             r.Steps(1);
         },
         {3}},
        {"the persistent room left and come back to",
         [](Run& r) {
             Room_Goto(1);
             r.Steps(2);
             Room_Goto(0);
             r.Steps(1);
         },
         {3}},
        {"a saved game loaded",
         [](Run& r) {
             const double buffer = SaveInBuffer(r.plain);
             r.Destroy();
             r.Steps(2);
             QueueLoad(r.plain, buffer);
             r.Steps(1);
             CallBuiltin("buffer_delete", r.plain, {buffer});
         },
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        form_ = fw::Form();
        SetUp();
        form_.addObject({.name = "o_stepper", .events = {{ev_step, 0, {0}}}});
        form_.addObject({.name = "o_plain"});
        form_.addRoom({.name = "room_a", .persistent = true, .instances = {{.object = 0}, {.object = 1}}});
        form_.addRoom({.name = "room_b"});
        Run r{};
        On(0, [&r](CInstance*, CInstance*) { r.ran.push_back(r.step); });
        Load();
        StartGame();
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            (i->m_objectIndex == 0 ? r.stepper : r.plain) = i;
        ASSERT_TRUE(r.stepper && r.plain);
        c.act(r);
        EXPECT_EQ(r.ran, c.ran);
        EXPECT_FALSE(g_ErrorOccurred) << LastError();
    }
}

TEST_F(GameRunTest, PassesRunInTheirOrder) {
    int every = form_.addObject({.name = "o_every",
                                 .events = {{ev_create, 0, {4}}, {ev_step, 1, {0}}, {ev_alarm, 0, {1}},
                                            {ev_step, 0, {2}}, {ev_step, 2, {3}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = every}}});
    On(4, [](CInstance* self, CInstance*) { self->SetAlarm(0, 1); });
    Load();
    StartGame();
    Calls().clear();
    DoAStep();
    EXPECT_EQ(Ran(), (Calls_{"h0", "h1", "h2", "h3"}));
    EXPECT_EQ(g_RunState.stepCounter, 1);
}

// A pass looks an object's event up once for its instances: a change of
// events, parents, the object table or an instance's object made by an
// earlier instance's event reaches the instances after it in the same pass.
// o_a 0 (step h1), o_b 1 (step h3), o_kid 2 (parent o_a, no events of its
// own), three instances of o_kid; the first one's step makes the change.
TEST_F(GameRunTest, EventChangesDuringAPassReachTheRestOfIt) {
    struct Case {
        const char* what;
        std::function<void(CInstance* self)> change;
        Calls_ expected;
    };
    const Case cases[] = {
        {"nothing", [](CInstance*) {}, {"h1", "h1", "h1"}},
        {"event cleared", [](CInstance* self) { CallBuiltin("object_event_clear", self, {0, ev_step, 0}); },
         {"h1"}},
        {"new parent", [](CInstance* self) { CallBuiltin("object_set_parent", self, {2, 1}); }, {"h1", "h3", "h3"}},
        {"parent deleted", [](CInstance* self) { CallBuiltin("object_delete", self, {0}); }, {"h1"}},
        {"next one changed",
         [](CInstance* self) {
             // The instance after self in the order the pass walks.
             auto* node = Object_Lookup(2)->m_Instances.m_pFirst;
             while (node && node->m_pItem != self) node = node->m_pNext;
             ASSERT_TRUE(node && node->m_pNext);
             Command_InstanceChange(node->m_pNext->m_pItem, 1, false);
         },
         {"h1", "h3", "h1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        form_ = fw::Form();
        SetUp();
        form_.addObject({.name = "o_a", .events = {{ev_step, 0, {1}}}});
        form_.addObject({.name = "o_b", .events = {{ev_step, 0, {3}}}});
        const int kid = form_.addObject({.name = "o_kid", .parent = 0});
        form_.addRoom({.name = "room_a",
                       .instances = {{.x = 1, .object = kid}, {.x = 2, .object = kid}, {.x = 3, .object = kid}}});
        bool first = true;
        On(1, [&](CInstance* self, CInstance*) {
            if (std::exchange(first, false)) c.change(self);
        });
        Load();
        StartGame();
        Calls().clear();
        HandleStep(0);
        EXPECT_EQ(Ran(), c.expected);
    }
}

TEST_F(GameRunTest, InstanceMadeInAStepGetsItsEndStepInTheSameStep) {
    int maker = form_.addObject({.name = "o_maker", .events = {{ev_step, 0, {0}}}});
    int made = form_.addObject({.name = "o_made", .events = {{ev_step, 0, {1}}, {ev_step, 2, {2}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = maker}}});
    On(0, [made](CInstance*, CInstance*) {
        if (Calls().size() == 1) Run_Room->AddInstance(0, 0, made);
    });
    Load();
    StartGame();
    Calls().clear();
    DoAStep();
    EXPECT_EQ(Ran(), (Calls_{"h0", "h2"}));
}

TEST_F(GameRunTest, RoomChangeInBeginStepStopsTheStep) {
    int leaver = form_.addObject({.name = "o_leaver", .events = {{ev_step, 1, {0}}, {ev_step, 0, {1}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = leaver}}});
    form_.addRoom({.name = "room_b"});
    On(0, [](CInstance*, CInstance*) { g_RunState.newRoom = 1; });
    Load();
    StartGame();
    DoAStep();
    EXPECT_EQ(Ran(), (Calls_{"h0"}));
    EXPECT_EQ(g_RunState.stepCounter, 0);
}

TEST_F(GameRunTest, TimelineMomentsAtZeroAndFive) {
    form_.addTimeline({.name = "tl", .moments = {{0, {0}}, {5, {1}}}});
    int player = form_.addObject({.name = "o_player", .events = {{ev_create, 0, {2}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = player}}});
    On(2, [](CInstance* self, CInstance*) {
        self->m_timelineIndex = 0;
        self->m_timelineRunning = true;
    });
    Load();
    StartGame();
    Calls().clear();
    std::vector<int> moments;
    for (int step = 1; step <= 7; ++step) {
        size_t before = Calls().size();
        DoAStep();
        if (Calls().size() > before) moments.push_back(step);
    }
    EXPECT_EQ(moments, (std::vector<int>{1, 6}));
    EXPECT_EQ(Ran(), (Calls_{"h0", "h1"}));
}

TEST_F(GameRunTest, EventInheritedClimbsOneParentPerCall) {
    int grand = form_.addObject({.name = "o_grand", .events = {{ev_other, 10, {0}}}});
    int parent = form_.addObject({.name = "o_parent", .parent = grand, .events = {{ev_other, 10, {1}}}});
    int child = form_.addObject({.name = "o_child", .parent = parent, .events = {{ev_other, 10, {2}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = child}}});
    On(1, [](CInstance* self, CInstance*) { CallBuiltin("event_inherited", self); });
    On(2, [](CInstance* self, CInstance*) { CallBuiltin("event_inherited", self); });
    Load();
    StartGame();
    Calls().clear();
    CInstance* instance = Run_Room->m_Active.m_pFirst;
    CallBuiltin("event_user", instance, {0});  // user event 0 is "other" 10
    EXPECT_EQ(Ran(), (Calls_{"h2", "h1", "h0"}));
    Calls().clear();
    CallBuiltin("event_perform_object", instance, {double(grand), ev_other, 10});
    EXPECT_EQ(Ran(), (Calls_{"h0"}));
}

int64_t g_FakeNow = 0;
int64_t FakeClock() { return g_FakeNow; }

TEST_F(GameRunTest, FramePacingWithAnInjectedClock) {
    int ender = form_.addObject({.name = "o_ender", .events = {{ev_step, 0, {0}}}});
    fw::Room room{.name = "room_a", .speed = 0, .instances = {{.object = ender}}};
    form_.addRoom(room);
    On(0, [](CInstance*, CInstance*) {
        if (g_RunState.stepCounter == 2) Main_RequestGameEnd();
    });
    Load();
    Timing_SetClock(FakeClock);
    g_FakeNow = 0;
    g_RunState.wait = false;  // the budget is computed, nobody waits
    Run_Start();
    EXPECT_EQ(Main_Frame(), 1);  // a speed of 0 becomes 1 in the room itself
    EXPECT_EQ(Run_Room->m_speed, 1);
    EXPECT_EQ(g_FrameTiming.sleepTime, 1000000);

    Run_Room->m_speed = 50;  // budget 20000 us, measured from when the last frame was due
    g_FakeNow = 1000000 + 5000;
    Main_Frame();
    EXPECT_EQ(g_FrameTiming.sleepTime, 15000);
    EXPECT_EQ(g_FrameTiming.referenceTime, 1020000);
    EXPECT_TRUE(g_RunState.running);
    g_FakeNow = 1020000;
    Main_Frame();  // its step asks for the end: the loop stops after the frame
    EXPECT_FALSE(g_RunState.running);
    EXPECT_EQ(g_RunState.stepCounter, 2);  // a step cut short by the end is not counted
    Timing_SetClock(nullptr);
}

TEST_F(GameRunTest, OverrunFrameWaitsNothingAndFpsCountsWholeSeconds) {
    form_.addRoom({.name = "room_a", .speed = 10});
    Load();
    Timing_SetClock(FakeClock);
    g_FakeNow = 0;
    g_RunState.wait = false;
    Run_Start();
    g_FakeNow = 250000;  // 150000 us past its budget of 100000
    Main_Frame();
    EXPECT_EQ(g_FrameTiming.sleepTime, 0);
    EXPECT_EQ(g_FrameTiming.referenceTime, 250000);  // the next budget starts here
    // Frames until the due time crosses the first whole second: fps stays 0, then counts them.
    for (int64_t t = 350000; t <= 950000; t += 100000) {
        g_FakeNow = t;
        Main_Frame();
    }
    EXPECT_EQ(g_FrameTiming.fps, 0);
    g_FakeNow = 1050000;
    Main_Frame();
    EXPECT_EQ(g_FrameTiming.fps, 8);
    Timing_SetClock(nullptr);
}

// A fatal error posts a quit for its own game: the pump ends that game, and a
// game that ended without pumping does not hand the quit to the next one.
TEST_F(GameRunTest, AFatalErrorsQuitEndsOnlyTheGameItWasPostedIn) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    form_.addRoom({.name = "room_a", .speed = 10});
    Load();
    g_RunState.wait = false;
    Run_Start();
    Error_Show("the first game failed", true);
    Main_ProcessMessages();
    EXPECT_FALSE(g_RunState.running);  // the quit reached its game
    EndGame();

    Run_Start();
    g_ErrorShown = false;  // a new game reports its own fatal error
    Error_Show("the second game failed", true);
    EndGame();  // ended before any pump took the quit
    g_RunState.running = false;
    Run_Start();
    EXPECT_TRUE(g_RunState.running);
    Main_ProcessMessages();
    EXPECT_TRUE(g_RunState.running);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Built-in variables of the game and the current room, set as game code sets them.
void SetVariable(const char* name, double value) {
    Value v;
    Value_SetReal(&v, value);
    Variable_SetValue(nullptr, Variable_FindBuiltIn(name), ARRAY_INDEX_NONE, &v);
}
double GetVariable(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    Value v;
    Variable_GetValue(nullptr, Variable_FindBuiltIn(name), index, &v);
    double d = 0;
    Value_GetNumber(&v, &d);
    Value_Free(&v);
    return d;
}

TEST_F(GameRunTest, GameAndRoomVariables) {
    Variable_InitBuiltIns();
    int watcher = form_.addObject({.name = "o_watcher", .events = {{ev_other, 6, {0}}, {ev_other, 9, {1}}}});
    form_.addRoom({.name = "room_a", .speed = 30, .instances = {{.object = watcher}, {.object = watcher}}});
    form_.addRoom({.name = "room_b"});
    Load();
    StartGame();
    Calls().clear();
    SetVariable("lives", 1);
    SetVariable("lives", 0);   // from 1 to 0: no more lives, for each instance
    SetVariable("lives", -1);  // from 0 to -1: nothing
    EXPECT_EQ(Ran(), (Calls_{"h0", "h0"}));
    Calls().clear();
    SetVariable("health", 5);
    SetVariable("health", 0);
    EXPECT_EQ(Ran(), (Calls_{"h1", "h1"}));

    struct {
        double set;
        double speed;
    } speeds[] = {{29.5, 30}, {30.5, 30}, {0, 30}, {-2, 30}, {60, 60}};
    for (auto c : speeds) {
        SetVariable("room_speed", c.set);
        EXPECT_EQ(GetVariable("room_speed"), c.speed) << c.set;
    }
    EXPECT_NE(LastError().find("Trying to set the room speed to a value <= 0."), std::string::npos);
    SetVariable("transition_kind", 5);
    EXPECT_EQ(GetVariable("transition_kind"), 0);
    EXPECT_EQ(GetVariable("instance_count"), 2);
    EXPECT_EQ(GetVariable("instance_id", 2), -4);  // instance_id[instance_count] is noone
    EXPECT_EQ(GetVariable("instance_id", 0), Run_Room->m_Active.m_pFirst->m_id);
    SetVariable("room", 1);  // goes to the room when the frame ends
    EXPECT_EQ(g_RunState.newRoom, 1);
    EXPECT_EQ(GetVariable("room"), 0);
}

}  // namespace
