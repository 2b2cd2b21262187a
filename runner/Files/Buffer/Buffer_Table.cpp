// The buffer table.
#include "Files/Buffer/Buffer_Table.h"

#include <set>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Value/Code_Error.h"

namespace {

// Maps integer indices to heap-allocated buffers that the table owns. An index is in g_EmptySlots
// exactly when its slot in g_Buffers is null, so code that changes one has to change the other.
// Creation runs in two steps: Buffer_AllocIndex picks a slot without claiming it, and Buffer_Store
// fills it, so a second pick before the store gives the same index.
std::vector<IBuffer*> g_Buffers;
std::set<int32_t> g_EmptySlots;  // so the lowest empty slot is found without a scan

}  // namespace

IBuffer* Buffer_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_Buffers.size())) return nullptr;
    return g_Buffers[static_cast<size_t>(index)];
}

int32_t Buffer_SlotCount() { return static_cast<int32_t>(g_Buffers.size()); }

int32_t Buffer_AllocIndex() {
    if (g_EmptySlots.empty()) {
        const size_t old = g_Buffers.size();
        g_Buffers.resize(old == 0 ? 32 : old * 2, nullptr);
        // With 32 full slots the table grows to 64, indices 32 to 63 join the set, and 32 is
        // returned.
        for (size_t i = old; i < g_Buffers.size(); ++i) g_EmptySlots.insert(static_cast<int32_t>(i));
    }
    return *g_EmptySlots.begin();
}

void Buffer_Store(int32_t index, IBuffer* buffer) {
    if (index < 0 || index >= Buffer_SlotCount() || g_Buffers[static_cast<size_t>(index)]) return;
    g_Buffers[static_cast<size_t>(index)] = buffer;
    // A null buffer leaves the slot in the set, so it can still be handed out.
    if (buffer) g_EmptySlots.erase(index);
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    const int32_t index = Buffer_AllocIndex();
    IBuffer* b = nullptr;
    switch (kind) {
        case BUFFER_FIXED:
        case BUFFER_GROW:
        case BUFFER_WRAP:
        case BUFFER_VBUFFER: b = new Buffer_Standard(size, static_cast<BufferKind>(kind), alignment); break;
        case BUFFER_FAST: b = new Buffer_Fast(size, BUFFER_FAST, alignment); break;
        default:
            Error_Raise("%s", "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
            return index;
    }
    Buffer_Store(index, b);
    return index;
}

int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool owns) {
    const int32_t index = Buffer_AllocIndex();
    Buffer_Store(index, new IBuffer(data, size, BUFFER_FIXED, 1, owns));
    return index;
}

void Buffer_Free(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    // The slot is emptied before the delete, so a lookup made while the destructor runs finds
    // null.
    g_Buffers[static_cast<size_t>(index)] = nullptr;
    g_EmptySlots.insert(index);
    delete b;
}

void Buffer_FreeAll() {
    for (int32_t i = 0; i < Buffer_SlotCount(); ++i) Buffer_Free(i);
    g_Buffers.clear();
    g_EmptySlots.clear();
}
