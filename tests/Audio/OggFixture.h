// Ogg sounds for the streaming tests: the test sounds that the build encodes, a game holding them
// as compressed and decode-on-load sounds, the log, and waits on the streaming threads.
#pragma once

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "AudioFixture.h"
#include "Files/Base/Console.h"
#include "Files/Sound/Audio_OggCheck.h"
#include "Files/Sound/Audio_OggEngine.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Sound_Main.h"

namespace oggtest {

inline std::string FixturePath(const char* name) { return std::string(OGG_FIXTURE_DIR) + "/" + name; }

inline formwriter::Image ReadFixture(const char* name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    return formwriter::Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the setup header of a test sound lies: the second page holds the comment header and then
// the setup header, which ends with the page.
struct SetupSpan {
    size_t page = 0, pageLength = 0, begin = 0, end = 0;
};
inline SetupSpan FindSetup(const formwriter::Image& ogg) {
    SetupSpan s;
    s.page = 27 + ogg[26] + ogg[27];
    const size_t segments = ogg[s.page + 26];
    s.pageLength = 27 + segments;
    for (size_t k = 0; k < segments; ++k) s.pageLength += ogg[s.page + 27 + k];
    s.begin = s.page + 27 + segments + ogg[s.page + 27];
    s.end = s.page + s.pageLength;
    return s;
}
// The sound with byte `offset` of its setup header set to `value` and the page's checksum made
// again, so that the framing takes the page as whole.
inline formwriter::Image WithSetupByte(formwriter::Image ogg, const SetupSpan& s, size_t offset, uint8_t value) {
    ogg[s.begin + offset] = value;
    const uint32_t sum = Ogg_PageChecksum(&ogg[s.page], s.pageLength);
    for (int k = 0; k < 4; ++k) ogg[s.page + 22 + k] = static_cast<uint8_t>(sum >> (8 * k));
    return ogg;
}

// Everything the consoles print while it lives.
class Log {
public:
    Log() {
        Text().clear();
        Console_SetDebuggerSink([](const char* text, size_t n) { Text().append(text, n); });
    }
    ~Log() { Console_SetDebuggerSink(nullptr); }
    static std::string& Text() {
        static std::string text;
        return text;
    }
};

// Sound ids of OggGame().
enum : int32_t { MONO_1S, LOOP_02S, STEREO_3S, STEREO_1S, STREAMED, DECODED_MONO, DECODED_STEREO };

inline formwriter::Form OggGame() {
    formwriter::Form f;
    f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
    const int mono = f.addAudio({.bytes = ReadFixture("mono_1s.ogg")});
    const int loop = f.addAudio({.bytes = ReadFixture("loop_02s.ogg")});
    const int st3 = f.addAudio({.bytes = ReadFixture("stereo_3s.ogg")});
    const int st1 = f.addAudio({.bytes = ReadFixture("stereo_1s.ogg")});
    using formwriter::SoundKind::Compressed;
    using formwriter::SoundKind::DecodeOnLoad;
    f.addSound({.name = "mus_mono", .flags = Compressed, .type = ".ogg", .file = "mus_mono.ogg", .audio = mono});
    f.addSound({.name = "mus_loop", .flags = Compressed, .type = ".ogg", .file = "mus_loop.ogg", .audio = loop});
    f.addSound({.name = "mus_long", .flags = Compressed, .type = ".ogg", .file = "mus_long.ogg", .audio = st3});
    f.addSound({.name = "mus_short", .flags = Compressed, .type = ".ogg", .file = "mus_short.ogg", .audio = st1});
    f.addSound({.name = "mus_file", .flags = formwriter::SoundKind::Streamed, .type = ".ogg", .file = "mus_file.ogg"});
    f.addSound({.name = "snd_dmono", .flags = DecodeOnLoad, .type = ".ogg", .file = "snd_dmono.ogg", .audio = mono});
    f.addSound({.name = "snd_dst", .flags = DecodeOnLoad, .type = ".ogg", .file = "snd_dst.ogg", .audio = st1});
    return f;
}

// Polls `done` for up to five seconds.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Waits until the group thread has finished two whole ticks (each takes its requests under the
// group's lock, so what the tick before did is visible after).
inline void SettleGroup(COggSyncGroup* g) {
    for (int i = 0; i < 2; ++i) {
        g->Resume();
        ASSERT_TRUE(WaitFor([&] {
            g->m_pMutex->Lock();
            const bool pending = g->m_resumeRequest;
            g->m_pMutex->Unlock();
            return !pending;
        }));
    }
}

// The pool slot that plays a voice.
inline int32_t SlotOf(int32_t voiceId) {
    CAudioVoice* v = Audio_FindVoice(voiceId);
    return v ? v->sourceSlot : -1;
}

inline bool Busy(int32_t channel) {
    SOggChannel* c = g_OggAudio.GetChannel(channel, -1);
    return c && c->m_busy;
}

inline ALint SourceState(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Renders `seconds` in small steps, giving the streaming threads time to refill in between; the
// rendered stereo samples are appended to `out` when given.
inline void Play(double seconds, std::vector<float>* out = nullptr) {
    const int32_t step = 2048;
    for (int32_t done = 0; done < audiotest::RateFrames(seconds); done += step) {
        std::vector<float> block(step * 2);
        AudioDevice_Render(block.data(), step);
        if (out) out->insert(out->end(), block.begin(), block.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class OggTest : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Start(OggGame());
    }
};

}  // namespace oggtest
