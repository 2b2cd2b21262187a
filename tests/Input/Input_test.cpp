// Keyboard, text and mouse events pushed through SDL's queue, read back as the
// per-step state, through the built-ins and the built-in variables.
#include <cstring>
#include <thread>

#include "Files/Variable/Variable_Main.h"
#include "InputTestUtil.h"

using namespace input;

namespace {

// Checks how queued events become the state that a game step sees. Tests queue events, call Step
// and read the result; pressed, released and wheel marks last one step, while held keys and
// buttons carry over until a release or a clear. A few tests skip the queue and feed the input
// functions directly. BuiltinTest and VariableTest read the same state through the tables that
// game code uses, which their SetUp fills first.
class KeyboardTest : public InputTest {};

TEST_F(KeyboardTest, PressAndReleaseBetweenStepsGivesPressedAndReleasedButNotHeld) {
    // Both events arrive before one step, so a tap shorter than a step still leaves its two marks,
    // although key 65 is already up when the step begins.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(IO_KeyPressed(65), 1);
    EXPECT_EQ(IO_KeyReleased(65), 1);
    EXPECT_EQ(IO_KeyDown(65), 0);
    Step();  // seen by exactly one step
    EXPECT_EQ(IO_KeyPressed(65), 0);
    EXPECT_EQ(IO_KeyReleased(65), 0);
}

TEST_F(KeyboardTest, HeldKeyIsDownWithoutNewPressesAndRepeatUpdatesLastKey) {
    Key(SDL_SCANCODE_LEFT, true);
    Step();
    EXPECT_EQ(IO_KeyPressed(37), 1);
    EXPECT_EQ(IO_KeyDown(37), 1);
    EXPECT_EQ(IO_GetKeyboardKey(), 37);
    Key(SDL_SCANCODE_RIGHT, true);
    Key(SDL_SCANCODE_RIGHT, false);
    // Right's press has moved the last key to 39 by now; the repeat of Left, key code 37, brings
    // it back without a new pressed mark.
    Key(SDL_SCANCODE_LEFT, true, /*repeat*/ true);
    Step();
    EXPECT_EQ(IO_KeyPressed(37), 0);  // auto-repeat is no new press
    EXPECT_EQ(IO_KeyDown(37), 1);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 37);
    EXPECT_EQ(IO_GetKeyboardKey(), 37);
}

// Holding A, pressing and releasing B returns keyboard_key to A; after B has
// repeated, releasing it gives 0 although A is held.
TEST_F(KeyboardTest, CurrentKeyFallsBackToTheRememberedKey) {
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, true);
    Step();
    EXPECT_EQ(IO_GetKeyboardKey(), 66);
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(IO_GetKeyboardKey(), 65);
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(IO_GetKeyboardKey(), 0);

    // A stays down through these four events, so a keyboard_key of 0 does not mean that no key is
    // held: IO_KeyDown(65) still gives 1.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, true, true);
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_EQ(IO_KeyDown(65), 1);
}

// One modifier key and its codes: shared is set by the left and the right key alike, own by this
// key alone, and other belongs to the opposite side and must stay untouched. For the right Shift
// these are 16, 161 and 160.
struct ModifierCase {
    SDL_Scancode scancode;
    int shared, own, other;
};

class ModifierTest : public InputTest, public testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifierTest, SetsBothCodesAndReleasesItsOwn) {
    const ModifierCase c = GetParam();
    Key(c.scancode, true);
    Step();
    EXPECT_EQ(IO_KeyDown(c.shared), 1);
    EXPECT_EQ(IO_KeyDown(c.own), 1);
    EXPECT_EQ(IO_KeyDown(c.other), 0);
    EXPECT_EQ(IO_KeyPressed(c.own), 1);
    Key(c.scancode, false);
    Step();
    EXPECT_EQ(IO_KeyDown(c.shared), 0);
    EXPECT_EQ(IO_KeyDown(c.own), 0);
    EXPECT_EQ(IO_KeyReleased(c.shared), 1);
    EXPECT_EQ(IO_KeyReleased(c.own), 1);
    EXPECT_EQ(IO_KeyReleased(c.other), 0);
}

// Left and right come in pairs with own and other swapped, so a key table that mixes up the sides
// fails for both of them.
INSTANTIATE_TEST_SUITE_P(Modifiers, ModifierTest,
                         testing::Values(ModifierCase{SDL_SCANCODE_RSHIFT, 16, 161, 160},
                                         ModifierCase{SDL_SCANCODE_LSHIFT, 16, 160, 161},
                                         ModifierCase{SDL_SCANCODE_RCTRL, 17, 163, 162},
                                         ModifierCase{SDL_SCANCODE_LCTRL, 17, 162, 163},
                                         ModifierCase{SDL_SCANCODE_RALT, 18, 165, 164},
                                         ModifierCase{SDL_SCANCODE_LALT, 18, 164, 165}));

// The scancode gives the position and the keycode the layout's letter. For letters the keycode
// wins: the position of Q with the keycode a gives 65, not 81.
TEST_F(KeyboardTest, KeyCodesFollowTheTableAndTheLayoutsLetters) {
    struct {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        int key;
    } cases[] = {
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 32},    {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
        {SDL_SCANCODE_F4, SDLK_F4, 115},         {SDL_SCANCODE_KP_5, SDLK_KP_5, 101},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 46},  {SDL_SCANCODE_7, SDLK_7, 55},
        {SDL_SCANCODE_Q, SDLK_a, 65},  // a French layout's A key
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 186},
    };
    for (auto c : cases) EXPECT_EQ(IO_KeyFromSDL(c.scancode, c.sym), c.key) << c.key;
    EXPECT_EQ(IO_KeyFromSDL(SDL_SCANCODE_UNKNOWN, 0), 0);
    // Scancodes below zero or past SDL's last one must give 0 and not index the key table.
    EXPECT_EQ(IO_KeyFromSDL(-5, 0), 0);
    EXPECT_EQ(IO_KeyFromSDL(SDL_NUM_SCANCODES + 3, 0), 0);
}

TEST_F(KeyboardTest, AltF4EndsTheGameOnlyWhenStartedWithAnExitGame) {
    // A known start value makes a change visible: it stays -1 until Alt and F4 come with an exit
    // file set, then turns to -100, which ends the game.
    g_RunState.newRoom = -1;
    Key(SDL_SCANCODE_F4, true, false, SDLK_F4, KMOD_LALT);
    Step();
    EXPECT_EQ(g_RunState.newRoom, -1);
    EXPECT_EQ(IO_KeyPressed(115), 1);
    Main_SetExitFile("menu.win");
    Key(SDL_SCANCODE_F4, true, false, SDLK_F4);  // F4 alone
    Step();
    EXPECT_EQ(g_RunState.newRoom, -1);
    Key(SDL_SCANCODE_F4, true, false, SDLK_F4, KMOD_LALT);
    Step();
    EXPECT_EQ(g_RunState.newRoom, -100);
    Main_SetExitFile("");
}

TEST_F(KeyboardTest, KeyMapActsOnTheMappedKeyIncludingItsMarks) {
    IO_SetKeyMap(65, 66);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(IO_KeyPressed(66), 1);
    EXPECT_EQ(IO_KeyDown(66), 1);
    EXPECT_EQ(IO_KeyDown(65), 0);
    // The key-up goes through the map too; otherwise 66 would stay held after A is let go.
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(IO_KeyReleased(66), 1);
    EXPECT_EQ(IO_KeyReleased(65), 0);
    EXPECT_EQ(IO_GetKeyMap(65), 66);
    // A code outside the map's range comes back as it is.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    IO_SetKeyMap(67, 400);  // a code above 255 is not recorded at all
    Key(SDL_SCANCODE_C, true);
    Step();
    EXPECT_EQ(IO_KeyboardCheck(1), 0);
}

TEST_F(KeyboardTest, StringTakesTextAndBackspaceButNoControlCharacters) {
    Key(SDL_SCANCODE_BACKSPACE, true);  // on an empty string
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetKeyboardLastChar(), 8);
    Text("ab");
    // Tab and Return arrive as key presses between two pieces of text and must leave no character
    // in the string.
    Key(SDL_SCANCODE_TAB, true);
    Key(SDL_SCANCODE_RETURN, true);
    Text("\xC3\xA9");  // é
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "ab\xC3\xA9");
    // The two UTF-8 bytes C3 A9 decode to the single unit 0xE9, and that is what the last
    // character holds.
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xE9);
    // The press removes the é and the repeat removes the b, so one Step takes two characters off
    // and leaves "a".
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, true, true);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    // Beyond 16 bits: a surrogate pair, removed unit by unit.
    Text("\xF0\x9F\x98\x80");
    Step();
    // The string is kept in 16-bit units and each half of the pair is written out as three bytes:
    // 1 for the "a" plus 3 and 3 makes 7, not the 4 bytes that were pushed. The next character
    // therefore lands at index 7.
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1u + 3u + 3u);
    Text("\xFFx\x80");  // stray bytes are dropped
    Step();
    EXPECT_EQ(IO_GetKeyboardString()[7], 'x');
}

TEST_F(KeyboardTest, AFullStringKeepsTheNewestTyping) {
    // With the "!" below, 1031 characters are typed, more than the string holds. The oldest ones
    // give way: 1023 remain and end in "z!".
    std::string typed(1030, 'x');
    typed[1029] = 'z';
    for (char c : typed) IO_OnChar(static_cast<uint16_t>(c));
    IO_OnChar('!');
    Step();
    std::string s = IO_GetKeyboardString();
    EXPECT_EQ(s.size(), 1023u);
    EXPECT_EQ(s.substr(s.size() - 2), "z!");
    // Setting keeps up to 1024 characters, one more than typing leaves. The next typed character
    // brings the length down to 1023, with itself at the end.
    IO_SetKeyboardString(std::string(2000, 'y').c_str());
    EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
    IO_OnChar('q');
    Step();
    s = IO_GetKeyboardString();
    EXPECT_EQ(s.size(), 1023u);
    EXPECT_EQ(s.back(), 'q');
}

TEST_F(KeyboardTest, ValuesSetBeforeTheFirstStepSurviveIt) {
    // SetUp has already used up the first step, so only another initialisation gives a state whose
    // first step lies ahead.
    IO_Init();  // a new run: its first step is still to come
    IO_SetKeyboardString("hello");
    IO_SetKeyboardLastKey(70);
    IO_SetKeyboardLastChar('h');
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "hello");
    EXPECT_EQ(IO_GetKeyboardLastKey(), 70);
    EXPECT_EQ(IO_GetKeyboardLastChar(), 'h');
    // Text typed later is appended to "hello", which shows that the first step took the value into
    // the live state as well.
    Text("!");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "hello!");
}

TEST_F(KeyboardTest, LastCharWidensWithItsSign) {
    // As a signed byte 0xE9 is -23, which widens to 0xFFE9 in 16 bits. The same character typed as
    // text gives 0x00E9, so the two ways in differ.
    IO_SetKeyboardLastChar(static_cast<char>(0xE9));
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0xFFE9);
}

class MouseTest : public InputTest {};

// Unlike a key, a button that goes down and up before one step keeps no pressed mark. A game sees
// such a click only through the release and the last button.
TEST_F(MouseTest, ClickBetweenStepsShowsAsReleaseOnly) {
    Mouse(SDL_BUTTON_LEFT, true, 3, 4);
    Mouse(SDL_BUTTON_LEFT, false, 3, 4);
    Step();
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), 0);
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), 1);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(MouseTest, HeldButtonPositionWheelAndPointer) {
    Move(40, 50);
    Mouse(SDL_BUTTON_RIGHT, true, 40, 50);
    // The position inside a button event is not used: the mouse stays at the 40, 50 of the last
    // motion event. The left button is pressed last, so it becomes the current one although the
    // right is held too.
    Mouse(SDL_BUTTON_LEFT, true, 41, 52);
    Mouse(SDL_BUTTON_X1, true);  // no button of the game
    // The wheel gives a mark and not a count: a turn of 2 reads as 1.
    Wheel(2);
    Step();
    EXPECT_EQ(IO_MouseButtonPressed(2, 0), 1);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(IO_GetMouseX(0), 40);
    EXPECT_EQ(IO_GetMouseY(0), 50);
    EXPECT_EQ(IO_MouseWheelUp(0), 1);
    EXPECT_EQ(IO_MouseWheelDown(0), 0);
    EXPECT_EQ(g_LivePointers[0].state, POINTER_DOWN);
    EXPECT_EQ(g_LivePointers[0].x, 40);  // the step takes the mouse position into the contact
    // No button-up is queued here, so the next step drops the right button's pressed mark but
    // keeps it down, while the wheel mark changes from up to down.
    Wheel(-1);
    Step();
    EXPECT_EQ(IO_MouseWheelUp(0), 0);
    EXPECT_EQ(IO_MouseWheelDown(0), 1);
    EXPECT_EQ(IO_MouseButtonPressed(2, 0), 0);
    EXPECT_EQ(IO_MouseButtonDown(2, 0), 1);
    // Out of range devices and buttons read 0.
    EXPECT_EQ(IO_MouseButtonDown(1, 10), 0);
    EXPECT_EQ(IO_MouseButtonDown(4, 0), 0);
    EXPECT_EQ(IO_GetMouseX(-1), 0);
}

class BuiltinTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // Call finds built-ins by name in this table, so it must be filled before the test body
        // runs.
        RegisterBuiltins();
    }
};

// Code 0 asks whether no key has the state and code 1 whether some key has it, so with nothing
// held they give 1 and 0. The same holds for the pressed and released forms.
TEST_F(BuiltinTest, KeyboardCheckSpecialCodes) {
    Step();
    EXPECT_EQ(Real("keyboard_check", {0}), 1);
    EXPECT_EQ(Real("keyboard_check", {1}), 0);
    IO_OnKeyDown(5, false);  // a code games rarely use still counts
    Step();
    EXPECT_EQ(Real("keyboard_check", {0}), 0);
    EXPECT_EQ(Real("keyboard_check", {1}), 1);
    EXPECT_EQ(Real("keyboard_check", {5}), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", {1}), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", {4.6}), 1);  // rounded
    EXPECT_EQ(Real("keyboard_check", {300}), 0);
    EXPECT_EQ(Real("keyboard_check", {-1}), 0);
    EXPECT_EQ(Real("keyboard_check_released", {0}), 1);
}

TEST_F(BuiltinTest, MouseCheckButtonForms) {
    Step();
    EXPECT_EQ(Real("mouse_check_button", {0}), 1);
    EXPECT_EQ(Real("mouse_check_button", {-1}), 0);
    // SDL numbers the middle button 2 and the right one 3. The game's numbers are the other way
    // round, so this press reads as 3; -1 stands for any button and 0 for none.
    Mouse(SDL_BUTTON_MIDDLE, true);
    Step();
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1);
    EXPECT_EQ(Real("mouse_check_button", {3}), 1);
    EXPECT_EQ(Real("mouse_check_button", {0}), 0);
    EXPECT_EQ(Real("mouse_check_button_pressed", {-1}), 1);
    EXPECT_EQ(Real("mouse_check_button", {4}), 0);
}

TEST_F(BuiltinTest, MouseClearInsideAStepEndsThePressForTheStep) {
    Mouse(SDL_BUTTON_LEFT, true);
    Step();
    EXPECT_EQ(Real("mouse_check_button_pressed", {1}), 1);
    Call("mouse_clear", {1});
    EXPECT_EQ(Real("mouse_check_button_pressed", {1}), 0);
    EXPECT_EQ(Real("mouse_check_button", {1}), 0);
    Mouse(SDL_BUTTON_RIGHT, true);
    Step();
    // Neither button has been released, so the 0 that follows comes from the clear alone: -1
    // covers every button.
    Call("mouse_clear", {-1});
    EXPECT_EQ(Real("mouse_check_button", {-1}), 0);
}

TEST_F(BuiltinTest, KeyboardClearAlsoClearsTheLiveKey) {
    Key(SDL_SCANCODE_D, true);
    Step();
    Call("keyboard_clear", {68});
    EXPECT_EQ(Real("keyboard_check", {68}), 0);
    Step();
    EXPECT_EQ(Real("keyboard_check", {68}), 0);  // held, but no new key-down yet
    // A repeat is enough to make a cleared key count as held again, but it sets no pressed mark.
    Key(SDL_SCANCODE_D, true, true);
    Step();
    EXPECT_EQ(Real("keyboard_check", {68}), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", {68}), 0);
}

TEST_F(BuiltinTest, KeyPressComesBackInTheNextStep) {
    Step();
    // The call changes the live state and not the step's copy, so the press shows only after the
    // next Step.
    Call("keyboard_key_press", {32});
    EXPECT_EQ(Real("keyboard_check_pressed", {32}), 0);
    Step();
    EXPECT_EQ(Real("keyboard_check_pressed", {32}), 1);
    Call("keyboard_key_release", {32});
    Step();
    EXPECT_EQ(Real("keyboard_check_released", {32}), 1);
}

TEST_F(BuiltinTest, KeyMapBuiltins) {
    Call("keyboard_set_map", {65, 66});
    EXPECT_EQ(Real("keyboard_get_map", {65}), 66);
    // Without a map each code stands for itself again, so 65 gives 65.
    Call("keyboard_unset_map");
    EXPECT_EQ(Real("keyboard_get_map", {65}), 65);
}

TEST_F(BuiltinTest, KeyboardWaitEndsOnAKeyDownAfterTheCall) {
    Key(SDL_SCANCODE_H, true);
    Step();  // a key held before the call does not end it
    // keyboard_wait blocks this thread, so the key has to come from another one. The delay puts
    // the press after the start of the wait, and H, already down, must not end it.
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_J;
        SDL_PushEvent(&e);
    });
    Call("keyboard_wait");
    // A std::thread destroyed while still joinable ends the process, so the join comes before the
    // test goes on.
    presser.join();
    EXPECT_EQ(IO_GetLiveLastKey(), 74);
    // A closed game ends the wait too.
    g_RunState.running = false;
    Call("keyboard_wait");
    Call("mouse_wait");
}

TEST_F(BuiltinTest, NumLockAndDirectKeys) {
    Call("keyboard_set_numlock", {1});
    EXPECT_EQ(Real("keyboard_get_numlock"), 1);
    // The argument 0.4 counts as off although it is not zero.
    Call("keyboard_set_numlock", {0.4});
    EXPECT_EQ(Real("keyboard_get_numlock"), 0);
    // Without a display no key is down right now, whatever the step saw.
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_EQ(Real("keyboard_check", {65}), 1);
    EXPECT_EQ(Real("keyboard_check_direct", {65.9}), 0);
    // The way back needs one scancode per code, so the shared Shift code 16 gives the left key. A
    // code out of range gives 0, SDL's unknown scancode.
    EXPECT_EQ(IO_ScancodeFromKey(16), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(IO_ScancodeFromKey(161), SDL_SCANCODE_RSHIFT);
    EXPECT_EQ(IO_ScancodeFromKey(400), 0);
}

TEST_F(BuiltinTest, IoClearEmptiesTheState) {
    Text("abc");
    Key(SDL_SCANCODE_E, true);
    Mouse(SDL_BUTTON_LEFT, true);
    Step();
    Call("io_clear");
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(Real("keyboard_check", {1}), 0);
    EXPECT_EQ(Real("mouse_check_button", {1}), 0);
    // E was never released, so the 0 after another step shows that io_clear emptied the live state
    // too.
    Step();
    EXPECT_EQ(Real("keyboard_check", {69}), 0);
}

// Reads a built-in variable through its getter, without an instance or an array index. The caller
// frees a string result; an unknown name fails the test and gives an empty value.
Value Get(const char* name) {
    Value v;
    int32_t id = Variable_FindBuiltIn(name);
    EXPECT_GE(id, 0) << name;
    if (id >= 0) {
        EXPECT_TRUE(g_BuiltinVariables[id].getter(nullptr, ARRAY_INDEX_NONE, &v)) << name;
    }
    return v;
}
// Frees the value once the setter has run, so callers pass a fresh one and do not free it
// themselves.
void Set(const char* name, Value v) {
    int32_t id = Variable_FindBuiltIn(name);
    ASSERT_GE(id, 0) << name;
    ASSERT_NE(g_BuiltinVariables[id].setter, nullptr) << name;
    g_BuiltinVariables[id].setter(nullptr, ARRAY_INDEX_NONE, &v);
    Value_Free(&v);
}
// Inside a test the name Text means the fixture's event helper, so this function needs a name of
// its own.
Value Text_(const char* s) {
    Value v;
    Value_SetString(&v, s);
    return v;
}
Value Number(double d) {
    Value v;
    Value_SetReal(&v, d);
    return v;
}

class VariableTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // Get and Set look their names up in this table.
        Variable_InitBuiltIns();
    }
};

TEST_F(VariableTest, InputVariablesReadAndWriteTheStepState) {
    Move(12, 34);
    Text("k");
    Key(SDL_SCANCODE_K, true);
    Step();
    Value v = Get("mouse_x");
    EXPECT_EQ(v.real, 12);
    EXPECT_EQ(Get("mouse_y").real, 34);
    EXPECT_EQ(Get("keyboard_key").real, 75);
    v = Get("keyboard_string");
    EXPECT_STREQ(v.str, "k");
    Value_Free(&v);
    v = Get("keyboard_lastchar");
    EXPECT_STREQ(v.str, "k");
    Value_Free(&v);

    // Writes act on the step's state at once, with no Step between Set and the read.
    Set("keyboard_string", Text_("h\xC3\xA9"));
    v = Get("keyboard_string");
    EXPECT_STREQ(v.str, "h\xC3\xA9");
    Value_Free(&v);
    // Only the first character of the text is kept.
    Set("keyboard_lastchar", Text_("xyz"));
    EXPECT_EQ(IO_GetKeyboardLastChar(), 'x');
    Set("keyboard_lastchar", Number(5));  // no text: nothing changes
    EXPECT_EQ(IO_GetKeyboardLastChar(), 'x');
    Set("keyboard_lastkey", Number(40.4));
    EXPECT_EQ(IO_GetKeyboardLastKey(), 40);
    Set("mouse_button", Number(2));
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    Set("mouse_button", Number(7));  // not a button
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    Set("mouse_lastbutton", Number(3));
    EXPECT_EQ(IO_GetMouseLastButton(0), 3);
    // The code is out of range, so the write is ignored and K's 75 from the last step remains.
    Set("keyboard_key", Number(300));
    EXPECT_EQ(IO_GetKeyboardKey(), 75);
}

}  // namespace
