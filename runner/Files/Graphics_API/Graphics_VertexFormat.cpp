// The vertex-format table and the translation of formats into device declarations.
#include "Files/Graphics_API/Graphics_VertexFormat.h"

#include <vector>

#include "Files/Graphics_API/GpuDevice.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps vertex formats in a table of slots and turns their element lists into device declarations.
// A format grows element by element, which also settles its stride and mask; it is translated for
// the device, and registering it puts it in a slot whose number makes its handle. Lookups go back
// from handle to slot. The table owns what is registered in it, while a format under construction
// is held by a separate pointer, which freeing that format clears.
std::vector<VertexFormat*> g_Formats;  // slots; empty ones null
VertexFormat* g_Building = nullptr;
uint32_t g_NextBit = 0;

uint8_t DeclarationType(int32_t type) {
    switch (type) {
        case VT_FLOAT1: return GPU_DECL_FLOAT1;
        case VT_FLOAT2: return GPU_DECL_FLOAT2;
        case VT_FLOAT3: return GPU_DECL_FLOAT3;
        case VT_FLOAT4: return GPU_DECL_FLOAT4;
        case VT_COLOUR: return GPU_DECL_COLOR;
        default: return GPU_DECL_UBYTE4;
    }
}

uint8_t DeclarationUsage(int32_t usage) {
    static const uint8_t usages[VU_LAST + 1] = {
        GPU_USAGE_POSITION, GPU_USAGE_POSITION, GPU_USAGE_COLOR,      GPU_USAGE_NORMAL,     GPU_USAGE_TEXCOORD,
        GPU_USAGE_BLENDWEIGHT, GPU_USAGE_BLENDWEIGHT, GPU_USAGE_TANGENT, GPU_USAGE_TANGENT, GPU_USAGE_BINORMAL,
        GPU_USAGE_TESSFACTOR, GPU_USAGE_POSITIONT, GPU_USAGE_FOG,     GPU_USAGE_DEPTH,      GPU_USAGE_SAMPLE,
    };
    // Entry 0 is filler that lets usages index the table directly; a usage outside 1..14 is taken
    // as a position.
    return usage >= 1 && usage <= VU_LAST ? usages[usage] : uint8_t{GPU_USAGE_POSITION};
}

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    switch (type) {
        case VT_FLOAT1: case VT_COLOUR: case VT_UBYTE4: return 4;
        case VT_FLOAT2: return 8;
        case VT_FLOAT3: return 12;
        case VT_FLOAT4: return 16;
        default: return 0;
    }
}

VertexFormat* VertexFormat_Get(uint32_t handle) {
    if (handle < VERTEX_FORMAT_HANDLE_BIT) return nullptr;
    // Handle 0x1000002 gives slot 2; a slot past the table's end, or emptied since, gives null.
    const uint32_t slot = handle & ~VERTEX_FORMAT_HANDLE_BIT;
    return slot < g_Formats.size() ? g_Formats[slot] : nullptr;
}

VertexFormat* VertexFormat_Register(VertexFormat* format) {
    // Takes the first empty slot, so a freed format's handle can come back for a new one: with
    // slots 0 and 2 taken, the next handle is 0x1000001.
    size_t slot = 0;
    while (slot < g_Formats.size() && g_Formats[slot]) ++slot;
    if (slot == g_Formats.size()) g_Formats.push_back(nullptr);
    g_Formats[slot] = format;
    format->handle = static_cast<uint32_t>(slot) | VERTEX_FORMAT_HANDLE_BIT;
    return format;
}

void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
    // At most 32 elements ever: the array is made for all of them at once.
    if (!format->elements)
        format->elements = static_cast<VertexFormatElement*>(MemoryManager_Alloc(
            sizeof(VertexFormatElement) * VERTEX_FORMAT_MAX_ELEMENTS, __FILE__, __LINE__, true));
    // A 33rd element is dropped silently, leaving stride and mask as they were.
    if (format->elementCount >= VERTEX_FORMAT_MAX_ELEMENTS) return;
    // The stride so far is the new element's offset: three floats, a colour and two floats land at
    // 0, 12 and 16 and leave a stride of 24.
    const int32_t offset = format->stride;
    format->elements[format->elementCount++] = VertexFormatElement{offset, type, usage, bit};
    format->mask |= bit;
    format->stride = offset + VertexFormat_TypeSize(type);
}

void VertexFormat_BuildDeclaration(VertexFormat* format) {
    if (!format) return;
    // A rebuild gives the former declaration back first, because its id is overwritten below.
    VertexFormat_ReleaseDeclaration(format);
    GpuVertexElement elements[VERTEX_FORMAT_MAX_ELEMENTS];
    int32_t perUsage[VU_LAST + 1] = {};
    for (int32_t k = 0; k < format->elementCount; ++k) {
        const VertexFormatElement& e = format->elements[k];
        const int32_t usage = e.usage >= 1 && e.usage <= VU_LAST ? e.usage : 0;
        // The last field numbers the elements sharing a usage, so two texture coordinates get 0
        // and 1.
        elements[k] = GpuVertexElement{static_cast<uint16_t>(e.offset), DeclarationType(e.type),
                                       DeclarationUsage(e.usage), static_cast<uint8_t>(perUsage[usage]++)};
    }
    if (g_GpuDevice)
        format->declaration = g_GpuDevice->CreateVertexDeclaration(elements, static_cast<uint32_t>(format->elementCount),
                                                                   static_cast<uint32_t>(format->stride));
}

void VertexFormat_ReleaseDeclaration(VertexFormat* format) {
    if (!format || !format->declaration) return;
    if (g_GpuDevice) g_GpuDevice->ReleaseVertexDeclaration(format->declaration);
    // Zeroed even when there is no device, so a second release does nothing.
    format->declaration = 0;
}

void VertexFormat_ReleaseDeclarations() {
    for (VertexFormat* f : g_Formats) VertexFormat_ReleaseDeclaration(f);
}

// Leaves the device declaration alone, so it has to be released beforehand, as
// VertexFormat_FreeAll does. The slot is emptied rather than removed, which keeps the other
// formats' handles valid.
void VertexFormat_Free(VertexFormat* format) {
    if (!format) return;
    for (VertexFormat*& slot : g_Formats)
        if (slot == format) slot = nullptr;
    if (g_Building == format) g_Building = nullptr;
    MemoryManager_Free(format->elements);
    delete format;
}

void VertexFormat_FreeAll() {
    for (VertexFormat*& slot : g_Formats) {
        if (!slot) continue;
        VertexFormat* format = slot;
        VertexFormat_ReleaseDeclaration(format);
        VertexFormat_Free(format);
    }
    g_Formats.clear();
    g_Formats.shrink_to_fit();
}

void VertexFormat_Reset() {
    // The table goes first: a format both registered and under construction is freed there and
    // clears g_Building, so the block below cannot free it twice.
    VertexFormat_FreeAll();
    if (g_Building) {
        MemoryManager_Free(g_Building->elements);
        delete g_Building;
    }
    g_Building = nullptr;
    g_NextBit = 0;
}

int32_t VertexFormat_SlotCount() { return static_cast<int32_t>(g_Formats.size()); }
VertexFormat* VertexFormat_Building() { return g_Building; }
void VertexFormat_SetBuilding(VertexFormat* format, uint32_t nextBit) {
    g_Building = format;
    g_NextBit = nextBit;
}
uint32_t VertexFormat_NextBit() { return g_NextBit; }
void VertexFormat_SetNextBit(uint32_t bit) { g_NextBit = bit; }
