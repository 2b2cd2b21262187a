// The check of an Ogg Vorbis stream's headers before the decoder is given them. The decoder
// trusts values of the setup header that it later divides by or loops on (a codebook of no
// dimensions, a residue whose classes cannot be spelled by its class book, floor positions
// that repeat), so one damaged byte of a music file would end the process from a streaming
// thread. A stream whose every link passes here decodes, or fails with the decoder's error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads up to `n` bytes at `offset` into `dst`; the number read (0 at the end).
using OggReadAt = size_t (*)(void* user, uint64_t offset, uint8_t* dst, size_t n);

constexpr size_t OGG_CHECK_REASON = 128;

// Walks every page of the data as the decoder's framing does (pages found by their capture
// pattern and checksum) and checks the identification and setup headers of each Vorbis stream
// that begins in it. True when nothing was found that the decoder could not use safely; false
// with the reason in `why` (at most OGG_CHECK_REASON characters with its terminator).
bool Ogg_CheckHeaders(OggReadAt read, void* user, char* why);
bool Ogg_CheckMemory(const uint8_t* data, size_t size, char* why);
// The file from its start; its position is left at the start.
bool Ogg_CheckFile(std::FILE* file, char* why);

// The checksum of a whole page of `length` bytes, its own checksum field counted as zeros.
uint32_t Ogg_PageChecksum(const uint8_t* page, size_t length);

// The checks of one stream's identification and setup header packets.
bool Ogg_CheckVorbisHeaders(const uint8_t* ident, size_t identSize, const uint8_t* setup, size_t setupSize, char* why);
