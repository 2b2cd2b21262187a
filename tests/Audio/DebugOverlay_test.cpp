// The audio debug panels through a recording overlay: the option word, the voice table's rows and
// bars, and the sync group's text; and the panels as the frame's overlay draws them on the
// recording device, switched by the built-ins.
#include "Files/Profile/DebugOverlay.h"

#include "Files/Sound/Audio_Debug.h"
#include "Graphics/GraphicsFixture.h"
#include "OggFixture.h"

using namespace oggtest;

namespace {

struct Drawn {
    std::vector<std::string> texts;
    int rects = 0;
};
// One shared record behind a function, so that the drawing callbacks, which capture nothing, can
// reach it. SetUp empties it because it outlives each test.
Drawn& Record() {
    static Drawn d;
    return d;
}

class OverlayTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        Record() = {};
        // Fixed sizes, 8 for each character and 16 for each line, let the panels lay out their
        // text without a font.
        g_AudioDebugDraw.textWidth = [](const char* t) { return 8.0f * static_cast<float>(std::strlen(t)); };
        g_AudioDebugDraw.lineHeight = [] { return 16.0f; };
        g_AudioDebugDraw.textOutlined = [](float, float, const char* t, uint32_t, uint32_t) {
            Record().texts.push_back(t);
        };
        g_AudioDebugDraw.rect = [](float, float, float, float, uint32_t) { ++Record().rects; };
    }
    void TearDown() override {
        // The callbacks, the option word and the selected group are global, so they are put back
        // here; otherwise the next test would begin with a panel on and drawing into this record.
        g_AudioDebugDraw = {};
        Audio_SetDebugOptions(0);
        g_OggAudio.SetSyncGroupDebug(0);
        OggTest::TearDown();
    }
};

}  // namespace

TEST_F(OverlayTest, TheSwitchesReplaceTheWholeOptionWord) {
    // Starts with the low eight bits set, so a switch that merely added its own bit would be
    // caught: after Audio_SetDebug(true) the voices bit must stand alone.
    Audio_SetDebugOptions(0xff);
    Audio_SetDebug(true);
    EXPECT_EQ(Audio_DebugOptions(), AUDIO_DEBUG_VOICES);
    // -1 selects no group. The voices panel goes off as well, because this switch also writes the
    // whole word.
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(Audio_DebugOptions(), 0u) << "both panels off";
    Audio_SetSyncGroupDebug(3);
    EXPECT_EQ(Audio_DebugOptions(), AUDIO_DEBUG_SYNC_GROUP);
    EXPECT_EQ(g_OggAudio.m_debugSyncGroup, 3);
    Audio_SetDebug(false);
    EXPECT_EQ(Audio_DebugOptions(), 0u);
}

TEST_F(OverlayTest, TheVoiceTableHasARowPerPlayingSource) {
    Audio_SetDebug(true);
    Audio_DrawDebugPanels();
    EXPECT_TRUE(Record().texts.empty()) << "nothing plays";
    EXPECT_EQ(Record().rects, 0);

    const int32_t id = Audio_PlaySimpleSound(STEREO_3S, 1, 1);
    const ALuint source = Audio_GetSource(Audio_FindVoice(id)->sourceSlot);
    // The source starts some time after the play call, and the table has rows for playing sources,
    // so drawing before this wait could find none.
    ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PLAYING; }));
    Audio_DrawDebugPanels();
    // One row is six column texts, followed by one text for each of the two queued buffers. The
    // checks below index into that order: source first, then the current buffer, with the queued
    // count, gain and offset at 3, 4 and 5.
    ASSERT_EQ(Record().texts.size(), 6u + 2u) << "six columns and the numbers of two queued buffers";
    EXPECT_EQ(Record().texts[0], std::to_string(source));
    EXPECT_EQ(Record().texts[3], "2") << "queued";
    EXPECT_EQ(Record().texts[4], "65536") << "gain 1.0 x 65536";
    EXPECT_EQ(Record().texts[5], "00000000") << "the offset in hex";
    // The marker needs the size of the source's current buffer; without one only the bars draw.
    EXPECT_EQ(Record().rects, Record().texts[1] == "-1" ? 2 : 3) << Record().texts[1];
}

TEST_F(OverlayTest, TheSyncGroupPanelDescribesTheSelectedGroup) {
    const int32_t g = g_OggAudio.CreateSyncGroup(true);
    g_OggAudio.PlaySound(-1, Audio_GetSound(STEREO_1S), false, 0, g);
    // The sound was placed in the group above, but the group's source is not expected to play
    // until the group is started.
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_PLAYING; }));
    Audio_SetSyncGroupDebug(g);
    Audio_DrawDebugPanels();
    ASSERT_EQ(Record().texts.size(), 3u);
    EXPECT_EQ(Record().texts[0], "Audio Sync Debug " + std::to_string(g) + ", 1 channels, 0 fails");
    EXPECT_EQ(Record().texts[1], "2 buffers queued");
    // rfind with position 0 tests for a prefix. The text after the bracket is left out of the
    // comparison.
    EXPECT_EQ(Record().texts[2].rfind("Channel 0 : mus_short.ogg : 44100 bytes 2 channels 44100 hz synclen 44100 (", 0),
              0u)
        << Record().texts[2];
    // Emptied first, since the three texts of the real group would otherwise hide whether the
    // unknown group drew anything.
    Record() = {};
    Audio_SetSyncGroupDebug(g + 5);
    Audio_DrawDebugPanels();
    EXPECT_TRUE(Record().texts.empty()) << "no such group";
}

namespace {

// The game of OggTest on the loopback device, with the recording device drawing the frames.
class OverlayFrame : public gfx::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The base class here is the graphics fixture, so the audio start-up is repeated: the
        // function table is rebuilt, the loopback device chosen before any sound is prepared, and
        // the chunks read before Sound_Prepare uses them.
        Code_Function_Free();
        Variable_InitBuiltIns();
        g_Switches.noAudio = false;
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
        image_ = OggGame().build();
        Form_GetHeaderInformation(image_.data(), image_.size());
        ASSERT_TRUE(Form_ProcessChunks(image_.data(), image_.size()));
        ASSERT_TRUE(Sound_Prepare());
        DebugOverlayFlags = 0;
    }
    void TearDown() override {
        DebugOverlayFlags = 0;
        Sound_Shutdown();
        Form_Free();
        Code_Function_Free();
        AudioDevice_SetMode(AudioDeviceMode::Default);
        DeviceTest::TearDown();
    }
    // The overlay's part of one frame: what it drew, and how much of it lies in the panels'
    // rows (from y 100 down).
    struct Drawn {
        // Inside this class the name hides the Drawn of the recorded texts above.
        size_t draws = 0, panelVertices = 0;
    };
    Drawn Frame() {
        // The records are cleared first and the flush comes before the count, so that the draws
        // counted belong to this frame alone.
        ClearRecords();
        DebugOverlay_StartFrame();
        DebugOverlay_Draw();
        GraphicsFlush();
        Drawn d{dev->draws.size(), 0};
        for (const RecordingDevice::Draw& draw : dev->draws) {
            // The recorded bytes are copied into real vertices, as a byte array need not be
            // aligned for them. The empty check keeps memcpy from being given a null pointer.
            std::vector<VertexTexColour> v(draw.bytes.size() / sizeof(VertexTexColour));
            if (!v.empty()) std::memcpy(v.data(), draw.bytes.data(), v.size() * sizeof(VertexTexColour));
            // Each comparison adds 0 or 1. The limit of 99 leaves one unit of slack above the
            // first row at y 100.
            for (const VertexTexColour& p : v) d.panelVertices += p.y >= 99;
        }
        return d;
    }
    formwriter::Image image_;
};

}  // namespace

TEST_F(OverlayFrame, AudioDebugDrawsThePanelsInTheFrameAndItsOffSwitchDoesNot) {
    const int32_t voice = Audio_PlaySimpleSound(STEREO_3S, 1, 1);
    const ALuint source = Audio_GetSource(Audio_FindVoice(voice)->sourceSlot);
    ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PLAYING; }));
    // The baseline: a sound is playing but no panel is on, so the draws counted later come from
    // the switches.
    EXPECT_EQ(Frame().draws, 0u) << "nothing is switched on";

    audiotest::CallBuiltin("audio_debug", {audiotest::Real(1)});
    EXPECT_EQ(DebugOverlayFlags, static_cast<uint32_t>(OVERLAY_AUDIO_TABLE)) << "the overlay's own word";
    const Drawn on = Frame();
    EXPECT_GT(on.draws, 0u);
    EXPECT_GT(on.panelVertices, 0u) << "the playing source's row";

    audiotest::CallBuiltin("audio_debug", {audiotest::Real(0)});
    EXPECT_EQ(DebugOverlayFlags, 0u);
    EXPECT_EQ(Frame().draws, 0u);

    // The version panel's audio button is the same bit: the table comes with it.
    DebugOverlayFlags = OVERLAY_AUDIO_TABLE;
    EXPECT_GT(Frame().panelVertices, 0u);

    const int32_t g = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(g, STEREO_1S);
    audiotest::CallBuiltin("audio_sync_group_debug", {audiotest::Real(g)});
    // The comparison is with the whole word, so the table bit set by hand above must be gone, not
    // just joined by the group's bit.
    EXPECT_EQ(DebugOverlayFlags, static_cast<uint32_t>(OVERLAY_SYNC_GROUP));
    EXPECT_GT(Frame().panelVertices, 0u) << "the group's text";
    audiotest::CallBuiltin("audio_sync_group_debug", {audiotest::Real(-1)});
    // The group still exists at this point, so an empty frame shows that -1 turned the panel off,
    // not that there was nothing to describe.
    EXPECT_EQ(Frame().draws, 0u);
    Audio_DestroySyncGroup(g);
}
