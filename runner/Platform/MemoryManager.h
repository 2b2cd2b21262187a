// MemoryManager: the allocator every module of the runner and the game code uses.
//
// Each block is preceded by a 16-byte MemoryBlockHeader so the manager can tell
// its own blocks apart, report their size and keep a running total of the bytes
// in use. Running out of memory never reaches a caller: the process shows
// "Out of Memory!" and exits with code -1.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlockHeader {
    uint64_t size;   // the size the caller asked for
    uint32_t guard1; // 0xDEADC0DE, or the text length of a text block
    uint32_t guard2; // 0xBAADB00B, or MEMORY_GUARD_TEXT for a text block
};
static_assert(sizeof(MemoryBlockHeader) == 16, "the block header is 16 bytes");

constexpr uint32_t MEMORY_GUARD1 = 0xDEADC0DEu;
constexpr uint32_t MEMORY_GUARD2 = 0xBAADB00Bu;
// A block holding zero-terminated text may record the text's length in its
// header (in place of the first guard word), so that copies and appends need
// not measure it. Whoever changes the text of such a block records the new
// length (or calls MemoryManager_SetTextLength with MEMORY_NO_TEXT_LENGTH).
constexpr uint32_t MEMORY_GUARD_TEXT = 0x7E47B00Bu;
constexpr size_t MEMORY_NO_TEXT_LENGTH = SIZE_MAX;

// size 0 gives null; never returns null otherwise. `clear` zero-fills the block.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
// Blocks never shrink: a block already large enough comes back unchanged.
// Grown blocks are zero-filled past the old contents. Size 0 frees.
void* MemoryManager_ReAlloc(void* p, size_t size, const char* file, int line, bool unused = false);
// ReAlloc whose grown part past the old contents is left uninitialised, for
// callers that fill or zero what they use themselves.
void* MemoryManager_ReAllocUncleared(void* p, size_t size, const char* file, int line);
// ReAlloc of *pp, stored back.
void* MemoryManager_SetLength(void** pp, size_t size, const char* file, int line);
size_t MemoryManager_GetSize(const void* p);
// Records the length of the text in block p (one of ours, length below its
// size and below 2^32 - 1; otherwise the block records none). Blocks not made
// here are left alone.
void MemoryManager_SetTextLength(void* p, size_t length);
// The length block p records (its text then ends there), else false.
bool MemoryManager_GetTextLength(const void* p, size_t* length);
bool MemoryManager_IsAllocated(const void* p);
// Bytes handed out and not yet returned.
int64_t MemoryManager_GetTotal();
void MemoryManager_DumpTotal();
void MemoryManager_CountFrame();
uint64_t MemoryManager_FrameCount();
[[noreturn]] void MemoryManager_OutOfMemory();

// Entry points for compiled game code.
void* Code_Alloc(size_t size);
void Code_Free(void* p);

// Typed helper: grows `p` to hold `count` elements of T (zero-filled tail).
template <typename T>
inline T* MemoryManager_SetLengthT(T*& p, size_t count, const char* file, int line) {
    p = static_cast<T*>(MemoryManager_ReAlloc(p, count * sizeof(T), file, line));
    return p;
}

#define MEMMGR_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
