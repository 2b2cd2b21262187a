// Sounds of a manifest: a file's bytes, or a tone whose pitch comes from the sound's name (WAV for
// effects, an Ogg Vorbis loop encoded here for streamed music).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "ManifestAssets.h"

namespace formwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A pitch from the name: 220 Hz to 880 Hz in semitone steps, so that two sounds differ audibly.
double NameFrequency(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return 220.0 * std::pow(2.0, static_cast<double>(h % 25) / 12.0);
}

// The phrase of a music loop: the tone, then a fifth above it, each half of the loop; every
// note's start and end fade over 10 ms so that the loop point does not click.
float LoopSample(double frequency, double seconds, int32_t rate, int64_t i) {
    double t = static_cast<double>(i) / rate, half = seconds / 2;
    double f = t < half ? frequency : frequency * 1.5, local = t < half ? t : t - half;
    double fade = std::min({1.0, local / 0.01, (half - local) / 0.01});
    return static_cast<float>(0.3 * fade * std::sin(2 * kPi * f * local));
}

}  // namespace

std::vector<uint8_t> Assets_ToneWAV(double frequency, double seconds, int32_t rate) {
    const uint32_t samples = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> out;
    out.reserve(44 + 2 * samples);
    PutTag(out, "RIFF");
    PutU32(out, 36 + 2 * samples);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, static_cast<uint32_t>(rate));
    PutU32(out, static_cast<uint32_t>(rate) * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, 2 * samples);
    for (uint32_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / rate;
        double envelope = std::min(1.0, t / 0.005) * (1.0 - t / seconds);  // quick attack, linear decay
        auto v = static_cast<int16_t>(std::lround(12000 * envelope * std::sin(2 * kPi * frequency * t)));
        PutU16(out, static_cast<uint16_t>(v));
    }
    return out;
}

std::vector<uint8_t> Assets_ToneOgg(double frequency, double seconds, int32_t rate) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, rate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    const int64_t total = static_cast<int64_t>(seconds * rate);
    const int kChunk = 4096;
    bool ended = false;
    for (int64_t at = 0; !ended;) {
        int64_t n = std::min<int64_t>(kChunk, total - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, kChunk);
            for (int64_t i = 0; i < n; ++i) buffer[0][i] = LoopSample(frequency, seconds, rate, at + i);
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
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
                std::ifstream in(s.file, std::ios::binary);
                if (!in) errors[i] = "sound \"" + s.name + "\": cannot read " + s.file;
                else s.audio.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                continue;
            }
            double f = NameFrequency(s.name);
            s.audio = s.streamed ? Assets_ToneOgg(f, 3.0, 22050) : Assets_ToneWAV(f, 0.15, 22050);
            if (s.audio.empty()) errors[i] = "sound \"" + s.name + "\": the Ogg Vorbis encoder failed";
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
