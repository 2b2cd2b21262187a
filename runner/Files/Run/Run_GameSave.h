// Saving and loading the whole game: run values, globals, every live room with
// its tiles and instances, and the virtual keys, as one little-endian stream.
// A load is queued and carried out at the start of the next game step.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t GAMESAVE_VERSION = 851;

// game_save: the stream written as the whole save-area file (a temporary file
// renamed over the old one). False when the file could not be written.
bool GameSave_SaveFile(const char* fileName);
// game_save_buffer: the stream written at the buffer's position; false when the
// index names no buffer.
bool GameSave_SaveBuffer(int32_t bufferIndex);
// Writes the stream at the buffer's position: GameSave_WriteHeader, the globals,
// GameSave_WriteRooms and the virtual keys, in that order. A load reads the
// same parts (GameSave_ReadHeader, the globals, GameSave_ReadRooms, the keys)
// into staging copies before it changes anything.
void GameSave_Write(IBuffer* buffer);
// The run values: version, game id, room, new-room code, transition, score and
// the other values of the caption and the cursor, the step counter and the
// drawing flag.
void GameSave_WriteHeader(IBuffer* buffer);
// The live-room table's slot count, the last instance and tile ids, then each
// slot's flag and its room.
void GameSave_WriteRooms(IBuffer* buffer);
// game_load: reads the file (save area, then the game folder) and queues it.
bool GameSave_LoadFile(const char* fileName);
// game_load_buffer: queues the game's buffer (never freed by the load).
bool GameSave_RequestLoad(int32_t bufferIndex);
// Queues a buffer of the runner's own (not in the buffer table); with `owned`
// the load frees it, else the caller keeps it alive until the load. False (and
// an owned buffer freed) when a load is already queued.
bool GameSave_QueueBuffer(IBuffer* buffer, bool owned);
// At the start of every game step: carries out a queued load. The stream is
// read whole before anything changes, so a file that is truncated, corrupt or
// of another version changes nothing. True when a load was carried out.
bool GameSave_RunDeferredLoad();
// Drops a queued load (the end of a game).
void GameSave_ClearQueue();
