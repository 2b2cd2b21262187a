// The Ogg Vorbis encoder of music loops (libvorbisenc), for programs that install it with
// Assets_SetOggEncoder: mkform does; test programs, which link the runner's decoder, do not.
#pragma once

#include <cstdint>
#include <vector>

namespace formwriter {

// An Ogg Vorbis file of a looping two-tone phrase; empty when the encoder fails.
std::vector<uint8_t> Assets_EncodeToneOgg(double frequency, double seconds, int32_t rate);

}  // namespace formwriter
