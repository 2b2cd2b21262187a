// The base64 codec (alphabet of RFC 4648, "=" padding).
#pragma once

#include <cstddef>

// Bytes Base64_Encode needs for `count` input bytes, the terminator included.
size_t Base64_EncodedSize(size_t count);
// Writes the text of `count` bytes and a terminating zero into `out`, which holds
// at least Base64_EncodedSize(count) bytes. Returns the text length.
size_t Base64_Encode(const void* bytes, size_t count, char* out);
// Decodes until the end of the text, the first "=", or the first character
// outside the alphabet (white space stops it). Bytes are stored while fewer than
// capacity - 1 have been stored; with `terminate` a zero byte follows them when
// there is still room below capacity - 1. Returns the number of bytes stored.
size_t Base64_Decode(const char* text, size_t capacity, void* out, bool terminate);
