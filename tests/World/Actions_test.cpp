// The action library in a running room: the relative flag kept per event
// (saved, cleared and restored around a nested create event), the move grid,
// alarms, creating instances, the conditions, lives and health with their
// events, the particle actions on the action system, and the web-page
// action's refusal of local files.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Files/Base/Random.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Event_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

namespace {

using builtins::Arg;
using world::Calls;

// Runs the action for `self`; the result's real, NaN when it set none.
double Act(const char* name, CInstance* self, std::initializer_list<Arg> args) {
    // The id stays -1 when the name is not in the function table. EXPECT_TRUE records that failure
    // but carries on, so the check below is what keeps a negative id from reaching RunBuiltin.
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    if (id < 0) return std::numeric_limits<double>::quiet_NaN();
    std::vector<Value> values;
    for (const Arg& a : args) values.push_back(builtins::MakeValue(a));
    Value result;
    // Starting as undefined lets an action that sets no result come out as NaN. NaN equals
    // nothing, so an EXPECT_EQ on such an answer fails instead of matching a leftover number.
    result.kind = VALUE_UNDEFINED;
    builtins::RunBuiltin(id, &result, values, self);
    for (Value& v : values) Value_Free(&v);
    // The number is copied out before Value_Free releases the result, and the arguments made above
    // are released only after the call has used them.
    const double real = result.Kind() == VALUE_REAL ? result.real : std::numeric_limits<double>::quiet_NaN();
    Value_Free(&result);
    return real;
}

// Fixture for the action tests. SetUp describes a small game but does not run it: a test first
// hands its create handlers to On, then calls Start, which loads the game and runs the room's
// create events. A handler given after Start would miss the create event of o_maker.
class Actions : public world::WorldTest {
protected:
    // o_maker 0: its create event (h0) is set by each test; o_made 1: create
    // event h1; o_dummy 2; o_third 3; o_listener 4: no-more-lives h2 and
    // no-more-health h3. The room holds o_maker at (100, 50) and two listeners.
    void SetUp() override {
        // The base fixture comes first here and last in TearDown. The function table is emptied
        // before it is filled again, because Act looks actions up in it by name.
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Variable_InitBuiltIns();
        // The order of these calls fixes the object numbers 0 to 4 that the tests pass to actions
        // and to Count. A new object belongs at the end, or those numbers shift.
        form_.addObject({.name = "o_maker", .events = {{ev_create, 0, {0}}}});
        form_.addObject({.name = "o_made", .events = {{ev_create, 0, {1}}}});
        form_.addObject({.name = "o_dummy"});
        form_.addObject({.name = "o_third"});
        form_.addObject({.name = "o_listener", .events = {{ev_other, 6, {2}}, {ev_other, 9, {3}}}});
        form_.addRoom({.name = "room_a",
                       .instances = {{.x = 100, .y = 50, .object = 0}, {.object = 4}, {.object = 4}}});
        // These globals outlive the fixture object and the tests write to them directly, so they
        // are reset both here and in TearDown.
        g_RunState = RunState();
        g_ArgumentRelative = false;
        ResetErrors();
    }
    void TearDown() override {
        // The particle actions made types and systems; the drawing actions made the built-in
        // font's sheet.
        Particle_Free();
        Text_Shutdown();
        Texture_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Code_Function_Free();
        g_ArgumentRelative = false;
        g_RunState = RunState();
        ResetErrors();
        WorldTest::TearDown();
    }
    void Start() {
        Load();
        StartGame();
        maker_ = nullptr;
        // The loop keeps the last instance in the list, which is the only o_maker the room places.
        // The pointer is cleared first, so the assertion fails if the room made none.
        for (auto* n = Object_Lookup(0)->m_Instances.m_pFirst; n; n = n->m_pNext) maker_ = n->m_pItem;
        ASSERT_NE(maker_, nullptr);
    }
    static int32_t Count(int32_t object) { return Object_Lookup(object)->m_Instances.GetCount(); }
    // Counts the recorded calls whose name matches exactly, such as "h2". With two listeners in
    // the room, an event sent once to each adds 2.
    static int32_t Seen(const char* handler) {
        int32_t n = 0;
        for (const std::string& c : Calls()) n += c == handler;
        return n;
    }
    CInstance* maker_ = nullptr;
};

// The flag is followed through two levels. The outer handler turns it on and creates an o_made at
// 100 + 5 = 105; the nested handler must see it off, so its move lands on x 3. Back outside the
// flag is on again, and the second move goes to 100 + 10 = 110.
TEST_F(Actions, TheRelativeFlagIsSavedAndRestoredAroundANestedCreateEvent) {
    bool nestedSawRelative = true, relativeAfter = false;
    float madeX = 0;
    On(0, [&](CInstance* self, CInstance*) {
        Act("action_set_relative", self, {0.5});
        Act("action_create_object", self, {1.0, 5.0, 0.0});  // at (105, 50): relative to self
        relativeAfter = g_ArgumentRelative;
        Act("action_move_to", self, {10.0, 0.0});  // still relative: x 110
    });
    On(1, [&](CInstance* self, CInstance*) {
        nestedSawRelative = g_ArgumentRelative;
        madeX = self->m_x;
        Act("action_move_to", self, {3.0, 0.0});  // absolute here
    });
    Start();
    EXPECT_FALSE(nestedSawRelative);
    EXPECT_TRUE(relativeAfter);
    EXPECT_FLOAT_EQ(madeX, 105);
    EXPECT_FLOAT_EQ(maker_->m_x, 110);
    ASSERT_EQ(Count(1), 1);
    EXPECT_FLOAT_EQ(Object_Lookup(1)->m_Instances.m_pFirst->m_pItem->m_x, 3);
    EXPECT_FALSE(g_ArgumentRelative);  // nothing leaks out of the event

    // One half is the threshold: 0.5 turned the flag on above, while 0.49 leaves it off. The move
    // is therefore absolute and ends at 10, not at 120.
    Act("action_set_relative", maker_, {0.49});
    EXPECT_FALSE(g_ArgumentRelative);
    Act("action_move_to", maker_, {10.0, 0.0});
    EXPECT_FLOAT_EQ(maker_->m_x, 10);
}

TEST_F(Actions, TheMoveGrid) {
    Start();
    // The nine characters are read row by row from the bottom left: 225, 270, 315, then 180, the
    // centre, 0, then 135, 90, 45. The centre means stop, so its speed is 0 whatever speed is
    // passed.
    const struct {
        const char* grid;
        double direction, speed;
    } cases[] = {
        {"100000000", 225, 4}, {"010000000", 270, 4}, {"001000000", 315, 4}, {"000100000", 180, 4},
        {"000010000", 0, 0},   {"000001000", 0, 4},   {"000000100", 135, 4}, {"000000010", 90, 4},
        {"000000001", 45, 4},
    };
    for (const auto& c : cases) {
        // Neither 33 nor speed 1 is an expected answer in the table, so an action that left the
        // motion alone would fail every case.
        maker_->SetDirection(33);
        maker_->SetSpeed(1);
        Act("action_move", maker_, {c.grid, 4.0});
        EXPECT_NEAR(maker_->m_direction, c.direction, 1e-3) << c.grid;
        EXPECT_NEAR(maker_->m_speed, c.speed, 1e-3) << c.grid;
    }
    // Several positions: one of them is drawn.
    for (int k = 0; k < 20; ++k) {
        // The first and last positions are set, so each draw must give 225 or 45 and nothing
        // between. Which one comes up is left open, as no seed is set here.
        Act("action_move", maker_, {"100000001", 2.0});
        EXPECT_TRUE(std::fabs(maker_->m_direction - 225) < 1e-3 || std::fabs(maker_->m_direction - 45) < 1e-3);
    }
    // Relative: the speed is added.
    maker_->SetSpeed(1);
    g_ArgumentRelative = true;
    Act("action_move", maker_, {"010000000", 2.0});
    EXPECT_NEAR(maker_->m_speed, 3, 1e-3);
    g_ArgumentRelative = false;
    // No position set, or a grid of another length.
    maker_->SetSpeed(1);
    // An empty choice is valid: it raises no error and leaves the speed at 1 instead of taking the
    // 9 passed.
    Act("action_move", maker_, {"000000000", 9.0});
    EXPECT_NEAR(maker_->m_speed, 1, 1e-3);
    EXPECT_EQ(LastRaised(), "");
    // Strings of eight and ten characters and a plain number are all refused. Errors are reset in
    // each pass so that every message checked comes from its own call.
    for (const Arg& bad : std::initializer_list<Arg>{"10000000", "1000000000", 5.0}) {
        Act("action_move", maker_, {bad, 9.0});
        EXPECT_EQ(LastRaised(), "Wrong argument to action_move().");
        ResetErrors();
    }
    // Still the speed set before the empty grid, so none of the refused calls changed it either.
    EXPECT_NEAR(maker_->m_speed, 1, 1e-3);
}

TEST_F(Actions, AlarmsAndTimeLines) {
    Start();
    // A relative alarm adds only to one that is counting: 10 + 30 is 40. At -1 or 0 nothing is
    // running, so the result is 30 and not 29, the same as an absolute set.
    const struct {
        int running;
        bool relative;
        int expected;
    } cases[] = {{10, true, 40}, {-1, true, 30}, {10, false, 30}, {0, true, 30}};
    for (const auto& c : cases) {
        maker_->SetAlarm(2, c.running);
        g_ArgumentRelative = c.relative;
        Act("action_set_alarm", maker_, {30.0, 2.0});
        EXPECT_EQ(maker_->GetAlarm(2), c.expected) << c.running << " " << c.relative;
    }
    g_ArgumentRelative = false;
    // Both trailing flags are 1, yet the time line ends up looping but not running: the one for
    // running works the other way round, with 1 meaning do not start.
    Act("action_timeline_set", maker_, {0.0, 5.0, 1.0, 1.0});
    EXPECT_FALSE(maker_->m_timelineRunning);
    EXPECT_TRUE(maker_->m_timelineLoop);
    EXPECT_FLOAT_EQ(maker_->m_timelinePosition, 5);
    g_ArgumentRelative = true;
    // The half goes to the even number, so 2.5 becomes 2 and 5 + 2 is 7. Rounding halves up, or
    // adding before rounding, would give 8.
    Act("action_set_timeline_position", maker_, {2.5});  // rounded, then added
    EXPECT_FLOAT_EQ(maker_->m_timelinePosition, 7);
    g_ArgumentRelative = false;
}

TEST_F(Actions, CreatingInstances) {
    Start();
    Act("action_create_object", maker_, {2.9, 0.0, 0.0});  // truncated: object 2
    EXPECT_EQ(Count(2), 1);
    // Speed 4 in direction 90 points up the screen, where y gets smaller, so the vertical speed is
    // -4.
    Act("action_create_object_motion", maker_, {3.0, 1.0, 2.0, 4.0, 90.0});
    ASSERT_EQ(Count(3), 1);
    const CInstance* moving = Object_Lookup(3)->m_Instances.m_pFirst->m_pItem;
    EXPECT_NEAR(moving->m_vspeed, -4, 1e-3);
    EXPECT_TRUE(moving->m_created);
    Act("action_create_object", maker_, {99.0, 0.0, 0.0});
    EXPECT_EQ(LastRaised(), "Creating instance for non-existing object: 99");
    ResetErrors();
    // Random of four: only existing ones, and none when none exists.
    for (int k = 0; k < 10; ++k) Act("action_create_object_random", maker_, {2.0, 77.0, 3.0, -5.0, 0.0, 0.0});
    // One o_dummy and one o_third were made above, and each of the ten random calls must add
    // exactly one more: 2 + 10 = 12. A draw that landed on 77 or -5 and gave up would leave the
    // total short.
    EXPECT_EQ(Count(2) + Count(3), 12);
    Act("action_create_object_random", maker_, {70.0, 71.0, 72.0, 73.0, 0.0, 0.0});
    EXPECT_EQ(Count(2) + Count(3), 12);
    EXPECT_EQ(LastRaised(), "");
    // Killing only marks the instance; it is not freed within the call, so the pointer can still
    // be read on the next line.
    EXPECT_EQ(Act("action_kill_object", maker_, {}), 0);
    EXPECT_TRUE(maker_->m_marked);
}

TEST_F(Actions, Conditions) {
    Start();
    // The dice: 1 or less always 1; else a draw below sides * 1000 of at most 1000.
    EXPECT_EQ(Act("action_if_dice", maker_, {0.5}), 1);
    EXPECT_EQ(Act("action_if_dice", maker_, {1.0}), 1);
    // All 2000 answers are collected before the seed is set again, so the second loop replays the
    // same draws and can predict each answer. Any extra draw inside the action would put the two
    // sequences out of step.
    Random_SetSeed(4911);
    std::vector<double> answers;
    for (int k = 0; k < 2000; ++k) answers.push_back(Act("action_if_dice", maker_, {2.0}));
    Random_SetSeed(4911);
    int ones = 0;
    for (int k = 0; k < 2000; ++k) {
        const bool expected = Random_Int(2000) <= 1000;
        ASSERT_EQ(answers[size_t(k)], expected ? 1 : 0) << k;
        ones += expected;
    }
    // A two-sided dice should answer 1 about 1000 times in 2000. These bounds catch a rule that
    // agrees with the replay but is badly skewed.
    EXPECT_GT(ones, 900);
    EXPECT_LT(ones, 1100);

    // The operations are 0 equal, 1 less, 2 greater, 3 less or equal and 4 greater or equal; an
    // unknown one such as 7 answers 0 without an error. Strings compare by their text, so "abc" is
    // less than "abd".
    const struct {
        Arg a, b;
        double operation, expected;
    } compares[] = {
        {"abc", "abd", 1, 1}, {"abc", "abd", 2, 0}, {"abc", "abc", 0, 1}, {2.0, 2.0, 0, 1}, {3.0, 2.0, 2, 1},
        {2.0, 3.0, 4, 0},     {2.0, 2.0, 3, 1},     {2.0, 2.0, 4, 1},     {1.0, 2.0, 7, 0},
    };
    for (const auto& c : compares) EXPECT_EQ(Act("action_if_variable", maker_, {c.a, c.b, c.operation}), c.expected);
    EXPECT_EQ(LastRaised(), "");
    // A number and a string are never converted to each other: the answer is 0 and an error is
    // raised, even though both read as 1.
    EXPECT_EQ(Act("action_if_variable", maker_, {1.0, "1", 0.0}), 0);
    EXPECT_EQ(LastRaised(), "Cannot compare arguments.");
    ResetErrors();

    // The arguments are object, number and operation, with the same operation codes as above. The
    // count of 2 equals 2, is less than 3, and is not greater than 2.
    EXPECT_EQ(Act("action_if_number", maker_, {4.0, 2.0, 0.0}), 1);  // two listeners
    EXPECT_EQ(Act("action_if_number", maker_, {4.0, 3.0, 1.0}), 1);
    EXPECT_EQ(Act("action_if_number", maker_, {4.0, 2.0, 2.0}), 0);
    // The argument comes back unchanged instead of being turned into 0 or 1.
    EXPECT_EQ(Act("action_if", maker_, {0.25}), 0.25);
    g_RunState.score = 10;
    EXPECT_EQ(Act("action_if_score", maker_, {10.0, 0.0}), 1);
    EXPECT_EQ(Act("action_if_score", maker_, {11.0, 1.0}), 1);
    // 32 and 48 are both multiples of 16. With a step of 20, 32 leaves a remainder of 12, so the
    // position is not aligned.
    maker_->SetPosition(32, 48);
    EXPECT_EQ(Act("action_if_aligned", maker_, {16.0, 16.0}), 1);
    EXPECT_EQ(Act("action_if_aligned", maker_, {20.0, 0.0}), 0);
}

TEST_F(Actions, LivesAndHealthRunTheirEventsOnce) {
    Start();
    // Drops what was recorded while the room started, so Seen counts only the calls made by the
    // actions below.
    Calls().clear();
    Act("action_set_life", maker_, {0.0});  // from -1 at the start: nothing
    EXPECT_EQ(Seen("h2"), 0);
    Act("action_set_life", maker_, {3.0});
    Act("action_set_life", maker_, {0.0});
    EXPECT_EQ(Seen("h2"), 2);  // once for each listener
    // Lives are already at 0, so going lower is no new crossing and the count stays at 2. The
    // relative call that follows starts from this -1 and gives -1 + 5 = 4.
    Act("action_set_life", maker_, {-1.0});
    EXPECT_EQ(Seen("h2"), 2);
    g_ArgumentRelative = true;
    Act("action_set_life", maker_, {5.0});
    EXPECT_EQ(g_RunState.lives, 4);

    g_RunState.health = 100;
    // The flag is still on, so this gives 100 - 150 = -50 and runs the event for both listeners.
    // The health is not held at 0, and the next drop, from -50, runs nothing.
    Act("action_set_health", maker_, {-150.0});
    EXPECT_EQ(Seen("h3"), 2);
    EXPECT_EQ(g_RunState.health, -50);
    Act("action_set_health", maker_, {-10.0});
    EXPECT_EQ(Seen("h3"), 2);
    Act("action_set_score", maker_, {2.5});
    EXPECT_EQ(g_RunState.score, 2);
    g_ArgumentRelative = false;
}

TEST_F(Actions, ParticleActionsDriveTheActionSystem) {
    Start();
    Particle_Init();
    Act("action_partemit_burst", maker_, {0.0, 0.0, 10.0});
    EXPECT_EQ(LastRaised(), "The particle emitter must first be created.");
    ResetErrors();
    Act("action_partsyst_create", maker_, {-20.4});
    ASSERT_EQ(Particle_SystemCount(), 1);
    const int32_t system = 0;
    EXPECT_EQ(Particle_SystemGet(system)->depth, -20);
    // Slot 3 is the action's own numbering; the type made for it is number 0, the first in the
    // particle code. The actions below pass the slot while the checks use the number.
    Act("action_parttype_create", maker_, {3.0, 1.0, -1.0, 0.5, 2.0, 0.1});
    ASSERT_TRUE(Particle_TypeExists(0));
    // A reference, not a copy, so the later checks see what each following action does to the same
    // type.
    const CParticleType& type = *Particle_TypeGet(0);
    EXPECT_EQ(type.shape, 1);
    EXPECT_FLOAT_EQ(type.sizeMax, 2.0f);
    EXPECT_FLOAT_EQ(type.sizeIncrease, 0.1f);
    // Two alphas are given, 1 and 0, and the middle one is set halfway between them, at 0.5.
    Act("action_parttype_color", maker_, {3.0, 1.0, 255.0, 65280.0, 1.0, 0.0});
    EXPECT_EQ(type.colourMode, 1);
    EXPECT_FLOAT_EQ(type.alpha2, 0.5f);
    // The last argument is a friction: 0.25 is stored as a speed increase of -0.25.
    Act("action_parttype_speed", maker_, {3.0, 1.0, 2.0, 90.0, 90.0, 0.25});
    EXPECT_FLOAT_EQ(type.speedIncrease, -0.25f);
    EXPECT_FLOAT_EQ(type.directionMax, 90.0f);
    Act("action_parttype_life", maker_, {3.0, 5.0, 5.0});
    EXPECT_EQ(type.lifeMax, 5);
    // A secondary slot never made passes -1: no step or death particles.
    Act("action_parttype_secondary", maker_, {3.0, 9.0, 1.0, 9.0, 1.0});
    EXPECT_EQ(type.stepType, -1);
    EXPECT_EQ(type.deathType, -1);
    Act("action_partemit_create", maker_, {2.0, 1.0, 0.0, 10.0, 0.0, 10.0});
    Act("action_partemit_burst", maker_, {2.0, 3.0, 4.0});
    EXPECT_EQ(Particle_ParticlesCount(system), 4);
    // A stream makes nothing at once; the update below emits its 2 particles. The 4 from the burst
    // live 5 steps, so they are still there and the total is 6.
    Act("action_partemit_stream", maker_, {2.0, 3.0, 2.0});
    Particle_SystemUpdate(system);
    EXPECT_EQ(Particle_ParticlesCount(system), 6);
    EXPECT_EQ(LastRaised(), "");
    Act("action_partsyst_clear", maker_, {});
    EXPECT_EQ(Particle_ParticlesCount(system), 0);
    Act("action_partemit_destroy", maker_, {2.0});
    EXPECT_FALSE(Particle_EmitterExists(system, 0));
    // The same burst that worked before must now fail as it did at the start, which shows that
    // destroying the emitter also emptied its slot.
    Act("action_partemit_burst", maker_, {2.0, 3.0, 4.0});
    EXPECT_EQ(LastRaised(), "The particle emitter must first be created.");
    ResetErrors();
    // Slots outside 0 to 15 do nothing.
    for (double slot : {16.0, -1.0, 1e9}) {
        Act("action_partemit_burst", maker_, {slot, 0.0, 1.0});
        Act("action_partemit_destroy", maker_, {slot});
        Act("action_parttype_secondary", maker_, {slot, 99.0, 1.0, -4.0, 1.0});
    }
    EXPECT_EQ(LastRaised(), "");
    Act("action_partsyst_destroy", maker_, {});
    EXPECT_FALSE(Particle_SystemExists(system));
    // The effect action: below when the last argument is under one half, relative to self.
    g_ArgumentRelative = true;
    // The last argument 0 picks the system below the instances, and the flag turns x 5 into 100 +
    // 5 = 105. The second effect passes 1 and goes to the system above.
    Act("action_effect", maker_, {6.0, 5.0, 5.0, 1.0, 255.0, 0.0});
    g_ArgumentRelative = false;
    ASSERT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 1);
    EXPECT_EQ(Particle_SystemGet(Effect_BelowSystem())->particles[0].x, 105.0f);
    Act("action_effect", maker_, {3.0, 0.0, 0.0, 0.0, 255.0, 1.0});
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 75);
    EXPECT_EQ(Act("action_cd_present", maker_, {}), 0);
    EXPECT_EQ(Act("action_cd_playing", maker_, {}), 0);
    Particle_Free();
}

TEST_F(Actions, MessagesQuestionsAndTheWebPage) {
    Start();
    // Static, because the recorder's lambdas capture nothing and can still reach it. It keeps its
    // contents if the test is repeated in one process, hence the clear.
    static std::vector<std::string> shown;
    shown.clear();
    static const DialogProvider recorder{
        [](const char*, const char* text) { shown.push_back(text); },
        [](const char*, const char* text) {
            shown.push_back(text);
            return true;
        },
        [](const char*, const char*, const char*, std::string*) { return false; },
        [](const char*, const char*, std::string*, std::string*) { return false; },
        [](bool, const char*, const char*, const char*, const char*, const char*, std::string*) { return false; }};
    InputQuery_SetProvider(&recorder);
    // The "#" reaches the dialog as a carriage return, and a number is shown in exponent form, as
    // the list checked below spells out.
    EXPECT_EQ(Act("action_message", maker_, {"a#b"}), 1);
    EXPECT_EQ(Act("action_message", maker_, {2.0}), 1);
    EXPECT_EQ(Act("action_if_question", maker_, {"Go?"}), 1);
    InputQuery_SetProvider(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"a\rb", "2.000000e+00", "Go?"}));
    // Only web and mail addresses reach the desktop's opener.
    for (const char* address : {"file:///etc/passwd", "/bin/sh", "", "javascript:x"}) {
        Act("action_webpage", maker_, {address});
        EXPECT_EQ(LastRaised(), "Failed to open the webpage.") << address;
        ResetErrors();
    }
}

// Every action with arguments of any kind and count, for an instance and for
// none: no crash. (Left out: the ones that wait, write files, change the room
// or the window.)
TEST_F(Actions, WrongKindsAndCountsDoNotCrash) {
    Start();
    static const DialogProvider quiet{
        [](const char*, const char*) {}, [](const char*, const char*) { return false; },
        [](const char*, const char*, const char*, std::string*) { return false; },
        [](const char*, const char*, std::string*, std::string*) { return false; },
        [](bool, const char*, const char*, const char*, const char*, const char*, std::string*) { return false; }};
    InputQuery_SetProvider(&quiet);
    const std::string skipped[] = {"action_sleep", "action_save_game", "action_load_game", "action_snapshot",
                                   "action_end_game", "action_restart_game", "action_another_room",
                                   "action_next_room", "action_previous_room", "action_current_room",
                                   "action_fullscreen", "action_set_cursor", "action_webpage"};
    std::vector<int32_t> ids;
    // Actions are found by the prefix of their names, so a newly added one joins the test by
    // itself unless it is listed as skipped.
    for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
        const std::string name = g_BuiltinFunctions[id].name;
        if (name.rfind("action_", 0) != 0) continue;
        if (std::find(std::begin(skipped), std::end(skipped), name) != std::end(skipped)) continue;
        ids.push_back(id);
    }
    // The 13 skipped names and the 123 tested ones must add up to 136. A misspelt name in the list
    // would skip nothing yet still be counted, giving 137, and a newly added action also shows up
    // here.
    EXPECT_EQ(ids.size() + std::size(skipped), 136u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Arg pool[] = {0.0, 1.0, -1.0, 2.0, 4.0, 16.0, nan, 1e300, -1e300, 0.5, "", "000010000", "o_made"};
    // The fixed seed makes each run try the same calls in the same order, so a crash can be
    // repeated.
    std::mt19937 random(4912);
    for (int round = 0; round < 15; ++round)
        for (int32_t id : ids) {
            std::vector<Value> values;
            // Between 0 and 11 arguments, each drawn from the pool without regard to what the
            // action expects.
            for (size_t n = random() % 12; n > 0; --n) values.push_back(builtins::MakeValue(pool[random() % std::size(pool)]));
            Value result;
            result.kind = VALUE_UNDEFINED;
            // Every third round, starting with round 0, runs without an instance: 5 rounds of the
            // 15.
            builtins::RunBuiltin(id, &result, values, round % 3 ? maker_ : nullptr);
            Value_Free(&result);
            for (Value& v : values) Value_Free(&v);
            // The setting of one action must not carry over to the next, and action_set_relative
            // is itself among those called.
            g_ArgumentRelative = false;
            ResetErrors();
        }
    InputQuery_SetProvider(nullptr);
    // The random calls may well have killed the maker. If it is marked, m_destroyDone must be set
    // too; a maker that was never marked passes.
    EXPECT_FALSE(maker_->m_marked && !maker_->m_destroyDone);
}

}  // namespace
