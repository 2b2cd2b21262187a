// Vertex formats: the layouts of game-built vertex buffers, as an ordered list
// of typed elements packed without gaps, each format with the device's vertex
// declaration. A format handle is its table slot with bit 24 set; a smaller
// value where a format is expected is an FVF code.
#pragma once

#include <cstdint>

constexpr uint32_t VERTEX_FORMAT_HANDLE_BIT = 0x1000000;
constexpr int32_t VERTEX_FORMAT_MAX_ELEMENTS = 32;

// Element data types (1 float .. 4 floats, 5 ARGB colour, 6 four unsigned bytes).
enum VertexType : int32_t { VT_FLOAT1 = 1, VT_FLOAT2, VT_FLOAT3, VT_FLOAT4, VT_COLOUR, VT_UBYTE4 };
// Element usages: 1 position, 2 colour, 3 normal, 4 texture coordinate, 5..14 the further ones.
enum VertexUsage : int32_t { VU_POSITION = 1, VU_COLOUR, VU_NORMAL, VU_TEXCOORD, VU_LAST = 14 };

struct VertexFormatElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

struct VertexFormat {
    uint32_t handle = 0;
    int32_t elementCount = 0;
    VertexFormatElement* elements = nullptr;
    uint32_t declaration = 0;  // the device's declaration id, 0 none
    uint32_t mask = 0;
    int32_t stride = 0;
};

// Bytes of an element of a type (0 for a type outside 1..6).
int32_t VertexFormat_TypeSize(int32_t type);
VertexFormat* VertexFormat_Get(uint32_t handle);
VertexFormat* VertexFormat_Register(VertexFormat* format);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_BuildDeclaration(VertexFormat* format);
void VertexFormat_ReleaseDeclaration(VertexFormat* format);
void VertexFormat_Free(VertexFormat* format);
// The device goes: every format forgets its declaration (they draw nothing until rebuilt).
void VertexFormat_ReleaseDeclarations();
void VertexFormat_FreeAll();
// At game end: every format freed, none under construction.
void VertexFormat_Reset();
// The number of table slots (empty ones included).
int32_t VertexFormat_SlotCount();

// The builder state of the vertex_format_* built-ins.
VertexFormat* VertexFormat_Building();
void VertexFormat_SetBuilding(VertexFormat* format, uint32_t nextBit);
uint32_t VertexFormat_NextBit();
void VertexFormat_SetNextBit(uint32_t bit);
