// Writes an Ogg Vorbis test sound: a sine tone of the given channels, rate and length, at a quarter
// of full scale. Usage: oggtone OUT.ogg CHANNELS RATE SECONDS [HZ]. An OUT name ending in .pcm
// gets the same tone as raw 16-bit little-endian interleaved samples (for other encoders).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vorbis/vorbisenc.h>

namespace {

// The page's header and body are separate buffers that point into the stream's own storage, so
// both are written at once, header first, before the next libogg call can reuse them.
void WritePage(FILE* f, const ogg_page& page) {
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: oggtone OUT.ogg CHANNELS RATE SECONDS [HZ]\n");
        return 2;
    }
    // Text that is not a number converts to 0, which the range test below rejects for the
    // channels, rate and length.
    const int channels = std::atoi(argv[2]);
    const long rate = std::atol(argv[3]);
    const double seconds = std::atof(argv[4]);
    const double hz = argc > 5 ? std::atof(argv[5]) : 440.0;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || channels < 1 || rate < 1 || seconds <= 0) return 1;
    const size_t nameLength = std::strlen(argv[1]);
    // The length test keeps the pointer inside the name; a name that is just ".pcm" takes the Ogg
    // path.
    if (nameLength > 4 && std::strcmp(argv[1] + nameLength - 4, ".pcm") == 0) {
        const long frames = std::lround(seconds * static_cast<double>(rate));
        for (long i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(rate);
            // The peak is 0.25 * 32767 = 8191.75, rounded to 8192, so it fits 16 bits.
            const int v = static_cast<int>(std::lround(0.25 * 32767 * std::sin(2 * M_PI * hz * t)));
            // Splitting by shifts gives the low byte first on any host: -2 becomes fe ff.
            const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>((v >> 8) & 0xff)};
            for (int c = 0; c < channels; ++c) std::fwrite(bytes, 1, 2, f);
        }
        std::fclose(f);
        return 0;
    }

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) return 1;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);  // a fixed serial: the same bytes at every build
    ogg_packet header, comments, codes;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codes);
    // Flushing forces out pages that are not yet full, so that the audio starts on a fresh page,
    // as Vorbis requires after its three headers.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) WritePage(f, page);

    const long frames = std::lround(seconds * static_cast<double>(rate));
    long done = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next pass finds 0 left and ends the input.
        const long n = std::min(1024L, frames - done);
        if (n <= 0) {
            // A count of 0 marks the end of input: the encoder then flags its last packet, whose
            // page sets eos and ends the loop.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                // Time counts from the start of the tone, not of the block, so the sine runs on
                // without a jump between blocks.
                const double t = static_cast<double>(done + i) / static_cast<double>(rate);
                const float v = static_cast<float>(0.25 * std::sin(2 * M_PI * hz * t));
                for (int c = 0; c < channels; ++c) buffer[c][i] = v;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // One write may complete no block or several, so everything ready is drained before more
        // samples go in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                // Unlike the flush above, this gives a page only once enough data has gathered or
                // the stream ends.
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    WritePage(f, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // The info goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    std::fclose(f);
    return 0;
}
