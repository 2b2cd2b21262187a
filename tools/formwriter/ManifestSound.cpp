// Sounds of a manifest: a file's bytes, or a tone whose pitch comes from the sound's name (WAV for
// effects, an Ogg Vorbis loop for streamed music, made by the encoder the program installs).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ManifestAssets.h"
#include "ManifestFile.h"

namespace formwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pitch from the name: 220 Hz to 880 Hz in semitone steps, so that two sounds differ audibly.
double NameFrequency(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return 220.0 * std::pow(2.0, static_cast<double>(h % 25) / 12.0);
}

}  // namespace

std::vector<uint8_t> Assets_ToneWAV(double frequency, double seconds, int32_t rate) {
    const size_t count = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double envelope = std::min(1.0, t / 0.005) * (1.0 - t / seconds);  // quick attack, linear decay
        samples[i] = static_cast<int16_t>(std::lround(12000 * envelope * std::sin(2 * kPi * frequency * t)));
    }
    return EncodeWAV(1, rate, samples);
}

namespace {
OggEncoder g_OggEncoder = nullptr;
}  // namespace

void Assets_SetOggEncoder(OggEncoder encoder) { g_OggEncoder = encoder; }

std::vector<uint8_t> Assets_ToneOgg(double frequency, double seconds, int32_t rate) {
    return g_OggEncoder ? g_OggEncoder(frequency, seconds, rate) : std::vector<uint8_t>{};
}

std::string Assets_PrepareSounds(std::vector<std::optional<SoundSpec>>& sounds) {
    // Each sound on its own; the music loops are encoded on a few threads at once.
    std::vector<std::string> errors(sounds.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i; (i = next++) < sounds.size();) {
            if (!sounds[i]) continue;
            SoundSpec& s = *sounds[i];
            if (!s.file.empty()) {
                std::string bytes;
                if (std::string e = ManifestFile_Read(s.file, bytes); !e.empty())
                    errors[i] = "sound \"" + s.name + "\": " + e;
                else s.audio.assign(bytes.begin(), bytes.end());
                continue;
            }
            double f = NameFrequency(s.name);
            s.audio = s.streamed ? Assets_ToneOgg(f, 3.0, 22050) : Assets_ToneWAV(f, 0.15, 22050);
            if (s.audio.empty())
                errors[i] = "sound \"" + s.name + "\": " +
                            (s.streamed && !g_OggEncoder ? "this program has no Ogg Vorbis encoder"
                                                         : "the Ogg Vorbis encoder failed");
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (const std::string& e : errors)
        if (!e.empty()) return e;
    return "";
}

}  // namespace formwriter
