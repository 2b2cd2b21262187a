// The audio debug panels through a recording overlay: the option word, the voice table's rows and
// bars, and the sync group's text.
#include "OggFixture.h"

#include "Files/Sound/Audio_Debug.h"

using namespace oggtest;

namespace {

struct Drawn {
    std::vector<std::string> texts;
    int rects = 0;
};
Drawn& Record() {
    static Drawn d;
    return d;
}

class OverlayTest : public OggTest {
protected:
    void SetUp() override {
        OggTest::SetUp();
        Record() = {};
        g_AudioDebugDraw.textWidth = [](const char* t) { return 8.0f * static_cast<float>(std::strlen(t)); };
        g_AudioDebugDraw.lineHeight = [] { return 16.0f; };
        g_AudioDebugDraw.textOutlined = [](float, float, const char* t, uint32_t, uint32_t) { Record().texts.push_back(t); };
        g_AudioDebugDraw.rect = [](float, float, float, float, uint32_t) { ++Record().rects; };
    }
    void TearDown() override {
        g_AudioDebugDraw = {};
        Audio_SetDebugOptions(0);
        g_OggAudio.SetSyncGroupDebug(0);
        OggTest::TearDown();
    }
};

}  // namespace

TEST_F(OverlayTest, TheSwitchesReplaceTheWholeOptionWord) {
    Audio_SetDebugOptions(0xff);
    Audio_SetDebug(true);
    EXPECT_EQ(Audio_DebugOptions(), AUDIO_DEBUG_VOICES);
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
    ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PLAYING; }));
    Audio_DrawDebugPanels();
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
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_PLAYING; }));
    Audio_SetSyncGroupDebug(g);
    Audio_DrawDebugPanels();
    ASSERT_EQ(Record().texts.size(), 3u);
    EXPECT_EQ(Record().texts[0], "Audio Sync Debug " + std::to_string(g) + ", 1 channels, 0 fails");
    EXPECT_EQ(Record().texts[1], "2 buffers queued");
    EXPECT_EQ(Record().texts[2].rfind("Channel 0 : mus_short.ogg : 44100 bytes 2 channels 44100 hz synclen 44100 (", 0), 0u)
        << Record().texts[2];
    Record() = {};
    Audio_SetSyncGroupDebug(g + 5);
    Audio_DrawDebugPanels();
    EXPECT_TRUE(Record().texts.empty()) << "no such group";
}
