// The action-control scripts over scripted keyboard and gamepad state: the default bindings,
// held, pressed and released from keys, buttons and stick axes, definitions and their messages.
#include <tuple>

#include "GameCode/ControlsFixture.h"

using namespace gametest;

namespace {

constexpr int kLeftX = SDL_CONTROLLER_AXIS_LEFTX;
constexpr int kFull = 26214;  // 0.8 of a stick's travel: past the 0.5 dead zone

struct Answers {
    int held, pressed, released;
    bool operator==(const Answers&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Answers& a) {
    return o << "{" << a.held << "," << a.pressed << "," << a.released << "}";
}
Answers AskAll(const char* action) {
    return {static_cast<int>(ControlsTest::Ask(twl_Script_ACS_held, action)),
            static_cast<int>(ControlsTest::Ask(twl_Script_ACS_pressed, action)),
            static_cast<int>(ControlsTest::Ask(twl_Script_ACS_released, action))};
}

}  // namespace

TEST_F(ControlsTest, TheControlOwnerDefinesTheSevenDefaultActions) {
    Start();
    ASSERT_NE(First(o_ACS_control), nullptr);
    const struct {
        const char* action;
        double key, pad, direction;
    } defaults[] = {
        {"left", 37, 32785, -1}, {"right", 39, 32785, 1}, {"up", 38, 32786, -1},   {"down", 40, 32786, 1},
        {"jump", 90, 32769, 1},  {"action", 88, 32771, 1}, {"inventory", 32, 32777, 1},
    };
    for (const auto& d : defaults) {
        EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, d.action).Real(), d.key) << d.action;
        EXPECT_EQ(Bound(GLOBAL_ACS_JOYPAD, d.action).Real(), d.pad) << d.action;
        EXPECT_EQ(Bound(GLOBAL_ACS_JOYCONF, d.action).Real(), d.direction) << d.action;
    }
    EXPECT_EQ(Builtin("ds_map_size", {game::Val(*Code_GlobalSlot(GLOBAL_ACS_KEYBOARD))}).Real(), 7);
    EXPECT_EQ(GlobalReal(GLOBAL_ACS_DEBUG), 0);
    EXPECT_EQ(GlobalReal(GLOBAL_ACS_JOY_ID), -1);  // no pad attached
    EXPECT_EQ(Script(twl_Script_ACS_update).Real(), 0);
}

TEST_F(ControlsTest, AKeyIsPressedOnlyInTheStepItWentDownAndReleasedInTheStepItCameUp) {
    Start();
    const std::vector<std::tuple<int, bool, Answers>> steps = {
        // key event before the step, down?, answers for "left" after it
        {0, false, {0, 0, 0}}, {37, true, {1, 1, 0}}, {0, false, {1, 0, 0}},
        {37, false, {0, 0, 1}}, {0, false, {0, 0, 0}},
    };
    int n = 0;
    for (const auto& [key, down, answers] : steps) {
        if (key && down) KeyDown(key);
        if (key && !down) KeyUp(key);
        Frames(1);
        EXPECT_EQ(AskAll("left"), answers) << "step " << n;
        EXPECT_EQ(AskAll("right"), (Answers{0, 0, 0})) << "step " << n;
        ++n;
    }
}

TEST_F(ControlsTest, AStickIsPressedOncePerEntryAndReleasedOnAFlickToTheOtherSide) {
    const size_t pad = AttachPad();
    Start();
    ASSERT_EQ(GlobalReal(GLOBAL_ACS_JOY_ID), 0);
    // Released is a sign that changed and is not the action's direction, so moving the stick
    // away from the centre to one side releases the action of the other side.
    const std::vector<std::tuple<int, Answers, Answers>> steps = {
        // left stick x, answers for "left" (direction -1), for "right" (direction 1)
        {0, {0, 0, 0}, {0, 0, 0}},
        {-13107, {0, 0, 0}, {0, 0, 0}},  // 0.4: inside the dead zone
        {-kFull, {1, 1, 0}, {0, 0, 1}},
        {-kFull, {1, 0, 0}, {0, 0, 0}},
        {0, {0, 0, 1}, {0, 0, 1}},
        {-kFull, {1, 1, 0}, {0, 0, 1}},
        {kFull, {0, 0, 1}, {1, 1, 0}},  // the flick: straight to the other side
        {0, {0, 0, 1}, {0, 0, 1}},
        {0, {0, 0, 0}, {0, 0, 0}},
    };
    int n = 0;
    for (const auto& [x, left, right] : steps) {
        Axis(pad, static_cast<SDL_GameControllerAxis>(kLeftX), x);
        Step([&, left = left, right = right] {
            EXPECT_EQ(AskAll("left"), left) << "step " << n;
            EXPECT_EQ(AskAll("right"), right) << "step " << n;
        });
        ++n;
    }
}

TEST_F(ControlsTest, TheEndStepRecordsTheStickSigns) {
    const size_t pad = AttachPad();
    Start();
    Frames(1);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -kFull);
    Axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, kFull);
    Frames(1);
    const game::Val monitor(*Code_GlobalSlot(GLOBAL_ACS_MONITOR));
    const double expected[][2] = {{32785, -1}, {32786, 0}, {32787, 0}, {32788, 1}};
    for (const auto& e : expected) EXPECT_EQ(Builtin("ds_map_find_value", {monitor, e[0]}).Real(), e[1]) << e[0];
    // Asked after the step, the press is over: the step's end already recorded it.
    EXPECT_EQ(AskAll("left"), (Answers{1, 0, 0}));
}

TEST_F(ControlsTest, PadCodesAreButtonsExceptTheFourAxes) {
    const size_t pad = AttachPad();
    Start();
    // gp_padr (32784) is a button: the pad's right arrow holds it.
    ASSERT_EQ(Script(twl_Script_ACS_defineControl, {"jump", 90, 32784}).Real(), 1);
    // gp_axislh (32785) is an axis: the same arrow does nothing, the stick does.
    ASSERT_EQ(Script(twl_Script_ACS_defineControl, {"action", 88, 32785, 1}).Real(), 1);
    // gp_axisrv works like the other axes.
    ASSERT_EQ(Script(twl_Script_ACS_defineControl, {"down", 40, 32788, 1}).Real(), 1);
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Step([] {
        EXPECT_EQ(AskAll("jump"), (Answers{1, 1, 0}));
        EXPECT_EQ(AskAll("action"), (Answers{0, 0, 0}));
    });
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, kFull);
    Axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, kFull);  // down on the right stick
    Step([] {
        EXPECT_EQ(AskAll("jump"), (Answers{0, 0, 1}));
        EXPECT_EQ(AskAll("action"), (Answers{1, 1, 0}));
        EXPECT_EQ(AskAll("down"), (Answers{1, 1, 0}));
    });
    Step([] { EXPECT_EQ(AskAll("down"), (Answers{1, 0, 0})); });
    Axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 0);
    Step([] { EXPECT_EQ(AskAll("down"), (Answers{0, 0, 1})); });
}

TEST_F(ControlsTest, KeyAndStickTogether) {
    const size_t pad = AttachPad();
    Start();
    Frames(1);  // the first step takes no live input
    KeyDown(37);
    Step([] { EXPECT_EQ(AskAll("left"), (Answers{1, 1, 0})); });
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -kFull);  // the stick joins the held key
    Step([] { EXPECT_EQ(AskAll("left"), (Answers{1, 1, 0})); });
    Step([] { EXPECT_EQ(AskAll("left"), (Answers{1, 0, 0})); });
    KeyUp(37);  // the stick still holds it; the key's release counts
    Step([] { EXPECT_EQ(AskAll("left"), (Answers{1, 0, 1})); });
}

TEST_F(ControlsTest, TheFirstConnectedSlotIsTheOneUsed) {
    for (int k = 0; k < 4; ++k) AttachPad();
    Start();
    EXPECT_EQ(GlobalReal(GLOBAL_ACS_JOY_ID), 0);
    // Slots 0 and 2 go away: slots 1 and 3 stay connected.
    Detach(2);
    Detach(0);
    Main_ProcessMessages();
    Gamepad_Scan();
    ASSERT_FALSE(Gamepad_Get(0)->IsConnected());
    ASSERT_TRUE(Gamepad_Get(1)->IsConnected());
    ASSERT_TRUE(Gamepad_Get(3)->IsConnected());
    Reinit();
    EXPECT_EQ(GlobalReal(GLOBAL_ACS_JOY_ID), 1);
    EXPECT_FLOAT_EQ(Gamepad_Get(1)->m_axisDeadZone, 0.5f);
    EXPECT_EQ(Script(twl_Script_ACS_update).Real(), 1);
}

TEST_F(ControlsTest, RemovingAnActionAndTheDebugFlag) {
    Start();
    Frames(1);
    KeyDown(90);
    Frames(1);
    ASSERT_EQ(Ask(twl_Script_ACS_held, "jump"), 1);
    // -1 for the key or for the pad removes the whole action from the three maps.
    EXPECT_EQ(Script(twl_Script_ACS_defineControl, {"jump", -1, 32769}).Real(), 1);
    EXPECT_EQ(Script(twl_Script_ACS_defineControl, {"action", 88, -1}).Real(), 1);
    for (const char* action : {"jump", "action"})
        for (int slot : {GLOBAL_ACS_KEYBOARD, GLOBAL_ACS_JOYPAD, GLOBAL_ACS_JOYCONF})
            EXPECT_FALSE(HasBinding(slot, action)) << action << " " << slot;
    EXPECT_EQ(Ask(twl_Script_ACS_held, "jump"), 0);
    EXPECT_EQ(CaughtOutput().find("ACS-error"), std::string::npos) << "debug printing is off";

    // The flag is 1 or 0; anything else leaves it off.
    for (const auto& [flag, expected] : std::vector<std::pair<double, double>>{{2, 0}, {0.5, 0}, {1, 1}, {0, 0}}) {
        Reinit({flag});
        EXPECT_EQ(GlobalReal(GLOBAL_ACS_DEBUG), expected) << flag;
    }
    Reinit({1});
    EXPECT_EQ(Ask(twl_Script_ACS_held, "jump"), 0);
    EXPECT_NE(CaughtOutput().find("ACS-error: KEY jump is not DEFINED\n"), std::string::npos) << CaughtOutput();
    CaughtOutput().clear();
    Script(twl_Script_ACS_held, {5});  // not a name: converted for the message
    EXPECT_NE(CaughtOutput().find("ACS-error: KEY 5 is not DEFINED\n"), std::string::npos) << CaughtOutput();
}

TEST_F(ControlsTest, BadDefinitionsChangeNothingAndSayWhyWhenDebugging) {
    Start();
    const char* kName = "ACS-error: KEY NAME must be STRING\n";
    const char* kNumber = "ACS-error: KEY must be NUMERIC, e.g. predefined CONSTANT\n";
    const struct {
        std::vector<game::Val> args;
        const char* message;
    } cases[] = {
        {{5, 37, 32769}, kName},
        {{"left", "37", 32769}, kNumber},
        {{"left", 37, "pad"}, kNumber},
        {{"left"}, kNumber},
    };
    for (double debug : {0.0, 1.0}) {
        Reinit({debug});
        for (const auto& c : cases) {
            CaughtOutput().clear();
            game::Val result;
            std::vector<Value*> pointers;
            for (const game::Val& a : c.args) pointers.push_back(const_cast<Value*>(a.Raw()));
            twl_Script_ACS_defineControl(First(o_ACS_control), nullptr, result.Raw(), static_cast<int>(pointers.size()),
                                         pointers.data());
            EXPECT_EQ(result.Real(), 0) << c.message;
            EXPECT_EQ(CaughtOutput().find(c.message) != std::string::npos, debug == 1) << c.message << CaughtOutput();
            EXPECT_EQ(Builtin("ds_map_size", {game::Val(*Code_GlobalSlot(GLOBAL_ACS_KEYBOARD))}).Real(), 0);
        }
    }
    // A direction other than 1 or -1: the warning is printed whatever the flag, and 1 is used.
    Reinit({0});
    CaughtOutput().clear();
    EXPECT_EQ(Script(twl_Script_ACS_defineControl, {"left", 37, 32785, 2}).Real(), 1);
    EXPECT_NE(CaughtOutput().find("ACS-warning: GAMEPAD CONFIGURATION must be 1 or -1. Now setted up by default as 1.\n"),
              std::string::npos);
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYCONF, "left").Real(), 1);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "left").Real(), 37);
}
