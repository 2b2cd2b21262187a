// The title menu: its intro timeline, the cursor with and without a save, the window-mode item,
// New Journey and Exit, and Escape in every phase.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "GameCode/InputScript.h"
#include "GameCode/MenuFixture.h"

using namespace gametest;


TEST_F(MenuTest, TheIntroRunsBlackToneFlashThenTheMenu) {
    StartInMenu();
    EXPECT_FLOAT_EQ(menu_->m_depth, -10) << "in front of the decor during the intro";
    // act -1 for 45 steps, then the tone: dx grows by 0.5 a step to 24.
    std::vector<double> acts, dxs;
    std::vector<uint32_t> fills;
    for (int s = 1; s <= 45 + 48 + 12; ++s) {
        Frames(1);
        acts.push_back(VarReal(menu_, "act"));
        dxs.push_back(VarReal(menu_, "dx"));
        fills.push_back(static_cast<uint32_t>(VarReal(menu_, "screen_color")));
    }
    EXPECT_DOUBLE_EQ(acts[43], -1);  // step 44
    EXPECT_DOUBLE_EQ(acts[44], 0);   // step 45: Alarm 1 starts the tone
    EXPECT_DOUBLE_EQ(dxs[44], 0.5);  // and the Step of the same step grows the line
    EXPECT_DOUBLE_EQ(dxs[44 + 47], 24);
    EXPECT_DOUBLE_EQ(acts[44 + 47], 0);
    // The step after dx reached 24 ends the intro: flash, menu music, the player told.
    EXPECT_DOUBLE_EQ(acts[44 + 48], 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_MUSIC), mfx_menu);
    EXPECT_DOUBLE_EQ(VarReal(First(o_music_player), "music"), mfx_menu);
    // 11 flash steps, white first, alternating; the last one enters the main menu.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(fills[92 + k], k % 2 ? 0u : 0xFFFFFFu) << k;
    EXPECT_DOUBLE_EQ(acts[92 + 10], 2);
    EXPECT_EQ(fills[92 + 11], 0xFFFFFFu);  // unchanged once the menu is up
    EXPECT_DOUBLE_EQ(acts.back(), 2);
    EXPECT_FLOAT_EQ(menu_->m_depth, 100) << "behind the decor from the end of the flash";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(MenuTest, WithoutASaveTheCursorStartsOnNewJourneyAndSkipsContinue) {
    StartInMenu();
    ToMainMenu();
    EXPECT_DOUBLE_EQ(VarReal(menu_, "allow_load"), 0);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 0);
    // down from 0 skips to 2, up from 2 back to 0; the ends wrap.
    struct Move {
        int key;
        double select;
    };
    for (const Move& m : {Move{40, 2}, Move{38, 0}, Move{38, 4}, Move{40, 0}, Move{40, 2}, Move{40, 3}, Move{40, 4}}) {
        Press(m.key);
        EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), m.select) << "key " << m.key;
    }
    // Down and up in the same step both apply, down first.
    KeyDown(40);
    KeyDown(38);
    Frames(1);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 4);
}

TEST_F(MenuTest, WithASaveTheCursorStartsOnContinue) {
    StartInMenu(/*save=*/true);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "allow_load"), 1);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 1);
    ToMainMenu();
    Press(38);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 0);
    Press(40);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 1);  // Continue is offered
}

TEST_F(MenuTest, ContinueWithTheSaveGoneDisablesItAndMovesOn) {
    StartInMenu(/*save=*/true);
    ToMainMenu();
    std::filesystem::remove(SavePath("save.data"));
    Press(13);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "select"), 2);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "allow_load"), 0);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 2);
}

TEST_F(MenuTest, ContinueWithASaveLeavesTheMenu) {
    StartInMenu(/*save=*/true);
    ToMainMenu();
    Press(32);
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 3);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_MUSIC), -1) << "the menu music is asked to fade";
    EXPECT_EQ(menu_->m_alarm[2], 59);  // set to 60 in the Step, counted once in the next alarm pass
}

TEST_F(MenuTest, TheWindowModeItemTogglesAndIsStored) {
    StartInMenu();
    ToMainMenu();
    Press(40);  // to item 2
    const bool before = VarText(menu_, "menu", 2) == "To Window";
    for (int toggle = 1; toggle <= 2; ++toggle) {
        Press(13);
        const bool full = (toggle % 2 == 1) != before;
        EXPECT_EQ(VarText(menu_, "menu", 2), full ? "To Window" : "To Fullscreen") << toggle;
        EXPECT_NE(ReadSaveFile("settings").find(std::string("full=\"") + (full ? "1." : "0.")), std::string::npos)
            << ReadSaveFile("settings");
    }
    EXPECT_EQ(VarText(menu_, "menu", 2), before ? "To Window" : "To Fullscreen");
    EXPECT_DOUBLE_EQ(VarReal(menu_, "act"), 2);
}

TEST_F(MenuTest, EscapeEndsTheGameInEveryPhase) {
    for (double phase : {-1.0, 0.0, 2.0, 4.0}) {
        StartInMenu();
        if (phase >= 0) {
            ASSERT_TRUE(UntilAct(phase == 4 ? 2 : phase, 200));
        }
        if (phase == 4) {
            Press(40);
            Press(40);  // item 3, Controls
            Press(13);
            ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 4);
        }
        KeyDown(27);
        Frames(1);
        EXPECT_FALSE(Running()) << "phase " << phase;
        End();
    }
}

// Leaving: 60 steps after the choice the fade-out is made with the menu as its parent; when the
// screen is black it runs the menu's user event 0, which carries the choice out.
TEST_F(MenuTest, NewJourneyDeletesTheSaveOnlyWhenTheRoomChanges) {
    StartInMenu(/*save=*/true);
    ToMainMenu();
    Press(38);  // New Journey
    Press(13);
    ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 3);
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_dark_screen).empty(); }, 61));
    EXPECT_DOUBLE_EQ(VarReal(First(o_dark_screen), "parent"), menu_->m_id);
    EXPECT_TRUE(SaveFileExists("save.data")) << "kept until the screen is black";
    twl_Object_o_menu_control_Other_10(menu_, menu_);
    EXPECT_FALSE(SaveFileExists("save.data"));
    Frames(1);
    EXPECT_EQ(RoomIndex(), room_game);
}

// Continue loads the progress into room_game (here a save.data that is no progress at all: the
// loader's business, never a crash); Exit ends the game; any other item does nothing.
TEST_F(MenuTest, TheLeavingChoicesCarriedOut) {
    struct Case {
        double select;
        bool running;
        int room;
    };
    for (const Case& c : {Case{4, false, -1}, Case{1, true, room_game}, Case{2, true, menu_room}}) {
        StartInMenu(/*save=*/true);
        SetVar(menu_, "select", c.select);
        twl_Object_o_menu_control_Other_10(menu_, menu_);
        Frames(1);
        EXPECT_EQ(Running(), c.running) << "item " << c.select;
        if (c.running) {
            EXPECT_EQ(RoomIndex(), c.room) << "item " << c.select;
        }
        EXPECT_TRUE(SaveFileExists("save.data")) << "only New Journey deletes it";
        End();
    }
}

// The game program from its start, driven by a recording: the boot, the title menu's intro, New
// Journey chosen with Enter, the fade-out, and room_game.
TEST_F(MenuTest, ARecordingPlaysFromTheStartThroughTheMenuToANewJourney) {
    const std::string file = (SaveArea() / "new_journey.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback(ReadInputScript("menu_new_journey.input"), file, &error)) << error;
    Start({"-playback", file});
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == menu_room; }, 5)) << "the boot hands over to the menu";
    CInstance* menu = First(o_menu_control);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return VarReal(menu, "act") == 3; }, 140)) << "New Journey chosen";
    EXPECT_DOUBLE_EQ(VarReal(menu, "select"), 0);
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 120));
    EXPECT_TRUE(Running());
    EXPECT_EQ(InstancesOf(o_music_player).size(), 1u) << "the music player goes along";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_MUSIC), -1) << "the menu music was asked to fade";
}
