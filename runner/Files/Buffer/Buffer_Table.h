// The buffer table: the indices game code and the other subsystems use for byte
// buffers. Slots are reused lowest first; the table starts empty, grows to 32
// slots, then doubles.
#pragma once

#include <cstdint>

class IBuffer;

IBuffer* Buffer_Get(int32_t index);
// The lowest empty slot (the table grows when none is left); it stays empty
// until Buffer_Store fills it.
int32_t Buffer_AllocIndex();
void Buffer_Store(int32_t index, IBuffer* buffer);
// Kinds 0, 1, 2 and 4 make a Buffer_Standard, 3 a Buffer_Fast. Another kind is a
// fatal error; the still empty slot's index is returned then.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer over given memory, freed with the buffer only when `owns`.
int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns);
// Deletes the buffer and empties its slot; anything else is left alone.
void Buffer_Free(int32_t index);
int32_t Buffer_SlotCount();
// Deletes every buffer and empties the table (tests and shut-down).
void Buffer_FreeAll();

void InitBufferFunctions();
