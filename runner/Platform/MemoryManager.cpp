// The runner's allocator: C-heap blocks behind a 16-byte header.
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/Host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Like the rest of the runner's bookkeeping this counter is not locked: updates
// from several threads may race and lose a count, but never tear or trap.
std::atomic<int64_t> g_BytesInUse{0};

void AddBytes(int64_t delta) {
    g_BytesInUse.store(g_BytesInUse.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
std::atomic<uint64_t> g_FrameCount{0};

MemoryBlockHeader* HeaderOf(const void* p) {
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(MemoryBlockHeader));
}

// Reading the guard words is only safe where the 16 bytes before p are readable;
// our own blocks always have them.
bool HasGuards(const void* p) {
#if defined(__SANITIZE_ADDRESS__)
    if (__asan_region_is_poisoned(const_cast<char*>(static_cast<const char*>(p)) - sizeof(MemoryBlockHeader),
                                  sizeof(MemoryBlockHeader)))
        return false;
#endif
    const MemoryBlockHeader* h = HeaderOf(p);
    return (h->guard1 == MEMORY_GUARD1 && h->guard2 == MEMORY_GUARD2) || h->guard2 == MEMORY_GUARD_TEXT;
}

void NewHandler() { MemoryManager_OutOfMemory(); }

// Any failed operator new ends the process the same way as a failed block.
struct MemoryManagerInit {
    MemoryManagerInit() { std::set_new_handler(NewHandler); }
} g_MemoryManagerInit;

}  // namespace

[[noreturn]] void MemoryManager_OutOfMemory() {
    Host_MessageBox("Out of Memory!", "Fatal Memory Error");
    std::_Exit(-1);
}

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
    if (size == 0) return nullptr;
    if (size > SIZE_MAX - sizeof(MemoryBlockHeader)) MemoryManager_OutOfMemory();
    void* raw = clear ? std::calloc(1, size + sizeof(MemoryBlockHeader)) : std::malloc(size + sizeof(MemoryBlockHeader));
    if (!raw) MemoryManager_OutOfMemory();
    auto* h = static_cast<MemoryBlockHeader*>(raw);
    h->size = size;
    h->guard1 = MEMORY_GUARD1;
    h->guard2 = MEMORY_GUARD2;
    AddBytes(static_cast<int64_t>(size));
    return h + 1;
}

void MemoryManager_Free(void* p) {
    if (!p) return;
    if (!HasGuards(p)) {  // memory that came from the C runtime directly
        std::free(p);
        return;
    }
    MemoryBlockHeader* h = HeaderOf(p);
    AddBytes(-static_cast<int64_t>(h->size));
    h->guard1 = h->guard2 = 0;  // a second free of the same block is then a plain free of a foreign pointer
    std::free(h);
}

namespace {

// ReAlloc with the grown tail zero-filled (clear) or left as the C library
// gives it.
void* Grow(void* p, size_t size, const char* file, int line, bool clear) {
    if (!p) return size == 0 ? nullptr : MemoryManager_Alloc(size, file, line, clear);
    if (size == 0) {
        MemoryManager_Free(p);
        return nullptr;
    }
    if (!HasGuards(p)) {
        // Not one of ours: we cannot know its size, so hand out a fresh block and
        // leave the old memory alone rather than write through a missing header.
        return MemoryManager_Alloc(size, file, line, true);
    }
    size_t old = HeaderOf(p)->size;
    if (old >= size) return p;
    if (size > SIZE_MAX - sizeof(MemoryBlockHeader)) MemoryManager_OutOfMemory();
    // The C library's own growth: large blocks are remapped, not copied. The
    // header (guards, size) moves with the block.
    auto* h = static_cast<MemoryBlockHeader*>(std::realloc(HeaderOf(p), size + sizeof(MemoryBlockHeader)));
    if (!h) MemoryManager_OutOfMemory();
    h->size = size;
    AddBytes(static_cast<int64_t>(size - old));
    void* n = h + 1;
    if (clear) std::memset(static_cast<char*>(n) + old, 0, size - old);
    return n;
}

}  // namespace

void* MemoryManager_ReAlloc(void* p, size_t size, const char* file, int line, bool) {
    return Grow(p, size, file, line, true);
}

void* MemoryManager_ReAllocUncleared(void* p, size_t size, const char* file, int line) {
    return Grow(p, size, file, line, false);
}

void* MemoryManager_SetLength(void** pp, size_t size, const char* file, int line) {
    *pp = MemoryManager_ReAlloc(*pp, size, file, line);
    return *pp;
}

size_t MemoryManager_GetSize(const void* p) {
    if (!p || !HasGuards(p)) return 0;
    return HeaderOf(p)->size;
}

bool MemoryManager_IsAllocated(const void* p) { return p && HasGuards(p); }

void MemoryManager_SetTextLength(void* p, size_t length) {
    if (!p || reinterpret_cast<uintptr_t>(p) % alignof(MemoryBlockHeader) != 0 || !HasGuards(p)) return;
    MemoryBlockHeader* h = HeaderOf(p);
    if (length < h->size && length < UINT32_MAX) {
        h->guard1 = static_cast<uint32_t>(length);
        h->guard2 = MEMORY_GUARD_TEXT;
    } else {
        h->guard1 = MEMORY_GUARD1;
        h->guard2 = MEMORY_GUARD2;
    }
}

bool MemoryManager_GetTextLength(const void* p, size_t* length) {
    // Our blocks follow a header and are aligned as it is.
    if (!p || reinterpret_cast<uintptr_t>(p) % alignof(MemoryBlockHeader) != 0 || !HasGuards(p)) return false;
    const MemoryBlockHeader* h = HeaderOf(p);
    if (h->guard2 != MEMORY_GUARD_TEXT || h->guard1 >= h->size) return false;
    if (static_cast<const char*>(p)[h->guard1] != 0) return false;
    *length = h->guard1;
    return true;
}

int64_t MemoryManager_GetTotal() { return g_BytesInUse.load(std::memory_order_relaxed); }

void MemoryManager_CountFrame() { g_FrameCount.store(g_FrameCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
uint64_t MemoryManager_FrameCount() { return g_FrameCount.load(std::memory_order_relaxed); }

void* Code_Alloc(size_t size) { return MemoryManager_Alloc(size, "Files/Code/Code_Main", 859, false); }
void Code_Free(void* p) { MemoryManager_Free(p); }
