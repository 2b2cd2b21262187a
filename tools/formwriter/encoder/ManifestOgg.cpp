// The music loops of a manifest's streamed tracks, encoded with libvorbisenc. Kept apart from the
// writer's library and linked only into mkform: the runner decodes with the integer decoder, whose
// symbols carry the same names as libvorbis's, so no program may hold both.
#include "encoder/ManifestOgg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace formwriter {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The phrase of a music loop: the tone, then a fifth above it, each half of the loop; every
// note's start and end fade over 10 ms so that the loop point does not click.
float LoopSample(double frequency, double seconds, int32_t rate, int64_t i) {
    double t = static_cast<double>(i) / rate, half = seconds / 2;
    double f = t < half ? frequency : frequency * 1.5, local = t < half ? t : t - half;
    double fade = std::min({1.0, local / 0.01, (half - local) / 0.01});
    return static_cast<float>(0.3 * fade * std::sin(2 * kPi * f * local));
}

}  // namespace

std::vector<uint8_t> Assets_EncodeToneOgg(double frequency, double seconds, int32_t rate) {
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

}  // namespace formwriter
