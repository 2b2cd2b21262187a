// The controls page of the title menu: choosing a column, binding a key, the refusals and their
// texts, and the binding stored in "settings" and read back by a restarted game.
#include <algorithm>

#include "GameCode/InputScript.h"
#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000;  // 0xRRGGBB as the device sees them
constexpr int kJump = 5;                               // the JUMP column

// How many voices of a sound were started so far (the loopback device keeps them all playing).
int Voices(int sound) {
    int n = 0;
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i)
        if (Audio_GetVoice(i)->active && Audio_GetVoice(i)->soundId == sound) ++n;
    return n;
}

class ControlsPageTest : public MenuTest {
protected:
    // The menu's controls page, column 0.
    void OpenPage() {
        StartInMenu();
        ToMainMenu();
        Press(40);
        Press(40);
        Press(13);
        ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 4);
    }
    void ToColumn(int column) {
        while (VarReal(menu_, "select_control") < column) Press(39);
    }
    double KeyOf(const char* action) {
        return game::Script(twl_Script_ACS_getKey, menu_, menu_, {action}).Real();
    }
    // The colours of the key row's glyphs (y 134) under the selected column, in the first of a
    // few frames that shows them (the prompt blinks).
    std::vector<uint32_t> KeyRowColours() {
        std::vector<uint32_t> out;
        for (int k = 0; k < 4 && out.empty(); ++k) {
            ClearDraws();
            Frames(1);
            const double column = 180 + (VarReal(menu_, "select_control") - VarReal(menu_, "control_x")) * 90;
            for (const Quad& q : Quads()) {
                const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
                if (q.Width() < 16 && q.Height() < 20 && std::fabs(cy - 134) < 4 && std::fabs(cx - column) < 40)
                    out.push_back(q.Rgb());
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(ControlsPageTest, ColumnsMoveWithinTheirRangeAndBackReturnsToTheMenu) {
    OpenPage();
    const int sounds = Voices(snd_death_spikes_shoot);
    Press(37);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select_control"), 0);
    EXPECT_EQ(Voices(snd_death_spikes_shoot), sounds) << "no sound at the first column";
    ToColumn(7);
    EXPECT_EQ(Voices(snd_death_spikes_shoot), sounds + 7);
    Press(39);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select_control"), 7);
    EXPECT_EQ(Voices(snd_death_spikes_shoot), sounds + 7) << "no sound at the last column";
    while (VarReal(menu_, "select_control") > 0) Press(37);
    Press(13);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 2);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 3) << "the cursor stays on Controls";
    // Entering again starts at column 0 with the view on it at once.
    Press(13);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "control_x"), 0);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select_control"), 0);
}

TEST_F(ControlsPageTest, ABindingIsStoredAndARestartedGameReadsItBack) {
    OpenPage();
    ToColumn(kJump);
    Press(13);
    ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 5);
    const auto prompt = KeyRowColours();
    ASSERT_FALSE(prompt.empty());
    EXPECT_EQ(prompt, std::vector<uint32_t>(prompt.size(), kGreen)) << "PRESS KEY in green";
    Press('A');
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 4);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "menu_vis"), 1);
    EXPECT_EQ(menu_->m_alarm[3], -1) << "the blink stops";
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'A');
    const std::string settings = ReadSaveFile("settings");
    EXPECT_NE(settings.find("[ACS_CONTROLS]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("keyboard="), std::string::npos) << settings;

    End();
    DS_FreeAll();
    StartInMenu();
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'A') << "read back at start-up";
    EXPECT_DOUBLE_EQ(KeyOf("left"), 37) << "the others keep theirs";
}

TEST_F(ControlsPageTest, AKeyOfAnotherActionIsRefusedForThirtySteps) {
    OpenPage();
    ToColumn(kJump);
    Press(13);
    Press(37);  // left's key
    EXPECT_DOUBLE_EQ(VarReal(menu_, "angry_index"), 2);
    EXPECT_EQ(VarText(menu_, "angry_text", 2), "ALREADY DEFINED");
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 5);
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'Z') << "the binding is unchanged";
    EXPECT_FALSE(SaveFileExists("settings")) << "nothing is written for a refused key";
    // Shown in red (while the blink shows it); keys are ignored until the prompt returns.
    const auto colours = KeyRowColours();
    ASSERT_FALSE(colours.empty());
    for (uint32_t c : colours) EXPECT_EQ(c, kRed);
    Press('B');
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'Z') << "ignored while refused";
    ASSERT_TRUE(FramesUntil([&] { return VarReal(menu_, "angry_index") == 0; }, 40));
    Press('B');
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'B');
}

TEST_F(ControlsPageTest, AnActionsOwnKeyIsAcceptedAgain) {
    OpenPage();
    ToColumn(kJump);
    Press(13);
    Press('Z');
    EXPECT_DOUBLE_EQ(VarReal(menu_, "angry_index"), 0);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 4);
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'Z');
    EXPECT_TRUE(SaveFileExists("settings"));
}

// "ERROR" is the action-control scripts refusing a binding. From the keyboard the page always
// hands them the type "key", its column's action name and a key code, which they take; the case is
// reached here by giving the selected column an action that is no name (a number), as a faulty
// change of the page's tables would.
TEST_F(ControlsPageTest, ABindingTheScriptsRefuseShowsErrorAndStoresNothing) {
    OpenPage();
    ToColumn(kJump);
    Press(13);
    ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 5);
    SetVar(menu_, "control_key", 7, kJump);
    const int cancels = Voices(snd_menu_cancel);
    const game::Val keyboard(*Code_GlobalSlot(GLOBAL_ACS_KEYBOARD));
    auto bindings = [&] { return game::Call(menu_, menu_, FUNC_ds_map_size, {keyboard}).Real(); };
    const double before = bindings();
    Press('B');  // a key no action holds
    EXPECT_DOUBLE_EQ(VarReal(menu_, "angry_index"), 3);
    EXPECT_EQ(VarText(menu_, "angry_text", 3), "ERROR");
    EXPECT_EQ(Voices(snd_menu_cancel), cancels + 1);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 5) << "still waiting for a key";
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'Z') << "the binding is unchanged";
    EXPECT_DOUBLE_EQ(bindings(), before) << "no binding made under another name";
    EXPECT_FALSE(SaveFileExists("settings")) << "nothing is written for a refused key";
    // "ERROR" in red (the keyboard icon beside it is drawn white).
    const auto colours = KeyRowColours();
    EXPECT_GE(std::count(colours.begin(), colours.end(), kRed), 5);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), kGreen), 0);
    // Keys are ignored for 30 steps; then the prompt returns and the page still waits.
    Press('C');
    EXPECT_DOUBLE_EQ(VarReal(menu_, "angry_index"), 3);
    EXPECT_EQ(Voices(snd_menu_cancel), cancels + 1);
    ASSERT_TRUE(FramesUntil([&] { return VarReal(menu_, "angry_index") == 0; }, 40));
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 5);
    EXPECT_FALSE(SaveFileExists("settings"));
}

// Escape on the page: the menu's Escape event ends the game before the page's own test of the
// key (its "IMPOSSIBLE INPUT" refusal) is reached; nothing is bound or written.
TEST_F(ControlsPageTest, EscapeWhileWaitingForAKeyEndsTheGameAndStoresNothing) {
    OpenPage();
    ToColumn(kJump);
    Press(13);
    ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 5);
    KeyDown(27);
    Frames(1);
    KeyUp(27);
    EXPECT_FALSE(Running());
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'Z');
    EXPECT_FALSE(SaveFileExists("settings"));
}

// The same from a recording of the program from its start: the menu, the page, JUMP bound to A
// and stored as the keyboard map's text (the action's name and the code's bytes in hexadecimal),
// and the binding read back by a restarted game.
TEST_F(ControlsPageTest, ARecordingBindsJumpFromTheStartAndARestartReadsIt) {
    const std::string file = (SaveArea() / "controls_bind.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback(ReadInputScript("menu_controls_bind.input"), file, &error)) << error;
    Start({"-playback", file});
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == menu_room; }, 5)) << "the boot hands over to the menu";
    menu_ = First(o_menu_control);
    ASSERT_NE(menu_, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return VarReal(menu_, "act") == 5; }, 180)) << "waiting for a key";
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select_control"), kJump);
    ASSERT_TRUE(FramesUntil([&] { return VarReal(menu_, "act") == 4; }, 20)) << "the key taken";
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'A');
    const std::string settings = ReadSaveFile("settings");
    EXPECT_NE(settings.find("[ACS_CONTROLS]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("1:6A756D70:405040"), std::string::npos) << "jump -> 65\n" << settings;
    Frames(20);  // to the recording's end
    EXPECT_TRUE(Running());

    End();
    DS_FreeAll();
    StartInMenu();
    EXPECT_DOUBLE_EQ(KeyOf("jump"), 'A') << "read back at start-up";
    EXPECT_DOUBLE_EQ(KeyOf("right"), 39) << "the others keep theirs";
}
