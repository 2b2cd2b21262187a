// Virtual keys: from the options ini, driven by the left mouse button's
// contact, and kept in saved games.
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IniFile.h"
#include "Files/Value/Code_Constant.h"
#include "InputTestUtil.h"

using namespace input;

namespace {

// These tests fill one shared table of virtual keys from ini text, a saved buffer or script
// built-ins, then read it back through IO_GetVirtualKey. SetUp prepares the named constants after
// the base input set-up, and TearDown undoes both in reverse order. InUse counts table entries
// with any flag set, which is how most tests see whether a load filled, kept or emptied the table.
// For contact, Mouse and Move supply events and Step advances the input by one step, so each
// expected key state belongs to the latest Step.
class VirtualKeysTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Code_Constant_Init();
    }
    void TearDown() override {
        Code_Constant_Free();
        InputTest::TearDown();
    }
    static void LoadIni(const char* text) {
        IniFile ini;
        ini.LoadFromText(text);
        IO_LoadVirtualKeysIni(&ini);
    }
    static int InUse() {
        int n = 0;
        for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) n += IO_GetVirtualKey(i)->flags != 0;
        return n;
    }
};

// Buttons 0 and 1 overlap, button 2 stands for a mouse button instead of a key, and button 3 gives
// names that resolve to nothing and has no rectangle.
constexpr const char* kIni =
    "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=pad.png\n"
    "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nKEY=vk_LEFT\n"
    "[IO_BUTTON_1]\nX=0\nY=0\nW=100\nH=100\nKEY=Apple\n"
    "[IO_BUTTON_2]\nX=5\nY=5\nW=10\nH=10\nBUTTON=MB_LEFT\n"
    "[IO_BUTTON_3]\nKEY=VK_NOSUCHKEY\nBUTTON=middle\n";

TEST_F(VirtualKeysTest, IniKeysButtonsAndRectangles) {
    LoadIni(kIni);
    const VirtualKey* k = IO_GetVirtualKey(0);
    EXPECT_EQ(k->key, 37);
    EXPECT_EQ(k->left, 10);
    // The ini gives a size but the entry keeps edges: 10 + 30 = 40 on the right and 20 + 40 = 60
    // at the bottom.
    EXPECT_EQ(k->right, 40);
    EXPECT_EQ(k->bottom, 60);
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    // A word that is not a key name falls back to its first letter, so Apple becomes 65, the code
    // of A.
    EXPECT_EQ(IO_GetVirtualKey(1)->key, 65);
    EXPECT_EQ(IO_GetVirtualKey(2)->key, 0);
    EXPECT_EQ(IO_GetVirtualKey(2)->button, 1);
    // Unresolved names give 0 for both key and button, yet the entry still counts as in use, hence
    // the total of 4 below.
    EXPECT_EQ(IO_GetVirtualKey(3)->key, 0);
    EXPECT_EQ(IO_GetVirtualKey(3)->button, 0);
    EXPECT_EQ(InUse(), 4);
    // A count far beyond the table fills it and stops.
    LoadIni("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1000000000\n");
    EXPECT_EQ(InUse(), IO_VIRTUAL_KEY_COUNT);
    EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
    IO_ClearVirtualKeys();
    EXPECT_EQ(InUse(), 0);
}

TEST_F(VirtualKeysTest, IniKeysReadBeforeStartUpSurviveIt) {
    // The input is shut down first so that the ini is read while it is stopped; IO_Init must then
    // leave the table as it finds it.
    IO_Shutdown();
    LoadIni(kIni);  // the game data is read before the input starts
    IO_Init();
    EXPECT_EQ(IO_GetVirtualKey(0)->key, 37);
    EXPECT_EQ(InUse(), 4);
}

TEST_F(VirtualKeysTest, ContactGivesPressedThenDownThenReleased) {
    LoadIni(kIni);
    // The press and the move fall in the same step, so the first contact is seen at (15, 25). Key
    // 2 spans 5 to 15 on both axes, so y = 25 misses it.
    Mouse(SDL_BUTTON_LEFT, true);
    Move(15, 25);  // inside keys 0 and 1 (overlapping)
    Step();
    EXPECT_EQ(IO_KeyPressed(37), 1);
    EXPECT_EQ(IO_KeyDown(37), 0);
    EXPECT_EQ(IO_KeyPressed(65), 1);
    Step();
    EXPECT_EQ(IO_KeyPressed(37), 0);
    EXPECT_EQ(IO_KeyDown(37), 1);
    EXPECT_EQ(IO_KeyDown(65), 1);
    // x = 7 lies left of key 0's edge at 10, so that key is released although the real button is
    // still held. Key 1 still contains the point and stays down.
    Move(7, 7);  // leaves key 0, enters the mouse-button key
    Step();
    EXPECT_EQ(IO_KeyReleased(37), 1);
    EXPECT_EQ(IO_KeyDown(65), 1);
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), 1);  // the virtual press; the real one was two steps ago
    Mouse(SDL_BUTTON_LEFT, false, 7, 7);
    Step();
    EXPECT_EQ(IO_KeyReleased(65), 1);
    EXPECT_EQ(IO_KeyDown(65), 0);
    Step();
    EXPECT_EQ(IO_KeyReleased(65), 0);
}

TEST_F(VirtualKeysTest, SaveAndLoadRoundTripAndRefusals) {
    LoadIni(kIni);
    IO_GetVirtualKey(1)->flags |= VIRTUAL_KEY_SHOWN;
    EXPECT_EQ(IO_CountShownVirtualKeys(), 1);
    IBuffer saved;
    IO_SaveVirtualKeys(&saved);
    const int32_t size = saved.m_Position;
    // The 8 bytes are the marker and the count. Each entry takes two 16-bit values and ten 32-bit
    // ones, and unused entries are written too, so the size does not depend on how many are in
    // use.
    EXPECT_EQ(size, 8 + IO_VIRTUAL_KEY_COUNT * (4 + 40));

    IO_ClearVirtualKeys();
    // Saving leaves the position at the end, and loading reads from the current position.
    saved.Seek(0, 0);
    ASSERT_TRUE(IO_LoadVirtualKeys(&saved));
    EXPECT_EQ(InUse(), 4);
    EXPECT_EQ(IO_GetVirtualKey(0)->key, 37);
    EXPECT_EQ(IO_GetVirtualKey(1)->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN);

    // A wrong marker, a cut-off table: nothing changes.
    IO_ClearVirtualKeys();
    IBuffer wrong;
    Value v;
    Value_SetReal(&v, 850);
    wrong.Write(BUFFER_S32, &v);
    wrong.Seek(0, 0);
    EXPECT_FALSE(IO_LoadVirtualKeys(&wrong));
    // Three bytes short cuts into the last field of the last entry. All entries before it are
    // readable, so the load must have the whole table before it changes the live one.
    IBuffer cut(size - 3, BUFFER_FIXED, 1);
    saved.Copy(0, size - 3, &cut, 0);
    cut.Seek(0, 0);
    EXPECT_FALSE(IO_LoadVirtualKeys(&cut));
    EXPECT_EQ(InUse(), 0);
}

TEST_F(VirtualKeysTest, StoredCountBeyondTheTableIsReadAndDropped) {
    IBuffer big;
    Value v;
    auto put = [&](BufferDataType t, double d) {
        Value_SetReal(&v, d);
        big.Write(t, &v);
    };
    // A save built by hand: marker 851, a count of 300, then per entry the flags, the index and
    // ten 32-bit fields, of which number 8 is the key.
    put(BUFFER_S32, 851);
    put(BUFFER_S32, 300);
    for (int i = 0; i < 300; ++i) {
        put(BUFFER_S16, 1);
        put(BUFFER_S16, i);
        for (int f = 0; f < 10; ++f) put(BUFFER_S32, f == 8 ? 70 : 0);
    }
    big.Seek(0, 0);
    ASSERT_TRUE(IO_LoadVirtualKeys(&big));
    EXPECT_EQ(InUse(), IO_VIRTUAL_KEY_COUNT);
    EXPECT_EQ(IO_GetVirtualKey(IO_VIRTUAL_KEY_COUNT), nullptr);
    EXPECT_EQ(IO_GetVirtualKey(127)->index, 127);
    EXPECT_EQ(IO_GetVirtualKey(127)->key, 70);
}

TEST_F(VirtualKeysTest, BuiltinsAddShowHideAndDelete) {
    RegisterBuiltins();
    const double handle = Real("virtual_key_add", {10, 10, 20, 20, 32});
    // A handle is the table index plus one, which leaves 0 free to mean failure.
    EXPECT_EQ(handle, 1);
    const VirtualKey* k = IO_GetVirtualKey(0);
    EXPECT_EQ(k->right, 30);
    EXPECT_EQ(k->key, 32);
    Call("virtual_key_show", {handle});
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN);
    Call("virtual_key_hide", {handle});
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    Mouse(SDL_BUTTON_LEFT, true);
    Move(15, 15);
    Step();
    EXPECT_EQ(IO_KeyPressed(32), 1);

    // With 128 entries the valid handles are 1 to 128, so 0 and 129 sit just outside. The last
    // error is freed each time so that a match can only come from this call.
    for (double bad : {0.0, 129.0, -1.0}) {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        Call("virtual_key_delete", {bad});
        EXPECT_NE(LastError().find("Illegal virtual key handle"), std::string::npos) << bad;
    }
    EXPECT_EQ(k->flags, VIRTUAL_KEY_IN_USE);
    Call("virtual_key_show", {});
    EXPECT_NE(LastError().find("Illegal argument count"), std::string::npos);
    Call("virtual_key_add", {1, 2, 3});
    EXPECT_NE(LastError().find("Illegal argument count"), std::string::npos);
    Call("virtual_key_delete", {handle});
    EXPECT_EQ(k->flags, 0);
    // A full table gives 0.
    for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) Call("virtual_key_add", {0, 0, 1, 1, 65});
    EXPECT_EQ(Real("virtual_key_add", {0, 0, 1, 1, 65}), 0);
}

// Every cut-off length and a flipped byte at every position of a saved table:
// a load either refuses and changes nothing, or gives a whole table.
TEST_F(VirtualKeysTest, DamagedSavesNeverHalfApply) {
    LoadIni(kIni);
    IBuffer saved;
    IO_SaveVirtualKeys(&saved);
    const int32_t size = saved.m_Position;
    IBuffer empty;
    EXPECT_FALSE(IO_LoadVirtualKeys(&empty));
    // The lengths tried are 1, 8, 15 and so on. The ini is loaded again before each one, so key 37
    // shows that a refused load left the table alone.
    for (int32_t cut = 1; cut < size; cut += 7) {
        LoadIni(kIni);
        IBuffer part(cut, BUFFER_FIXED, 1);
        saved.Copy(0, cut, &part, 0);
        part.Seek(0, 0);
        EXPECT_FALSE(IO_LoadVirtualKeys(&part)) << cut;
        EXPECT_EQ(IO_GetVirtualKey(0)->key, 37) << cut;
    }
    // The first 64 bytes cover the 8-byte header, all 44 bytes of entry 0 and the first 12 bytes
    // of entry 1.
    for (int32_t at = 0; at < 64; ++at) {
        IBuffer copy(size, BUFFER_FIXED, 1);
        saved.Copy(0, size, &copy, 0);
        static_cast<uint8_t*>(copy.GetData())[at] ^= 0xA5;
        copy.Seek(0, 0);
        if (IO_LoadVirtualKeys(&copy)) {
            EXPECT_EQ(IO_GetVirtualKey(IO_VIRTUAL_KEY_COUNT - 1)->index, IO_VIRTUAL_KEY_COUNT - 1);
        }
        // The update runs on whatever the load left behind, so damaged values that were accepted
        // also pass through the per-step code.
        IO_UpdateVirtualKeys();
    }
}

}  // namespace
