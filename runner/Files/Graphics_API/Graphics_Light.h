// The shader side of the eight lights and the ambient colour: what game shaders
// get in their built-in light uniforms, one block of 32 floats per array.
#pragma once

#include <cstdint>

constexpr int LIGHT_COUNT = 8;

struct LightTable {
    float direction[LIGHT_COUNT * 4] = {};  // (-dx, -dy, -dz, 1) of a directional light, zeros for a point light
    float posRange[LIGHT_COUNT * 4] = {};   // (x, y, z, range) of a point light, zeros for a directional light
    float colour[LIGHT_COUNT * 4] = {};     // (r, g, b, 1), each 0..1
    float enabled[LIGHT_COUNT] = {};        // 1 enabled, 0 not
    uint32_t ambient = 0xFFFFFFFF;          // byte 0 red, 1 green, 2 blue, 3 the top byte
    bool lighting = false;                  // the lighting switch
};
extern LightTable g_Lights;

// The device side: the ambient colour (0xAABBGGRR word, as game code gives it)
// with the material lights shine on, and the eight device lights.
void GR_D3D_SetAmbient(uint32_t colour);
void GR_D3D_DefineDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_D3D_DefinePointLight(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_EnableLight(int32_t index, bool on);

// Both sides at once, as the light built-ins define them (index 0..7; colour
// 0xBBGGRR, its top byte set here).
void Light_DefineAmbient(uint32_t colour);
void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool on);
