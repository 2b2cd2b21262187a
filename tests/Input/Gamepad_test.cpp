// Gamepads and legacy joysticks on SDL's virtual joysticks: no hardware needed.
#include <string>
#include <utility>
#include <vector>

#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Joystick.h"
#include "Files/Runner/Runner_Load.h"
#include "InputTestUtil.h"

using namespace input;

namespace {

// Filled by OnRumble through the descriptor's userdata pointer. The call count accumulates, while
// low and high keep just the strengths of the latest call.
struct Rumble {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

// SDL runs this when the virtual pad is asked to rumble. Returning 0 reports success to SDL.
int SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* r = static_cast<Rumble*>(userdata);
    ++r->calls;
    r->low = low;
    r->high = high;
    return 0;
}

// The handler given to Gamepad_SetEventHandler takes no user pointer, so the recorded events have
// to live in static storage. They outlast a single test, which is why SetUp empties them.
std::vector<std::pair<std::string, int>>& Events() {
    static std::vector<std::pair<std::string, int>> events;
    return events;
}
void RecordEvent(const char* type, int pad) { Events().emplace_back(type, pad); }

class GamepadTest : public InputTest {
protected:
    // The list is cleared before the handler goes in, and the handler goes in before Gamepad_Init,
    // so a test's list starts empty and also catches whatever initialisation reports.
    void SetUp() override {
        InputTest::SetUp();
        Events().clear();
        Gamepad_SetEventHandler(RecordEvent);
        Gamepad_Init();
        ASSERT_TRUE(Gamepad_IsSupported()) << SDL_GetError();
    }
    void TearDown() override {
        for (int index : attached_) SDL_JoystickDetachVirtual(index);
        Gamepad_SetEventHandler(nullptr);
        InputTest::TearDown();
        // NoPollingWithoutTheGameFeature changes the feature mask of this global, so a default
        // header is put back for the tests that follow.
        g_GameHeader = GameHeader();
    }
    // A virtual controller with every standard button and axis, in SDL's order.
    SDL_Joystick* AttachController(Rumble* rumble = nullptr) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = 15;
        // Bits 0 to 14 set, one for each of the 15 buttons declared above. The axis mask is built
        // the same way from the axis count.
        d.button_mask = (1u << 15) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = "test pad";
        d.userdata = rumble;
        d.Rumble = OnRumble;
        return Attach(d);
    }
    // Opens the device as well as attaching it, because the SDL_JoystickSetVirtual calls in the
    // tests need the open handle. Index and handle are pushed together, so both vectors use the
    // same position for a device.
    SDL_Joystick* Attach(const SDL_VirtualJoystickDesc& d) {
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached_.push_back(index);
        joysticks_.push_back(SDL_JoystickOpen(index));
        return joysticks_.back();
    }
    // Takes the position in the two vectors, not SDL's device index. Both entries are erased so
    // that TearDown does not detach the device a second time.
    void Detach(size_t n) {
        SDL_JoystickClose(joysticks_[n]);
        SDL_JoystickDetachVirtual(attached_[n]);
        attached_.erase(attached_.begin() + static_cast<long>(n));
        joysticks_.erase(joysticks_.begin() + static_cast<long>(n));
    }
    // Messages are pumped first so that device changes are handled before the pads are read. Each
    // call counts as one poll for the pressed and released states.
    static void Poll() {
        Main_ProcessMessages();
        Gamepad_Poll();
    }
    std::vector<int> attached_;
    std::vector<SDL_Joystick*> joysticks_;
};

TEST_F(GamepadTest, ControllerIsDiscoveredThroughThePumpAndLostOnThePoll) {
    EXPECT_EQ(Gamepad_Get(0)->IsConnected(), false);
    AttachController();
    Main_ProcessMessages();  // the device-added events scan the pads
    ASSERT_TRUE(Gamepad_Get(0)->IsConnected());
    EXPECT_STREQ(Gamepad_Get(0)->GetDescription(), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0], (std::pair<std::string, int>{"gamepad discovered", 0}));
    // The pad reports 16 buttons and 4 axes although 15 and 6 were attached: the two triggers are
    // read as buttons, as ButtonsTriggersAndThreshold shows, and so drop out of the axes.
    EXPECT_EQ(Gamepad_Get(0)->GetButtonCount(), 16);
    EXPECT_EQ(Gamepad_Get(0)->GetAxisCount(), 4);
    EXPECT_FALSE(Gamepad_Get(1)->IsConnected());

    Detach(0);
    Poll();
    EXPECT_FALSE(Gamepad_Get(0)->IsConnected());
    EXPECT_STREQ(Gamepad_Get(0)->GetDescription(), "");
    // The list is not cleared between the two halves of the test, so the discovery stays at 0 and
    // the loss is entry 1.
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1], (std::pair<std::string, int>{"gamepad lost", 0}));
    EXPECT_EQ(Gamepad_Get(0)->GetButtonCount(), 0);
}

TEST_F(GamepadTest, LeftStickUpReadsAboutMinusOneThroughTheVerticalConstant) {
    SDL_Joystick* j = AttachController();
    // Finds the pad directly, without waiting for the device-added events to pass through the
    // pump.
    Gamepad_Scan();
    // SDL holds a virtual value back until the joysticks are next updated, so the tests poll
    // before they read it.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    Poll();
    GamepadDevice* pad = Gamepad_Get(0);
    EXPECT_NEAR(pad->AxisValue(Gamepad_MapAxis(0, 32786)), -1.0, 1e-3);  // gp_axislv
    EXPECT_NEAR(pad->AxisValue(1), 1.0, 1e-3);                           // slot 1 read directly
    EXPECT_NEAR(pad->AxisValue(Gamepad_MapAxis(0, 32787)), 1.0, 1e-3);   // gp_axisrh
    EXPECT_NEAR(pad->AxisValue(Gamepad_MapAxis(0, 32785)), 0.0, 1e-3);
    // The valid slots are 0 to 3. One past the end and a negative slot both read as exactly 0.
    EXPECT_EQ(pad->AxisValue(4), 0.0f);
    EXPECT_EQ(pad->AxisValue(-1), 0.0f);
    // Zero is a real axis slot too, so this result does not by itself mark a constant as unknown.
    EXPECT_EQ(Gamepad_MapAxis(0, 40000), 0);
}

TEST_F(GamepadTest, DeadZoneScalesWhatIsLeft) {
    SDL_Joystick* j = AttachController();
    Gamepad_Scan();
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 19661);  // 0.6
    // About -0.18 of full travel, which is less than the 0.2 dead zone set below.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, -6000);
    Poll();
    GamepadDevice* pad = Gamepad_Get(0);
    // Set after the poll and still effective, since the dead zone is applied when the axis is read
    // and not when it is polled.
    pad->m_axisDeadZone = 0.2f;
    // The travel outside the dead zone is stretched back to the full range: (0.6 - 0.2) / (1 -
    // 0.2) = 0.5.
    EXPECT_NEAR(pad->AxisValue(0), 0.5, 1e-3);
    EXPECT_EQ(pad->AxisValue(2), 0.0f);  // inside the dead zone
    // The scaling works on the magnitude and keeps the sign, so -0.6 becomes -0.5.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -19661);
    Poll();
    EXPECT_NEAR(pad->AxisValue(0), -0.5, 1e-3);
}

TEST_F(GamepadTest, ButtonsTriggersAndThreshold) {
    SDL_Joystick* j = AttachController();
    Gamepad_Scan();
    GamepadDevice* pad = Gamepad_Get(0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    // A raw trigger runs from -32768 (released) to 32767: 0 is half way.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    // The released position must be set explicitly, because an axis left at raw 0 would read as a
    // trigger pulled half way.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    Poll();
    const int32_t face1 = Gamepad_MapButton(0, 32769), lb = Gamepad_MapButton(0, 32775);
    EXPECT_EQ(face1, 12);
    EXPECT_TRUE(pad->ButtonDown(face1));
    EXPECT_TRUE(pad->ButtonPressed(face1));
    EXPECT_FLOAT_EQ(pad->ButtonValue(lb), 0.5f);
    EXPECT_TRUE(pad->ButtonDown(lb));
    EXPECT_EQ(pad->ButtonValue(Gamepad_MapButton(0, 32776)), 0.0f);  // gp_shoulderrb released
    // Nothing changed since the last poll, so the button is still down but no longer newly
    // pressed.
    Poll();
    EXPECT_TRUE(pad->ButtonDown(face1));
    EXPECT_FALSE(pad->ButtonPressed(face1));
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    Poll();
    EXPECT_TRUE(pad->ButtonReleased(face1));
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(0, 32783)));  // gp_padl
    // No poll follows: the threshold is compared on each read, so the trigger's unchanged 0.5
    // stops counting as down.
    pad->m_buttonThreshold = 0.6f;
    EXPECT_FALSE(pad->ButtonDown(lb));
    EXPECT_FALSE(pad->ButtonDown(16));
    EXPECT_FALSE(pad->ButtonDown(-1));
    EXPECT_EQ(Gamepad_MapButton(0, 32785), 0);  // an axis constant is no button
}

TEST_F(GamepadTest, AxisAsButtonAndButtonAsAxis) {
    SDL_Joystick* j = AttachController();
    Gamepad_Scan();
    GamepadDevice* pad = Gamepad_Get(0);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -26214);  // -0.8
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_Y, 1);
    Poll();
    // The dead zone leaves an axis read as a button alone. With it the value below would be (0.8 -
    // 0.1) / 0.9, about 0.78, instead of 0.8.
    pad->m_axisDeadZone = 0.1f;
    // In a button index 0x1000 selects an axis and 0x2000 its negative half, so pushing left on
    // axis 0 gives a positive 0.8.
    EXPECT_NEAR(pad->ButtonValue(0x1000 | 0x2000 | 0), 0.8, 1e-3);
    EXPECT_TRUE(pad->ButtonDown(0x1000 | 0x2000 | 0));
    // Without 0x2000 the positive half is read, and the stick is pushed the other way.
    EXPECT_FALSE(pad->ButtonDown(0x1000 | 0));
    // For an axis read 0x1000 works in reverse and selects a button: slot 15 is Y, held down,
    // hence 1.
    EXPECT_FLOAT_EQ(pad->AxisValue(0x1000 | 15), 1.0f);
}

TEST_F(GamepadTest, VibrationIsClampedAndSentEveryPoll) {
    Rumble rumble;
    AttachController(&rumble);
    Gamepad_Scan();
    RegisterBuiltins();  // re-registration keeps the connected pad
    ASSERT_TRUE(Gamepad_Get(0)->IsConnected());
    // The arguments are pad, left motor and right motor. Strengths are limited to 0 to 1, so 2
    // becomes 1 and -1 becomes 0.
    Call("gamepad_set_vibration", {0, 2, -1});
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->GetLeftMotor(), 1.0f);
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->GetRightMotor(), 0.0f);
    Poll();
    Poll();
    // Checked only from below, so the test does not depend on both polls reaching the callback.
    EXPECT_GE(rumble.calls, 1);
    // The left motor arrives as the low frequency, with 1.0 scaled to the full 16-bit range. The
    // right motor arrives as the high one.
    EXPECT_EQ(rumble.low, 65535);
    EXPECT_EQ(rumble.high, 0);
}

TEST_F(GamepadTest, NoPollingWithoutTheGameFeature) {
    // Clears just the bit with value 4 and leaves every other feature on, so the missing bit alone
    // keeps the scan from connecting the attached pad.
    g_GameHeader.featureMask = ~uint64_t{4};
    AttachController();
    Gamepad_Scan();
    EXPECT_FALSE(Gamepad_Get(0)->IsConnected());
}

TEST_F(GamepadTest, BuiltinsCheckTheirArguments) {
    SDL_Joystick* j = AttachController();
    RegisterBuiltins();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    Poll();
    EXPECT_EQ(Real("gamepad_is_supported"), 1);
    // Counts the pad slots, not the connected pads: a single controller is attached here.
    EXPECT_EQ(Real("gamepad_get_device_count"), 4);
    EXPECT_EQ(Real("gamepad_is_connected", {0}), 1);
    EXPECT_EQ(Real("gamepad_is_connected", {7}), 0);
    EXPECT_EQ(Real("gamepad_button_check", {0.4, 32770}), 1);  // rounded to pad 0, gp_face2
    EXPECT_EQ(Real("gamepad_button_count", {0}), 16);
    EXPECT_EQ(Real("gamepad_axis_count", {1}), 0);
    Value d = Call("gamepad_get_description", {0});
    EXPECT_STREQ(d.str, "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    Value_Free(&d);

    Call("gamepad_set_button_threshold", {0, 0.7});
    EXPECT_NEAR(Real("gamepad_get_button_threshold", {0}), 0.7, 1e-6);
    Call("gamepad_set_button_threshold", {0, 1.5});
    EXPECT_NE(LastError().find("Button threshold is outside the accepted range"), std::string::npos);
    // The rejected 1.5 left the earlier threshold in place.
    EXPECT_NEAR(Real("gamepad_get_button_threshold", {0}), 0.7, 1e-6);
    Call("gamepad_set_axis_deadzone", {0, -0.1});
    EXPECT_NE(LastError().find("Axis dead zone is outside the accepted range"), std::string::npos);
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {0}), 0);
    Call("gamepad_set_axis_deadzone", {0, 0.25});
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {0}), 0.25);

    // Drops the dead zone message, so the text found below must come from the call with too few
    // arguments.
    MemoryManager_Free(g_ErrorLast);
    g_ErrorLast = nullptr;
    EXPECT_EQ(Real("gamepad_axis_value", {0}), 0);
    EXPECT_NE(LastError().find("Wrong number of arguments to function or script."), std::string::npos);
    Call("gamepad_set_colour", {0, 255});  // logs only
}

// The legacy joysticks read the same virtual devices through the joystick API.
class JoystickTest : public GamepadTest {
protected:
    // Goes through the same Attach as the controllers, so TearDown detaches sticks too. The 3 axes
    // and 10 buttons are what QueriesOfTheBuiltins expects back.
    SDL_Joystick* AttachStick() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        d.naxes = 3;
        d.nbuttons = 10;
        d.nhats = 1;
        d.name = "test stick";
        return Attach(d);
    }
};

TEST_F(JoystickTest, NoJoystickGivesNothing) {
    RegisterBuiltins();
    EXPECT_EQ(Real("joystick_exists", {1}), 0);
    // A missing stick answers the same as a centred one, 101, so only joystick_exists tells them
    // apart.
    EXPECT_EQ(Real("joystick_direction", {1}), 101);
    EXPECT_EQ(Real("joystick_pov", {1}), -1);
    EXPECT_EQ(Real("joystick_xpos", {2}), 0);
    int32_t events[JOYSTICK_MAX_EVENTS];
    EXPECT_EQ(Joystick_StepEvents(events), 0);
}

TEST_F(JoystickTest, EventsOfBothSticksInTheirOrder) {
    int32_t events[JOYSTICK_MAX_EVENTS];
    EXPECT_EQ(Joystick_StepEvents(events), 0);  // the presence test was due
    SDL_Joystick* one = AttachStick();
    SDL_Joystick* two = AttachStick();
    SDL_JoystickSetVirtualAxis(one, 0, -32768);  // left
    SDL_JoystickSetVirtualAxis(one, 1, 32767);   // down
    SDL_JoystickSetVirtualButton(two, 0, 1);
    SDL_JoystickSetVirtualButton(two, 2, 1);
    SDL_JoystickSetVirtualButton(two, 9, 1);  // beyond the eight the events know
    EXPECT_EQ(Joystick_StepEvents(events), 0);  // found only after a device change
    Main_ProcessMessages();
    const int n = Joystick_StepEvents(events);
    // Stick one comes first with 16 for left and 19 for down. Stick two's button codes start at
    // 36, so buttons 0 and 2 give 36 and 38, and button 9 adds nothing.
    EXPECT_EQ(std::vector<int32_t>(events, events + n), (std::vector<int32_t>{16, 19, 36, 38}));
    EXPECT_EQ(Joystick_StepEvents(events), 4);  // every step while held
}

TEST_F(JoystickTest, QueriesOfTheBuiltins) {
    SDL_Joystick* one = AttachStick();
    SDL_Joystick* two = AttachStick();
    RegisterBuiltins();
    SDL_JoystickSetVirtualHat(one, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualAxis(one, 0, 32767);
    SDL_JoystickSetVirtualAxis(one, 1, -32768);
    // SDL counts buttons from 0 and the builtin from 1, so this one is button 5 in the checks
    // below.
    SDL_JoystickSetVirtualButton(two, 4, 1);
    EXPECT_EQ(Real("joystick_exists", {1}), 1);
    EXPECT_EQ(Real("joystick_exists", {2}), 1);
    EXPECT_EQ(Real("joystick_pov", {1}), 90);
    EXPECT_EQ(Real("joystick_pov", {2}), -1);  // centred
    EXPECT_EQ(Real("joystick_direction", {1}), 105);  // up-right: vk_numpad9
    EXPECT_EQ(Real("joystick_direction", {2}), 101);  // centred: vk_numpad5
    EXPECT_NEAR(Real("joystick_xpos", {1}), 1.0, 1e-3);
    EXPECT_NEAR(Real("joystick_ypos", {1}), -1.0, 1e-3);
    EXPECT_NEAR(Real("joystick_rpos", {1}), 0.0, 1e-3);  // an axis the stick lacks
    EXPECT_EQ(Real("joystick_check_button", {2, 5}), 1);
    EXPECT_EQ(Real("joystick_check_button", {2, 4}), 0);
    EXPECT_EQ(Real("joystick_check_button", {2, 33}), 0);
    EXPECT_EQ(Real("joystick_check_button", {1.5, 5}), 0);  // anything but 2 is joystick 1
    EXPECT_EQ(Real("joystick_axes", {1}), 3);
    EXPECT_EQ(Real("joystick_buttons", {1}), 10);
    EXPECT_EQ(Real("joystick_has_pov", {1}), 1);
    Value name = Call("joystick_name", {1});
    EXPECT_STREQ(name.str, "test stick");
    Value_Free(&name);
}

}  // namespace
