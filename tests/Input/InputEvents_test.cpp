// The game step's keyboard, mouse and joystick events from real SDL input: a
// writer-made game whose event handlers record what ran.
#include <SDL.h>

#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Value/Code_Function.h"
#include "InputTestUtil.h"
#include "World/WorldFixture.h"

using namespace world;

namespace {

class InputEventsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Code_Function_Free();
        InitTWLFunctions();
        IO_Init();
    }
    void TearDown() override {
        if (virtual_ >= 0) SDL_JoystickDetachVirtual(virtual_);
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        IO_Shutdown();
        Code_Function_Free();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        WorldTest::TearDown();
    }
    // The message pump, then a game step.
    static std::vector<std::string> StepWithInput() {
        Calls().clear();
        Main_ProcessMessages();
        DoAStep();
        return Calls();
    }
    // One instance of `watcher` in a room, the game started and its first step run.
    void StartWatching(const fw::Object& watcher) {
        const int object = form_.addObject(watcher);
        form_.addRoom({.name = "room_a", .instances = {{.object = object}}});
        Load();
        StartGame();
        StepWithInput();  // the run's first step
    }
    int virtual_ = -1;
};

using Calls_ = std::vector<std::string>;

TEST_F(InputEventsTest, KeyboardEventsComeFromSDLKeys) {
    int watcher = form_.addObject({.name = "o_watcher",
                                   .events = {{ev_keypress, 65, {0}}, {ev_keyboard, 65, {1}}, {ev_keyrelease, 65, {2}},
                                              {ev_keyboard, 161, {3}}, {ev_keypress, 1, {4}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = watcher}}});
    Load();
    StartGame();
    StepWithInput();  // the run's first step

    input::InputTest::Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(StepWithInput(), (Calls_{"h1", "h0", "h4"}));
    EXPECT_EQ(StepWithInput(), (Calls_{"h1"}));
    input::InputTest::Key(SDL_SCANCODE_A, false);
    EXPECT_EQ(StepWithInput(), (Calls_{"h2"}));
    EXPECT_EQ(StepWithInput(), (Calls_{}));
    // Keys above 128 have no per-event list: right Shift raises nothing of its own.
    input::InputTest::Key(SDL_SCANCODE_RSHIFT, true);
    EXPECT_EQ(StepWithInput(), (Calls_{"h4"}));
}

// The keys are looked at in order, each as the events of the keys before it left them: a key's
// event that clears the keys leaves the keys after it without events of their own this step.
TEST_F(InputEventsTest, AKeysEventThatClearsTheKeysLeavesTheKeysAfterItWithoutEvents) {
    StartWatching(
        {.name = "o_watcher", .events = {{ev_keyboard, 65, {0}}, {ev_keyboard, 66, {1}}, {ev_keypress, 66, {2}}}});
    bool clear = true;
    On(0, [&clear](CInstance*, CInstance*) {
        if (clear) IO_ClearKeys();
    });
    input::InputTest::Key(SDL_SCANCODE_A, true);
    input::InputTest::Key(SDL_SCANCODE_B, true);
    EXPECT_EQ(StepWithInput(), (Calls_{"h0"}));
    clear = false;
    input::InputTest::Key(SDL_SCANCODE_A, true, true);
    input::InputTest::Key(SDL_SCANCODE_B, true);
    EXPECT_EQ(StepWithInput(), (Calls_{"h0", "h1", "h2"}));
}

// With pause-when-inactive on, a step while the window is inactive runs no
// event; with it off, or with the window active again, the step runs.
TEST_F(InputEventsTest, PauseWhenInactiveSkipsTheStep) {
    int stepper = form_.addObject({.name = "o_stepper", .events = {{ev_step, 0, {0}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = stepper}}});
    Load();
    StartGame();
    const GameOptions saved = g_GameOptions;
    struct {
        bool pause, focus, runs;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        g_GameOptions.pauseWhenInactive = c.pause;
        g_WindowState.focus = c.focus;
        EXPECT_EQ(StepWithInput(), c.runs ? Calls_{"h0"} : Calls_{}) << c.pause << c.focus;
    }
    g_GameOptions = saved;
    g_WindowState.focus = true;
}

// Alt+Enter switches full screen only when the game's option allows it.
TEST_F(InputEventsTest, AltEnterSwitchesFullScreenWhenAllowed) {
    const GameOptions saved = g_GameOptions;
    Window_ResetState();
    struct {
        bool allowed;
        Uint16 mod;
        bool after;
    } cases[] = {{true, KMOD_LALT, true}, {true, KMOD_NONE, false}, {false, KMOD_LALT, false}};
    for (const auto& c : cases) {
        Window_ResetState();
        g_GameOptions.altEnterFullScreen = c.allowed;
        input::InputTest::Key(SDL_SCANCODE_RETURN, true, false, SDLK_RETURN, c.mod);
        input::InputTest::Key(SDL_SCANCODE_RETURN, false, false, SDLK_RETURN, c.mod);
        Main_ProcessMessages();
        EXPECT_EQ(Window_GetFullscreen(), c.after) << c.allowed << " " << c.mod;
    }
    // A second Alt+Enter goes back to the window.
    g_GameOptions.altEnterFullScreen = true;
    Window_SetFullscreen(true);
    input::InputTest::Key(SDL_SCANCODE_RETURN, true, false, SDLK_RETURN, KMOD_RALT);
    Main_ProcessMessages();
    EXPECT_FALSE(Window_GetFullscreen());
    Window_ResetState();
    g_GameOptions = saved;
}

// The Enter of an Alt+Enter that switches the screen mode is the switch's: no
// key press, held key or release event, no keyboard_check, no character. An
// Enter without Alt, or with Alt when the game does not allow the switch,
// reaches the game as usual.
TEST_F(InputEventsTest, TheEnterOfAnAltEnterSwitchNeverReachesTheGame) {
    StartWatching(
        {.name = "o_watcher", .events = {{ev_keypress, 13, {0}}, {ev_keyboard, 13, {1}}, {ev_keyrelease, 13, {2}}}});
    const GameOptions saved = g_GameOptions;
    Window_ResetState();
    struct Case {
        bool allowed;
        Uint16 mod;
        bool reaches;
    } cases[] = {{true, KMOD_LALT, false}, {true, KMOD_NONE, true}, {false, KMOD_LALT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowed << " " << c.mod);
        g_GameOptions.altEnterFullScreen = c.allowed;
        input::InputTest::Key(SDL_SCANCODE_RETURN, true, false, SDLK_RETURN, c.mod);
        EXPECT_EQ(StepWithInput(), (c.reaches ? Calls_{"h1", "h0"} : Calls_{}));
        EXPECT_EQ(IO_KeyboardCheck(13) != 0, c.reaches);
        EXPECT_EQ(IO_GetKeyboardLastChar() == 13, c.reaches);
        input::InputTest::Key(SDL_SCANCODE_RETURN, true, true, SDLK_RETURN, c.mod);  // held: a repeat
        EXPECT_EQ(StepWithInput(), (c.reaches ? Calls_{"h1"} : Calls_{}));
        input::InputTest::Key(SDL_SCANCODE_RETURN, false, false, SDLK_RETURN, KMOD_NONE);  // Alt let go first
        EXPECT_EQ(StepWithInput(), (c.reaches ? Calls_{"h2"} : Calls_{}));
        EXPECT_EQ(IO_KeyboardCheck(13), 0);
        IO_Clear();
        Window_ResetState();
    }
    // After a switch the next Enter is the game's again.
    g_GameOptions.altEnterFullScreen = true;
    input::InputTest::Key(SDL_SCANCODE_RETURN, true, false, SDLK_RETURN, KMOD_LALT);
    input::InputTest::Key(SDL_SCANCODE_RETURN, false, false, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(StepWithInput(), Calls_{});
    input::InputTest::Key(SDL_SCANCODE_RETURN, true, false, SDLK_RETURN, KMOD_NONE);
    EXPECT_EQ(StepWithInput(), (Calls_{"h1", "h0"}));
    Window_ResetState();
    g_GameOptions = saved;
}

TEST_F(InputEventsTest, MouseEventsComeFromSDLButtonsAndWheel) {
    int watcher = form_.addObject({.name = "o_watcher",
                                   .events = {{ev_mouse, 50, {0}}, {ev_mouse, 53, {1}}, {ev_mouse, 56, {2}},
                                              {ev_mouse, 60, {3}}, {ev_mouse, 61, {4}}, {ev_mouse, 12, {5}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = watcher}}});
    Load();
    StartGame();
    StepWithInput();

    input::InputTest::Mouse(SDL_BUTTON_LEFT, true, 5, 5);
    EXPECT_EQ(StepWithInput(), (Calls_{"h0", "h5", "h1"}));
    EXPECT_EQ(StepWithInput(), (Calls_{"h0"}));
    input::InputTest::Mouse(SDL_BUTTON_LEFT, false, 5, 5);
    input::InputTest::Wheel(1);
    EXPECT_EQ(StepWithInput(), (Calls_{"h2", "h3"}));
    input::InputTest::Wheel(-3);
    EXPECT_EQ(StepWithInput(), (Calls_{"h4"}));
}

TEST_F(InputEventsTest, JoystickButtonEventsEveryStepWhileHeld) {
    int watcher = form_.addObject({.name = "o_watcher", .events = {{ev_mouse, 21, {0}}, {ev_mouse, 17, {1}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = watcher}}});
    Load();
    StartGame();
    ASSERT_TRUE(Gamepad_IsSupported());
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.naxes = 2;
    d.nbuttons = 4;
    virtual_ = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(virtual_, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(virtual_);
    SDL_JoystickSetVirtualButton(j, 0, 1);
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    EXPECT_EQ(StepWithInput(), (Calls_{"h1", "h0"}));
    EXPECT_EQ(StepWithInput(), (Calls_{"h1", "h0"}));
    SDL_JoystickSetVirtualButton(j, 0, 0);
    SDL_JoystickSetVirtualAxis(j, 0, 0);
    EXPECT_EQ(StepWithInput(), (Calls_{}));
    SDL_JoystickClose(j);
}

}  // namespace

namespace {

TEST_F(InputEventsTest, GameStartAndErrorsClearTheInputAndRoomEndTheVirtualKeys) {
    int watcher = form_.addObject({.name = "o_watcher"});
    form_.addRoom({.name = "room_a", .instances = {{.object = watcher}}});
    Load();
    IO_SetKeyboardString("typed before");
    IO_OnKeyDown(65, false);
    StartGame();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_KeyboardCheck(1), 0);

    VirtualKey* k = IO_FindFreeVirtualKey();
    ASSERT_NE(k, nullptr);
    k->flags = VIRTUAL_KEY_IN_USE;
    Room_End(false);
    EXPECT_EQ(k->flags, 0);

    IO_SetKeyboardString("x");
    Error_Show("something went wrong", false);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

}  // namespace
