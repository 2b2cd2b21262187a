// Damaged Ogg data through the real play path: truncated, mutated and empty streams, and streams
// with one damaged byte in their setup header, are played on the streaming threads and in a sync
// group, decoded whole and probed; every channel goes idle, nothing crashes, and what the header
// check refuses is logged.
#include <atomic>
#include <functional>
#include <random>

#include "AudioEvents.h"
#include "OggFixture.h"

using namespace oggtest;

namespace {

std::vector<formwriter::Image> Mutants(const formwriter::Image& good, int count) {
    std::mt19937 rng(45);
    std::vector<formwriter::Image> out;
    out.push_back({});
    for (int i = 1; i < count; ++i) {
        formwriter::Image m = good;
        switch (i % 3) {
            case 0: m.resize(rng() % good.size()); break;  // truncated
            case 1:
                for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n; ++k)
                    m[rng() % m.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                break;
            default:
                m.resize(rng() % good.size());
                if (!m.empty()) m[rng() % m.size()] = static_cast<uint8_t>(rng());
                break;
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Each datum as a compressed sound, 32 channels at a time: decoded whole, probed, and played from
// start(i) seconds (looping for even i) for `seconds`; every channel goes idle once stopped.
void PlayEach(const std::vector<formwriter::Image>& data, const std::function<std::string(size_t)>& name,
              const std::function<float(size_t)>& start, double seconds) {
    constexpr size_t kBatch = 32;
    for (size_t first = 0; first < data.size(); first += kBatch) {
        std::vector<std::unique_ptr<CAudioSound>> sounds;
        for (size_t i = first; i < std::min(data.size(), first + kBatch); ++i) {
            auto s = std::make_unique<CAudioSound>();
            s->m_compressed = true;
            s->m_pOggData = data[i].data();
            s->m_oggLength = static_cast<uint32_t>(data[i].size());
            s->m_pFileName = strdup(name(i).c_str());
            if (const uint32_t buffer = DecompressOgg(s.get())) alDeleteBuffers(1, &buffer);
            g_OggAudio.ReadStreamInfo(s.get());
            ASSERT_NE(g_OggAudio.PlaySound(static_cast<int32_t>(i - first), s.get(), i % 2 == 0, start(i), -1), -1);
            sounds.push_back(std::move(s));
        }
        Play(0.1);
        const auto frames = static_cast<int32_t>(seconds * 44100);
        if (frames > 0) AudioDevice_Render(std::vector<float>(2 * static_cast<size_t>(frames)).data(), frames);
        for (int32_t c = 0; c < static_cast<int32_t>(sounds.size()); ++c) g_OggAudio.StopSound(c);
        for (int32_t c = 0; c < static_cast<int32_t>(sounds.size()); ++c)
            ASSERT_TRUE(WaitFor([&] { return !Busy(c); })) << "channel " << c << " of batch " << first;
        SoundTick();
    }
}

}  // namespace

TEST_F(OggTest, DamagedStreamsPlayDecodeAndProbeWithoutHarm) {
    Log log;
    const std::vector<formwriter::Image> mutants = Mutants(ReadFixture("mono_1s.ogg"), 320);
    ASSERT_NO_FATAL_FAILURE(PlayEach(
        mutants, [](size_t) { return "mutant.ogg"; }, [](size_t i) { return i % 5 == 0 ? 0.3f : 0.0f; }, 2.0));
    EXPECT_NE(log.Text().find("ov_open_callbacks error"), std::string::npos);
}

namespace {

// Bytes of mono_1s.ogg's setup header (offset, byte there, the damage) whose codeword lengths
// leave a codebook's tree unfinished: the decoder opens the stream, fails to build its tables
// at the first block, and divides by zero when a seek comes first.
struct Damage {
    size_t offset;
    uint8_t was, now;
};
constexpr Damage kDividesByZero[] = {{726, 0x80, 0x84}, {963, 0x10, 0x14}, {1583, 0xc8, 0xc9}, {2106, 0x52, 0x53}};

std::string Named(size_t i) { return "setup" + std::to_string(i) + ".ogg"; }

}  // namespace

TEST_F(OggTest, DamagedSetupHeadersFailTheirStreamWithALogLine) {
    Log log;
    const formwriter::Image good = ReadFixture("mono_1s.ogg");
    const SetupSpan span = FindSetup(good);
    std::vector<formwriter::Image> mutants;
    for (const Damage& d : kDividesByZero) {
        ASSERT_EQ(good[span.begin + d.offset], d.was) << "the test sound changed: find the damaging bytes again";
        mutants.push_back(WithSetupByte(good, span, d.offset, d.now));
    }
    std::mt19937 rng(60);
    while (mutants.size() < 256) {
        const size_t offset = rng() % (span.end - span.begin);
        mutants.push_back(
            WithSetupByte(good, span, offset, good[span.begin + offset] ^ static_cast<uint8_t>(1 + rng() % 255)));
    }

    // Compressed sounds, played from 0.3 s: the seek comes before the first read.
    ASSERT_NO_FATAL_FAILURE(PlayEach(
        mutants, Named, [](size_t) { return 0.3f; }, 0));

    // The first ones again as files beside the game, and as a sync group's track that is silent
    // at the start and then rises (the group seeks it to its clock before decoding).
    audiotest::GameFolder folder;
    std::vector<std::unique_ptr<CAudioSound>> files;
    for (size_t i = 0; i < std::size(kDividesByZero); ++i) {
        folder.Put(Named(i), mutants[i]);
        auto s = std::make_unique<CAudioSound>();
        s->m_streamed = true;
        s->m_pFileName = strdup(Named(i).c_str());
        s->m_pStreamPath = strdup((folder.Root() + "/" + Named(i)).c_str());
        ASSERT_NE(g_OggAudio.PlaySound(static_cast<int32_t>(i), s.get(), false, 0.3f, -1), -1);
        files.push_back(std::move(s));
    }
    CAudioSound layer;
    layer.m_compressed = true;
    layer.m_pOggData = mutants[0].data();
    layer.m_oggLength = static_cast<uint32_t>(mutants[0].size());
    layer.m_pFileName = strdup("layer.ogg");
    layer.m_gain = 0.005f;
    const int32_t g = g_OggAudio.CreateSyncGroup(true);
    ASSERT_EQ(g_OggAudio.PlaySound(-1, &layer, false, 0, g), 0);
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_PLAYING; }));
    std::atomic_ref<float>(layer.m_gain).store(1.0f);
    Play(0.3);
    for (int32_t c = 0; c < static_cast<int32_t>(files.size()); ++c) ASSERT_TRUE(WaitFor([&] { return !Busy(c); }));
    SoundTick();
    g_OggAudio.DestroySyncGroup(g);

    char why[OGG_CHECK_REASON];
    size_t refused = 0;
    for (size_t i = 0; i < mutants.size(); ++i) {
        if (Ogg_CheckMemory(mutants[i].data(), mutants[i].size(), why)) continue;
        ++refused;
        EXPECT_NE(log.Text().find("Ogg data of " + Named(i) + " is damaged: "), std::string::npos) << Named(i);
    }
    for (size_t i = 0; i < std::size(kDividesByZero); ++i) {
        EXPECT_NE(log.Text().find("Ogg file " + folder.Root() + "/" + Named(i) +
                                  " is damaged: the codeword lengths of codebook "),
                  std::string::npos)
            << Named(i);
    }
    EXPECT_NE(
        log.Text().find("Ogg data of layer.ogg is damaged: the codeword lengths of codebook 15 make no whole tree"),
        std::string::npos);
    EXPECT_GE(refused, std::size(kDividesByZero));
}
