// The audio engine's costs on OpenAL Soft's loopback device: a play and its stop on a full pool
// of 128 voices, one frame's audio tick with 128 voices and 16 emitters, the full tick with 128
// voices, 32 emitters and 2 play queues, and preparing 150 WAV images of 50 MB in all into OpenAL
// buffers; the main thread's share of loading a 50 MB audio group (the load call, and the ticks
// while the loader thread works); the older sound interface's frame update with nothing playing; the Ogg streaming thread's refills: one tick in which
// 32 channels each refill a block, decoding speed against real time, and a block fill against a
// bare decoder read loop.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Files/Base/Form_Image.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_OggEngine.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Tick.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"
#include "Platform/Process.h"
#include "Platform/Thread.h"

namespace {

formwriter::Image StereoWav(double seconds) {
    const size_t frames = static_cast<size_t>(seconds * 44100);
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    return formwriter::EncodeWAV(2, 44100, samples);
}

// `count` sounds of `seconds` of 16-bit stereo at 44100 Hz each, loaded and prepared; with
// `grouped`, that many more sounds of `groupSeconds` each in group 1, whose data is `groupFile`
// (audiogroup1.dat).
class AudioGame {
public:
    AudioGame(int count, double seconds, int grouped = 0, formwriter::Image* groupFile = nullptr, double groupSeconds = 0) {
        formwriter::Form f;
        f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
        const formwriter::Image wav = StereoWav(seconds);
        for (int i = 0; i < count; ++i) {
            const int a = f.addAudio({.bytes = wav});
            f.addSound({.name = "snd_" + std::to_string(i), .file = "snd.wav", .audio = a});
        }
        if (grouped > 0) {
            f.addAudioGroup("audiogroup_default");
            f.addAudioGroup("big");
            std::vector<formwriter::AudioData> entries(static_cast<size_t>(grouped), {.bytes = StereoWav(groupSeconds)});
            for (int i = 0; i < grouped; ++i)
                f.addSound({.name = "grp_" + std::to_string(i), .file = "grp.wav", .group = 1, .audio = i});
            *groupFile = formwriter::EncodeAudioGroupFile(entries);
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

// The whole tick: 32 emitters with 3 voices each, 30 plain voices and 2 play queues with 2
// buffers queued (128 voices in all), every voice fading.
void BM_AudioTick128Voices32Emitters2Queues(benchmark::State& state) {
    auto game = std::make_unique<AudioGame>(2, 0.5);
    for (int i = 0; i < 32; ++i) {
        const int32_t e = Audio_CreateEmitter();
        Audio_EmitterSetPosition(e, i * 10.0, 0, 0);
        for (int v = 0; v < 3; ++v) Audio_PlaySound(e, 0, 1, 10);
    }
    const int32_t pcm = Buffer_Create(22050, 0, 1);
    for (int q = 0; q < 2; ++q) {
        const int32_t queue = Audio_CreatePlayQueue(4, 22050, 0);
        for (int b = 0; b < 2; ++b) Audio_QueueSound(queue, pcm, 0, 0);
        Audio_PlaySimpleSound(queue, 10, 0);
    }
    while (Audio_GetVoiceCount() < Audio_GetSourceCount()) Audio_PlaySimpleSound(1, 10, 1);
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) Audio_VoiceSetGain(Audio_GetVoice(i), 0.5, 1 << 30);
    for (auto _ : state) Audio_Tick();
    state.counters["voices"] = Audio_GetVoiceCount();
    game.reset();
    Buffer_FreeAll();
}
BENCHMARK(BM_AudioTick128Voices32Emitters2Queues)->Unit(benchmark::kMicrosecond);

// A game folder in /tmp holding a 50 MB audiogroup1.dat (150 sounds), current while it lives.
class BigGroup {
public:
    BigGroup() {
        char pattern[] = "/tmp/bench_group_XXXXXX";
        if (!mkdtemp(pattern)) return;
        root_ = pattern;
        old_ = std::filesystem::current_path().string();
        if (chdir(root_.c_str()) != 0) return;
        Main_SetGameFileName(root_ + "/data.win");
        Main_ClearGameFileDirectory();
        formwriter::Image file;
        game_ = std::make_unique<AudioGame>(1, 0.1, 150, &file, 50.0 * 1024 * 1024 / 150 / 176400);
        std::ofstream(root_ + "/audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        bytes_ = static_cast<int64_t>(file.size());
    }
    ~BigGroup() {
        game_.reset();
        Main_SetGameFileName("");
        Main_ClearGameFileDirectory();
        if (!old_.empty() && chdir(old_.c_str()) != 0) return;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    int64_t bytes() const { return bytes_; }
    // Waits for the loader, then ticks until the group is loaded; unloads it again.
    static void FinishAndUnload() {
        while (g_AudioGroups.Get(1)->m_pLoader->IsRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (!g_AudioGroups.IsLoaded(1)) Audio_Tick();
        g_AudioGroups.UnloadGroup(1);
        while (g_AudioGroups.Get(1)->m_state != AUDIO_GROUP_UNLOADED) Audio_Tick();
        Async_ClearRequests();
    }

private:
    std::string root_, old_;
    std::unique_ptr<AudioGame> game_;
    int64_t bytes_ = 0;
};

// The main thread's part of starting a 50 MB group load: audio_group_load itself.
void BM_GroupLoadCall50MB(benchmark::State& state) {
    BigGroup group;
    if (group.bytes() < 50 * 1000 * 1000) return state.SkipWithError("no group file");
    for (auto _ : state) {
        if (!g_AudioGroups.LoadGroup(1)) return state.SkipWithError("the group did not load");
        state.PauseTiming();
        BigGroup::FinishAndUnload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * group.bytes());
}
BENCHMARK(BM_GroupLoadCall50MB)->Unit(benchmark::kMillisecond);

// One frame's audio tick with 32 voices playing, while the loader thread prepares the 50 MB group
// (Arg 1) and without a load (Arg 0): the difference is what the load adds to a frame.
void BM_TickWhileGroup50MBLoads(benchmark::State& state) {
    BigGroup group;
    if (group.bytes() < 50 * 1000 * 1000) return state.SkipWithError("no group file");
    for (int i = 0; i < 32; ++i) Audio_PlaySimpleSound(0, 10, 1);
    const bool loading = state.range(0) != 0;
    if (loading) g_AudioGroups.LoadGroup(1);
    for (auto _ : state) {
        Audio_Tick();
        if (loading && g_AudioGroups.IsLoaded(1)) {
            state.PauseTiming();
            BigGroup::FinishAndUnload();
            g_AudioGroups.LoadGroup(1);
            state.ResumeTiming();
        }
    }
    if (loading) BigGroup::FinishAndUnload();
}
BENCHMARK(BM_TickWhileGroup50MBLoads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// The frame's sound update of a game of the older sound interface with nothing playing: its
// back end's fades and the media files' refills, and the engine's tick, which has nothing to do.
void BM_SoundTickOlderInterfaceIdle(benchmark::State& state) {
    formwriter::Form f;
    f.setOptions({.flags = 0});
    const formwriter::Image wav = StereoWav(0.1);
    for (int i = 0; i < 8; ++i) {
        const int a = f.addAudio({.bytes = wav});
        f.addSound({.name = "snd_" + std::to_string(i), .flags = 0, .type = ".wav", .file = "snd.wav", .group = 1, .audio = a});
    }
    formwriter::Image image = f.build();
    Code_Function_Free();
    Variable_InitBuiltIns();
    AudioDevice_SetMode(AudioDeviceMode::Loopback);
    Form_GetHeaderInformation(image.data(), image.size());
    Form_ProcessChunks(image.data(), image.size());
    Sound_Prepare();
    for (auto _ : state) SoundTick();
    Sound_Shutdown();
    Form_Free();
    Code_Function_Free();
}
BENCHMARK(BM_SoundTickOlderInterfaceIdle)->Unit(benchmark::kMicrosecond);

#ifdef OGG_FIXTURE_DIR
// A compressed sound over the three seconds of stereo the build encodes, and channels open on it.
class OggStreams {
public:
    explicit OggStreams(int count) : game_(1, 0.1) {
        std::ifstream in(std::string(OGG_FIXTURE_DIR) + "/stereo_3s.ogg", std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        sound_.m_compressed = true;
        sound_.m_pOggData = data_.data();
        sound_.m_oggLength = static_cast<uint32_t>(data_.size());
        channels_ = std::make_unique<SOggChannel[]>(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            channels_[i].Init(-1);
            channels_[i].m_pSound = &sound_;
            ok_ = channels_[i].Open(&sink_) && ok_;
        }
    }
    bool ok() const { return ok_; }
    SOggChannel& operator[](int i) { return channels_[i]; }
    COggThread* sink() { return &sink_; }

private:
    AudioGame game_;  // the loopback device that the blocks are handed to
    std::vector<uint8_t> data_;
    CAudioSound sound_;
    COggThread sink_;
    std::unique_ptr<SOggChannel[]> channels_;
    bool ok_ = true;
};

// The heaviest tick a streaming thread has: every one of its 32 channels refills a block.
void BM_StreamTick32Channels(benchmark::State& state) {
    OggStreams streams(32);
    if (!streams.ok()) return state.SkipWithError("no Ogg stream");
    for (auto _ : state)
        for (int c = 0; c < 32; ++c) benchmark::DoNotOptimize(streams[c].FillBuffer(streams.sink(), streams[c].m_buffers[0], true));
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_StreamTick32Channels)->Unit(benchmark::kMillisecond);

// One channel's block fills; "realtime" is seconds of 44.1 kHz stereo decoded per second.
void BM_FillBuffer(benchmark::State& state) {
    OggStreams streams(1);
    if (!streams.ok()) return state.SkipWithError("no Ogg stream");
    int64_t bytes = 0;
    for (auto _ : state) bytes += streams[0].FillBuffer(streams.sink(), streams[0].m_buffers[0], true);
    state.SetBytesProcessed(bytes);
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(bytes) / 176400.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillBuffer)->Unit(benchmark::kMicrosecond);

// The same blocks read with the decoder alone, looping at the end as the fill does.
void BM_BareDecoderRead(benchmark::State& state) {
    OggStreams streams(1);
    if (!streams.ok()) return state.SkipWithError("no Ogg stream");
    std::vector<char> block(OGG_BLOCK_BYTES);
    OggVorbis_File* vf = &streams[0].m_decoder;
    int64_t bytes = 0;
    for (auto _ : state) {
        int filled = 0;
        while (filled < OGG_BLOCK_BYTES) {
            int section = 0;
            const long r = ov_read(vf, block.data() + filled, OGG_BLOCK_BYTES - filled, &section);
            if (r > 0) filled += static_cast<int>(r);
            else if (r < 0 || ov_raw_seek(vf, 0) != 0) break;
        }
        bytes += filled;
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(bytes);
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(bytes) / 176400.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareDecoderRead)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
