// Secure map files: a map's JSON text in base64 behind an 80-character header
// made from the machine identifier, so that a file loads only on the machine
// that wrote it. The files live in the save area and are written whole.
#pragma once

#include <cstdint>

constexpr int DS_SECURE_HEADER_SIZE = 80;

// A new memory-manager text of the 80 lowercase hex digits of this machine's header.
char* DS_MakeSecureHeader();
// True when the 80 bytes equal a freshly made header.
bool DS_CheckSecureHeader(const char* bytes);
// Writes the map (an id naming no map writes "{ }") to the save-area file;
// true when the file was written.
bool DS_MapSecureSave(int32_t mapId, const char* fileName);
// A new map from the file, or -1 (missing, short, another machine's or a
// damaged file).
int32_t DS_MapSecureLoad(const char* fileName);
