// A game of sounds loaded as the start-up loads it, played on OpenAL Soft's loopback device, so
// that what would be heard can be rendered and read back.
#pragma once

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Tick.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"
#include "Platform/Switches.h"

namespace audiotest {

// 16-bit PCM: `seconds` of a square wave at full scale / 4 (non-zero from the first sample).
inline formwriter::Image Tone(int32_t channels, int32_t rate, double seconds) {
    const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = (i / 50) % 2 ? 8000 : -8000;
    return formwriter::EncodeWAV(channels, rate, samples);
}

// Calls the built-in by name with real or text arguments, as the interpreter would.
inline Value CallBuiltin(const char* name, std::initializer_list<Value> args) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    Value r;
    r.kind = VALUE_UNDEFINED;
    if (id < 0) return r;
    std::vector<Value> values(args);
    g_CurrentBuiltinName = g_BuiltinFunctions[id].name;
    g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    return r;
}
inline Value Real(double d) {
    Value v;
    Value_SetReal(&v, d);
    return v;
}

// The loopback device's frames in `seconds`.
inline int32_t RateFrames(double seconds) { return static_cast<int32_t>(seconds * AUDIO_LOOPBACK_RATE); }

// Sound 0: 1 s of 16-bit stereo at 44100 Hz (176400 bytes); 1: 0.5 s mono at 22050 Hz; 2: a WAV
// that does not decode; 3: a compressed sound (its Ogg data is never read here).
inline formwriter::Form ThreeSounds() {
    formwriter::Form f;
    f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
    const int a = f.addAudio({.bytes = Tone(2, 44100, 1.0)});
    const int b = f.addAudio({.bytes = Tone(1, 22050, 0.5)});
    const int c = f.addAudio({.bytes = {'R', 'I', 'F', 'F', 0, 1, 0, 0, 'j', 'u', 'n', 'k'}});
    const int d = f.addAudio({.bytes = {'O', 'g', 'g', 'S', 0, 0, 0, 0}});
    f.addSound({.name = "snd_stereo", .file = "snd_stereo.wav", .volume = 1, .audio = a});
    f.addSound({.name = "snd_mono", .file = "snd_mono.wav", .volume = 0.5f, .audio = b});
    f.addSound({.name = "snd_broken", .file = "snd_broken.wav", .audio = c});
    f.addSound({.name = "mus_packed", .flags = formwriter::SoundKind::Compressed, .type = ".ogg",
                .file = "mus_packed.ogg", .audio = d});
    return f;
}

class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        Variable_InitBuiltIns();
        g_Switches.noAudio = false;
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    void TearDown() override {
        Sound_Shutdown();
        Form_Free();
        Code_Function_Free();
        g_Switches.noAudio = false;
        AudioDevice_SetMode(AudioDeviceMode::Default);
    }
    // Loads the game's chunks, starts audio and prepares the sounds.
    void Start(formwriter::Form f) {
        image_ = f.build();
        ASSERT_FALSE(image_.empty()) << f.error();
        Form_GetHeaderInformation(image_.data(), image_.size());
        ASSERT_TRUE(Form_ProcessChunks(image_.data(), image_.size()));
        ASSERT_TRUE(Sound_Prepare());
    }
    // The loudest sample of `frames` stereo frames rendered now (full scale 1).
    static float Loudest(int32_t frames = 2048) {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0);
        EXPECT_TRUE(AudioDevice_Render(out.data(), frames));
        float loudest = 0;
        for (float s : out) loudest = std::max(loudest, std::fabs(s));
        return loudest;
    }
    static ALint StateOf(const CAudioVoice* v) {
        ALint state = 0;
        alGetSourcei(Audio_GetSource(v->sourceSlot), AL_SOURCE_STATE, &state);
        return state;
    }
    static float SourceGain(const CAudioVoice* v) {
        ALfloat gain = -1;
        alGetSourcef(Audio_GetSource(v->sourceSlot), AL_GAIN, &gain);
        return gain;
    }
    // The voice of an id, stopping or not.
    static CAudioVoice* VoiceOf(int32_t id) {
        for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i)
            if (Audio_GetVoice(i)->voiceId == id) return Audio_GetVoice(i);
        return nullptr;
    }

    formwriter::Image image_;
};

}  // namespace audiotest
