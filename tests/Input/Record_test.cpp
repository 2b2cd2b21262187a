// Recording of the per-step input state and its playback, and the step
// record's layout.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "InputTestUtil.h"

using namespace input;
namespace fs = std::filesystem;

namespace {

class RecordTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        path_ = (fs::temp_directory_path() / ("input_record_" + std::to_string(getpid()) + ".rec")).string();
    }
    void TearDown() override {
        InputTest::TearDown();
        std::remove(path_.c_str());
    }
    void Start(bool record, bool playback) {
        IO_Shutdown();
        g_Switches.record = record;
        g_Switches.playback = playback;
        g_Switches.recordFile = path_;
        IO_Init();
    }
    static void WriteFile(const std::string& path, size_t size) {
        std::ofstream out(path, std::ios::binary);
        std::string bytes(size, '\0');
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string path_;
};

struct Seen {
    bool checkA, pressedA, releasedA, mouseLeft;
    std::string text;
    bool operator==(const Seen&) const = default;
};

Seen Look() {
    return {IO_KeyboardCheck(65) != 0, IO_KeyboardCheckPressed(65) != 0, IO_KeyboardCheckReleased(65) != 0,
            IO_CheckMouseButton(1, 0) != 0, IO_GetKeyboardString()};
}

// The input of each step of the recorded run.
void Feed(int step) {
    switch (step) {
        // Step 0 is the run's first: it keeps what was set before it.
        case 1: InputTest::Text("hi"); break;
        case 2: InputTest::Key(SDL_SCANCODE_A, true); break;
        case 3: InputTest::Mouse(SDL_BUTTON_LEFT, true); break;
        case 4: InputTest::Key(SDL_SCANCODE_A, false); InputTest::Text("!"); break;
        case 5: InputTest::Mouse(SDL_BUTTON_LEFT, false); InputTest::Key(SDL_SCANCODE_BACKSPACE, true); break;
        default: break;
    }
}

TEST_F(RecordTest, NStepsGiveNRecordsAndPlaybackReproducesThemStepByStep) {
    constexpr int kSteps = 8;
    Start(true, false);
    ASSERT_TRUE(IO_IsRecording());
    std::vector<Seen> recorded;
    for (int s = 0; s < kSteps; ++s) {
        Feed(s);
        Step();
        recorded.push_back(Look());
    }
    IO_Shutdown();
    EXPECT_EQ(fs::file_size(path_), static_cast<uintmax_t>(IO_RECORD_SIZE) * kSteps);
    EXPECT_TRUE(recorded[2].checkA && recorded[2].pressedA);
    EXPECT_TRUE(recorded[4].releasedA && recorded[4].mouseLeft);
    EXPECT_EQ(recorded[4].text, "hi!");
    EXPECT_EQ(recorded[5].text, "hi");

    const int32_t mouseX = IO_GetMouseX(0);
    Start(false, true);
    ASSERT_TRUE(IO_IsPlayingBack());
    ASSERT_FALSE(IO_IsRecording());
    Move(77, 88);
    Step();  // the live state is not what the game sees
    Seen first = Look();
    EXPECT_EQ(first, recorded[0]);
    for (int s = 1; s < kSteps; ++s) {
        Key(SDL_SCANCODE_Z, true);
        Text("zz");
        Step();
        EXPECT_EQ(Look(), recorded[s]) << "step " << s;
        EXPECT_EQ(IO_KeyDown(90), 0);
    }
    EXPECT_EQ(IO_GetMouseX(0), mouseX);  // the mouse position is not played back, nor taken live
    // After the end the marks stay cleared and the rest keeps its last value.
    Step();
    Seen after = Look();
    EXPECT_EQ(after.text, recorded.back().text);
    EXPECT_FALSE(after.pressedA || after.releasedA);
}

TEST_F(RecordTest, CutOffOrForeignFileIsRefused) {
    for (size_t size : {size_t{IO_RECORD_SIZE * 2 + 5}, size_t{IO_RECORD_SIZE - 1}}) {
        WriteFile(path_, size);
        Start(false, true);
        EXPECT_FALSE(IO_IsPlayingBack()) << size;
        Step();
        Key(SDL_SCANCODE_A, true);
        Step();  // the game goes on with live input
        EXPECT_EQ(IO_KeyDown(65), 1);
        Key(SDL_SCANCODE_A, false);
        Step();
    }
    g_Switches.recordFile = "/nonexistent/folder/x.rec";
    g_Switches.record = true;
    IO_Init();
    EXPECT_FALSE(IO_IsRecording());
}

TEST_F(RecordTest, StepRecordLayout) {
    IO_SetKeyboardString("A");
    IO_OnKeyDown(66, false);
    IO_OnChar('q');
    Move(0x1234, 0x0567);
    Mouse(SDL_BUTTON_RIGHT, true);
    Wheel(-1);
    Step();
    uint8_t r[IO_RECORD_SIZE];
    IO_EncodeStep(r);
    auto u32 = [&r](int at) { return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24; };
    EXPECT_EQ(r[0], 'q');
    EXPECT_EQ(r[2], 'A');
    EXPECT_EQ(r[4], 'q');  // the typed character follows the set text
    EXPECT_EQ(u32(2052), 66u);   // keyboard_lastkey
    EXPECT_EQ(u32(2056), 66u);   // keyboard_key
    EXPECT_EQ(r[2060 + 66], 1);  // down
    EXPECT_EQ(r[2572 + 66], 1);  // pressed
    EXPECT_EQ(r[2316 + 66], 0);  // released
    EXPECT_EQ(u32(2828), 2u);    // mouse_lastbutton of device 0
    EXPECT_EQ(u32(2868), 2u);    // mouse_button
    EXPECT_EQ(r[2908 + 1], 1);   // right button down
    EXPECT_EQ(r[2968 + 1], 1);   // right button pressed
    EXPECT_EQ(r[3008], 1);       // wheel down
    EXPECT_EQ(u32(3026), 0x1234u);
    EXPECT_EQ(u32(3030), 0x0567u);
    // And back.
    IO_Clear();
    ASSERT_TRUE(IO_DecodeStep(r));
    EXPECT_STREQ(IO_GetKeyboardString(), "Aq");
    EXPECT_EQ(IO_KeyPressed(66), 1);
    EXPECT_EQ(IO_MouseWheelDown(0), 1);
}

TEST_F(RecordTest, StepWithoutStringTerminatorIsRefused) {
    uint8_t r[IO_RECORD_SIZE];
    IO_SetKeyboardString("keep");
    std::memset(r, 'x', sizeof r);
    EXPECT_FALSE(IO_DecodeStep(r));
    EXPECT_STREQ(IO_GetKeyboardString(), "keep");
    // Through playback: the file ends there.
    {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(r), sizeof r);
    }
    Start(false, true);
    ASSERT_TRUE(IO_IsPlayingBack());
    IO_SetKeyboardString("keep");
    Step();
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "keep");
}

// Random step records through the decoder and every reader of the state.
TEST_F(RecordTest, RandomRecordsNeverReadOutsideTheState) {
    std::mt19937 rng(21);
    uint8_t r[IO_RECORD_SIZE];
    for (int round = 0; round < 300; ++round) {
        for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
        if (round % 2) r[2 + 2 * (IO_STRING_UNITS - 1)] = r[3 + 2 * (IO_STRING_UNITS - 1)] = 0;
        if (!IO_DecodeStep(r)) continue;
        EXPECT_LE(std::strlen(IO_GetKeyboardString()), size_t{3 * (IO_STRING_UNITS - 1)});
        IO_KeyboardCheck(1);
        IO_CheckMouseButton(-1, 0);
        IO_GetKeyboardKey();
        IO_StartStep();
    }
}

}  // namespace
