// Damaged Ogg data through the real play path: truncated, mutated and empty streams are played on
// the streaming threads, decoded whole and probed; every channel goes idle and nothing crashes.
#include "OggFixture.h"

#include <random>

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
                for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n; ++k) m[rng() % m.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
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

}  // namespace

TEST_F(OggTest, DamagedStreamsPlayDecodeAndProbeWithoutHarm) {
    Log log;
    const std::vector<formwriter::Image> mutants = Mutants(ReadFixture("mono_1s.ogg"), 320);
    constexpr int32_t kBatch = 32;
    for (size_t first = 0; first < mutants.size(); first += kBatch) {
        std::vector<std::unique_ptr<CAudioSound>> sounds;
        for (size_t i = first; i < std::min(mutants.size(), first + kBatch); ++i) {
            auto s = std::make_unique<CAudioSound>();
            s->m_compressed = true;
            s->m_pOggData = mutants[i].data();
            s->m_oggLength = static_cast<uint32_t>(mutants[i].size());
            s->m_pFileName = strdup("mutant.ogg");
            const uint32_t buffer = DecompressOgg(s.get());
            if (buffer) alDeleteBuffers(1, &buffer);
            g_OggAudio.ReadStreamInfo(s.get());
            const auto channel = static_cast<int32_t>(i - first);
            ASSERT_NE(g_OggAudio.PlaySound(channel, s.get(), i % 2 == 0, i % 5 == 0 ? 0.3f : 0.0f, -1), -1);
            sounds.push_back(std::move(s));
        }
        Play(0.1);
        AudioDevice_Render(std::vector<float>(2 * 44100 * 2).data(), 44100 * 2);
        for (int32_t c = 0; c < static_cast<int32_t>(sounds.size()); ++c) g_OggAudio.StopSound(c);
        for (int32_t c = 0; c < static_cast<int32_t>(sounds.size()); ++c)
            ASSERT_TRUE(WaitFor([&] { return !Busy(c); })) << "channel " << c << " of batch " << first;
        SoundTick();
    }
    EXPECT_NE(log.Text().find("ov_open_callbacks error"), std::string::npos);
}
