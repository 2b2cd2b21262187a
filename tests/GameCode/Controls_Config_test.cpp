// Control configuration: remapping, clash tests, the ACS_CONTROLS section of "settings" written
// and read back, and saved texts that are not what the save writes (the file is the player's).
#include <random>

#include "GameCode/ControlsFixture.h"

using namespace gametest;

namespace {

// The binding maps' texts of the default controls, as the save writes them.
std::string Section(const std::string& keyboard, const std::string& gamepad, const std::string& joyconf) {
    std::string s = "[ACS_CONTROLS]\r\n";
    if (!keyboard.empty()) s += "keyboard=\"" + keyboard + "\"\r\n";
    if (!gamepad.empty()) s += "gamepad=\"" + gamepad + "\"\r\n";
    if (!joyconf.empty()) s += "joyconf=\"" + joyconf + "\"\r\n";
    return s;
}
// "jump" -> 65 (A) alone; the gamepad and directions of "jump" alone.
const std::string kJumpOnA = "1:6A756D70:4050400000000000";
const std::string kJumpPad = "1:6A756D70:40E00020";
const std::string kJumpDir = "1:6A756D70:3FF0";

void ExpectDefaultKeys() {
    const std::pair<const char*, double> keys[] = {{"left", 37}, {"right", 39}, {"up", 38},       {"down", 40},
                                                   {"jump", 90}, {"action", 88}, {"inventory", 32}};
    for (const auto& [action, key] : keys) EXPECT_EQ(ControlsTest::Bound(GLOBAL_ACS_KEYBOARD, action).Real(), key) << action;
    EXPECT_EQ(ControlsTest::Bound(GLOBAL_ACS_JOYCONF, "left").Real(), -1);
}

}  // namespace

TEST_F(ControlsTest, ARemappedKeyIsSavedAndTheNextStartLoadsIt) {
    Start();
    ASSERT_EQ(Script(twl_Script_ACS_defineKey, {"key", "jump", 67}).Real(), 1);
    Script(twl_Script_ACS_saveConfig, {"settings"});
    const std::string file = ReadSaveFile("settings");
    EXPECT_NE(file.find("[ACS_CONTROLS]"), std::string::npos) << file;
    // The item of "jump" -> 67; the defaults of "left" on both sides are there as well.
    for (const char* item : {"1:6A756D70:4050C0", "1:6C656674:404280", "1:6C656674:BFF0", "1:6A756D70:40E00020"})
        EXPECT_NE(file.find(item), std::string::npos) << item << "\n" << file;
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYPAD, "jump").Real(), 32769) << "the gamepad side is kept";
    End();

    Start();
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 67);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "left").Real(), 37);
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYCONF, "left").Real(), -1);
}

TEST_F(ControlsTest, ASavedMappingReplacesTheDefaultsWhole) {
    // A keyboard map written by hand without "inventory": the action is gone after loading.
    WriteSaveFile("settings", Section("1:6A756D70:4050400000000000,1:6C656674:404280", kJumpPad, kJumpDir));
    Start();
    Frames(1);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 65);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "inventory").Raw()->Kind(), VALUE_UNDEFINED);
    KeyDown(32);
    Frames(1);
    EXPECT_EQ(Ask(twl_Script_ACS_pressed, "inventory"), 0);
    EXPECT_EQ(Ask(twl_Script_ACS_held, "inventory"), 0);
}

TEST_F(ControlsTest, SavedTextsThatAreNotWhatTheSaveWritesKeepTheDefaults) {
    const std::string pad = kJumpPad, dir = kJumpDir;
    const std::string cases[] = {
        "",                                                  // no file
        "[ACS_CONTROLS]\r\nkeyboard=\"" + kJumpOnA + "\"\r\ngamepad=\"" + pad + "\"\r\n",  // no joyconf
        Section(kJumpOnA, pad, "") + "joyconf=\"\"\r\n",     // an empty joyconf
        Section("1:6A756D70:40504", pad, dir),              // an odd number of digits
        Section("1:6A756D70:4050400000000000,1:6C65", pad, dir),  // truncated inside an item
        Section("1:6A756D70", pad, dir),                    // no value
        Section("5", pad, dir),                             // a number, not a map
        Section("4:6A756D70:40504000", pad, dir),           // an unknown kind digit
        Section("3:6A756D70:6A756D70", pad, dir),           // a string value
        Section("0:4050400000000000:40504000", pad, dir),   // a real key
        Section("1:6A756D70:7FF8", pad, dir),               // NaN
        Section(kJumpOnA, pad, "1:6A756D70:4000"),          // a direction of 2
        Section(kJumpOnA, "1:6A756D70:zz", dir),            // not hexadecimal
        "[ACS_CONTROLS\r\nkeyboard=" + kJumpOnA + "\r\n",   // a broken section line
        std::string("\xff\xfe\x00garbage\x01[ACS_CONTROLS]\n=\n\"\"\"", 28),
    };
    Start();
    int n = 0;
    for (const std::string& text : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        std::filesystem::remove(std::filesystem::path(SaveFolder()) / "settings");
        if (!text.empty()) WriteSaveFile("settings", text);
        EXPECT_EQ(Script(twl_Script_ACS_loadConfig, {"settings"}).Real(), 0);
        ExpectDefaultKeys();
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    }
    // At start-up too: the control owner keeps the defaults.
    WriteSaveFile("settings", cases[4]);
    End();
    Start();
    ExpectDefaultKeys();
}

TEST_F(ControlsTest, MangledSettingsNeverStopTheGame) {
    const std::string good = Section("1:6A756D70:4050400000000000,1:6C656674:404280", kJumpPad, kJumpDir);
    Start();
    std::mt19937 random(1234);
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text = good;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text[at] = static_cast<char>(random() % 256); break;
                case 1: text.erase(at, 1 + random() % 8); break;
                default: text.resize(at); break;
            }
            if (text.empty()) text = "x";
        }
        WriteSaveFile("settings", text);
        // Either the saved mapping loads as a whole, or the defaults stay as a whole.
        if (Script(twl_Script_ACS_loadConfig, {"settings"}).Real() == 1) {
            ++loaded;
            EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "left").Raw()->Kind(), VALUE_REAL) << text;
            std::filesystem::remove(std::filesystem::path(SaveFolder()) / "settings");
            twl_Object_o_ACS_control_Create_0(First(o_ACS_control), nullptr);  // the defaults again
        } else {
            ExpectDefaultKeys();
        }
        ASSERT_EQ(Frames(1), 1) << text;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 300);
}

TEST_F(ControlsTest, RemappingOneSideAndClashes) {
    Start();
    const struct {
        double code;
        const char* skip;
        double expected;
    } clashes[] = {{37, "left", 0}, {37, "right", 1}, {67, nullptr, 0}, {37, nullptr, 1}, {32, "left", 1}, {32, "inventory", 0}};
    for (const auto& c : clashes) {
        const double got = c.skip ? Script(twl_Script_ACS_checkKey, {c.code, c.skip}).Real()
                                  : Script(twl_Script_ACS_checkKey, {c.code}).Real();
        EXPECT_EQ(got, c.expected) << c.code << " " << (c.skip ? c.skip : "-");
    }
    EXPECT_EQ(Script(twl_Script_ACS_getKey, {"action"}).Real(), 88);
    EXPECT_EQ(Script(twl_Script_ACS_getKey, {"nothing"}).Raw()->Kind(), VALUE_UNDEFINED);

    // "joy" without a direction stores 1, and the keyboard side stays.
    EXPECT_EQ(Script(twl_Script_ACS_defineKey, {"joy", "jump", 32770}).Real(), 1);
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYPAD, "jump").Real(), 32770);
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYCONF, "jump").Real(), 1);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 90);
    EXPECT_EQ(Script(twl_Script_ACS_defineKey, {"joy", "left", 32785, -1}).Real(), 1);
    EXPECT_EQ(Bound(GLOBAL_ACS_JOYCONF, "left").Real(), -1);
    // "joy" -1 removes the gamepad side only; "key" -1 removes the keyboard side, and with it the action.
    EXPECT_EQ(Script(twl_Script_ACS_defineKey, {"joy", "jump", -1}).Real(), 1);
    EXPECT_FALSE(HasBinding(GLOBAL_ACS_JOYPAD, "jump"));
    EXPECT_FALSE(HasBinding(GLOBAL_ACS_JOYCONF, "jump"));
    EXPECT_TRUE(HasBinding(GLOBAL_ACS_KEYBOARD, "jump"));
    EXPECT_EQ(Script(twl_Script_ACS_defineKey, {"key", "down", -1}).Real(), 1);
    EXPECT_FALSE(HasBinding(GLOBAL_ACS_KEYBOARD, "down"));
    EXPECT_TRUE(HasBinding(GLOBAL_ACS_JOYPAD, "down"));

    // Bad arguments: 0, nothing changed, the message only while debugging.
    Script(twl_Script_ACS_init, {1});  // fresh maps: the old ones are freed with the game
    const struct {
        game::Val type, name, code;
        const char* message;
    } bad[] = {
        {"Key", "jump", 67, "ACS-error: CONTROLLER TYPE must be \"key\" or \"joy\"\n"},
        {1, "jump", 67, "ACS-error: CONTROLLER TYPE must be STRING\n"},
        {"key", 2, 67, "ACS-error: KEY NAME must be STRING\n"},
        {"key", "jump", "C", "ACS-error: KEY must be NUMERIC, e.g. predefined CONSTANT\n"},
    };
    for (const auto& b : bad) {
        CaughtOutput().clear();
        EXPECT_EQ(Script(twl_Script_ACS_defineKey, {b.type, b.name, b.code}).Real(), 0) << b.message;
        EXPECT_NE(CaughtOutput().find(b.message), std::string::npos) << b.message << CaughtOutput();
        EXPECT_FALSE(HasBinding(GLOBAL_ACS_KEYBOARD, "jump"));
    }
}

TEST_F(ControlsTest, CopiesOfTheMapsBelongToTheCaller) {
    Start();
    const game::Val keys = Script(twl_Script_ACS_getKeyboardKeys);
    const game::Val pads = Script(twl_Script_ACS_getGamepadKeys);
    EXPECT_EQ(Builtin("ds_map_find_value", {keys, "jump"}).Real(), 90);
    EXPECT_EQ(Builtin("ds_map_find_value", {pads, "jump"}).Real(), 32769);
    Builtin("ds_map_set", {keys, "jump", 1});
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 90);
}
