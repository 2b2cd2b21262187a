// 3D drawing: the primitive builder behind d3d_primitive_begin .. d3d_vertex* ..
// d3d_primitive_end, drawing 36-byte vertices with normals through the vertex
// batch, and the shape generators (block, cylinder, cone, ellipsoid, wall,
// floor) built on it. A recording (3D models) can take the builder's output in
// place of the batch.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/Graphics_VertexBatch.h"

constexpr int32_t D3D_MAX_PRIMITIVE_VERTICES = 1001;

struct PrimitiveBuilder3D {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t texture = -1;
    int32_t limit = 0;
    Vertex3D vertices[D3D_MAX_PRIMITIVE_VERTICES];
};
extern PrimitiveBuilder3D g_PrimitiveBuilder3D;

// Where ended primitives go instead of the batch while a recording is made:
// the kind, the vertices and their count; null draws them.
using D3DPrimitiveSink = void (*)(int32_t kind, int32_t texture, const Vertex3D* vertices, int32_t count);
void D3D_SetPrimitiveSink(D3DPrimitiveSink sink);

// The colour word of a vertex: the draw colour with bit 0 cleared, or an own
// colour 0xBBGGRR (bit 0 set) with its alpha.
uint32_t D3D_DrawColourWord();
uint32_t D3D_OwnColourWord(int32_t colour, float alpha);

void D3D_PrimitiveBegin(int32_t kind, int64_t texture);
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha);
void D3D_PrimitiveEnd();
void D3D_PrimitiveFlushPartial();

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
