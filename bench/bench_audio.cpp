// The audio engine's costs on OpenAL Soft's loopback device: a play and its stop on a full pool
// of 128 voices, one frame's audio tick with 128 voices and 16 emitters, and preparing 150 WAV
// images of 50 MB in all into OpenAL buffers.
#include <benchmark/benchmark.h>

#include <vector>

#include "FormWriter.h"
#include "Files/Code/Code_Function.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Tick.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Variable/Variable_Main.h"

namespace {

// `count` sounds of `seconds` of 16-bit stereo at 44100 Hz each, loaded and prepared.
class AudioGame {
public:
    AudioGame(int count, double seconds) {
        formwriter::Form f;
        f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
        const size_t frames = static_cast<size_t>(seconds * 44100);
        std::vector<int16_t> samples(frames * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
        const formwriter::Image wav = formwriter::EncodeWAV(2, 44100, samples);
        for (int i = 0; i < count; ++i) {
            const int a = f.addAudio({.bytes = wav});
            f.addSound({.name = "snd_" + std::to_string(i), .file = "snd.wav", .audio = a});
        }
        image_ = f.build();
        Code_Function_Free();
        Variable_InitBuiltIns();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
        Form_GetHeaderInformation(image_.data(), image_.size());
        Form_ProcessChunks(image_.data(), image_.size());
        Sound_Prepare();
    }
    ~AudioGame() {
        Sound_Shutdown();
        Form_Free();
        Code_Function_Free();
    }

private:
    formwriter::Image image_;
};

// Argument 0: the voice a play takes and its stop frees is the first of the table. 1: the last,
// so every play first asks each of the 127 others whether its source has stopped.
void BM_PlayAndStopOnAFullPool(benchmark::State& state) {
    AudioGame game(2, 0.5);
    const int32_t playing = Audio_GetSourceCount() - static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < playing; ++i) Audio_PlaySimpleSound(0, 10, 1);
    for (auto _ : state) {
        const int32_t id = Audio_PlaySimpleSound(1, 20, 0);
        Audio_StopVoice(Audio_FindVoice(id), true);
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayAndStopOnAFullPool)->Arg(0)->Arg(1);

void BM_AudioTick128Voices16Emitters(benchmark::State& state) {
    AudioGame game(2, 0.5);
    for (int i = 0; i < 16; ++i) {
        const int32_t e = Audio_CreateEmitter();
        Audio_EmitterSetPosition(e, i * 10.0, 0, 0);
        for (int v = 0; v < 4; ++v) Audio_PlaySound(e, 0, 1, 10);
    }
    while (Audio_GetVoiceCount() < Audio_GetSourceCount()) Audio_PlaySimpleSound(1, 10, 1);
    // Every voice fades, so the tick has its whole work to do.
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) Audio_VoiceSetGain(Audio_GetVoice(i), 0.5, 1 << 30);
    for (auto _ : state) Audio_Tick();
}
BENCHMARK(BM_AudioTick128Voices16Emitters);

void BM_Prepare150Wavs50MB(benchmark::State& state) {
    // 150 x 0.79 s of 16-bit stereo is 50 MB of sample data.
    AudioGame game(150, 50.0 * 1024 * 1024 / 150 / 176400);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) Audio_GetSound(i)->ReleaseBuffer();
        state.ResumeTiming();
        Audio_Prepare();
    }
    state.SetBytesProcessed(state.iterations() * 50ll * 1024 * 1024);
}
BENCHMARK(BM_Prepare150Wavs50MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
