// The eight lights and the ambient colour, on the device and in the table game shaders read.
#include "Files/Graphics_API/Graphics_Light.h"

#include <cfloat>
#include <cmath>

#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

void Diffuse(GpuLight& l, uint32_t colour) {
    l.diffuse[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    l.diffuse[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    l.diffuse[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    l.diffuse[3] = 0.0f;
}

void ShaderColour(int32_t index, uint32_t c) {
    for (int b = 0; b < 4; ++b) g_Lights.colour[index * 4 + b] = static_cast<float>((c >> (8 * b)) & 0xFF) / 255.0f;
}

// (dx, dy, dz) made one long, in f32 as the device takes it. A direction with
// no length (or not a number) has none: it is kept as zero, a light that shines
// nowhere, rather than divided by zero into NaNs that would reach the shader.
// A vector too long or too short for its f32 squares is measured in double.
void Normalise(float dx, float dy, float dz, float out[3]) {
    const float sum = dx * dx + dy * dy + dz * dz;
    if (std::isfinite(sum) && sum >= FLT_MIN) {
        const auto n = static_cast<float>(1.0 / static_cast<double>(std::sqrt(sum)));
        out[0] = dx * n, out[1] = dy * n, out[2] = dz * n;
        return;
    }
    const double x = dx, y = dy, z = dz;
    const double length = std::sqrt(x * x + y * y + z * z);
    const bool usable = length > 0.0 && std::isfinite(length);
    out[0] = usable ? static_cast<float>(x / length) : 0.0f;
    out[1] = usable ? static_cast<float>(y / length) : 0.0f;
    out[2] = usable ? static_cast<float>(z / length) : 0.0f;
}

}  // namespace

void GR_D3D_SetAmbient(uint32_t colour) {
    if (!g_GpuDevice) return;
    // The lights change how the batched vertices are lit: those are drawn first.
    GraphicsFlush();
    g_GpuDevice->SetRenderState(D3DRS_AMBIENT, (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF));
}

void GR_D3D_DefineDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (!g_GpuDevice) return;
    GraphicsFlush();
    GpuLight l;
    l.type = 3;
    Diffuse(l, colour);
    l.direction[0] = dx, l.direction[1] = dy, l.direction[2] = dz;
    g_GpuDevice->SetLight(static_cast<uint32_t>(index & 7), l);
}

void GR_D3D_DefinePointLight(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!g_GpuDevice) return;
    GraphicsFlush();
    GpuLight l;
    l.type = 1;
    Diffuse(l, colour);
    l.position[0] = x, l.position[1] = y, l.position[2] = z;
    l.range = range;
    l.attenuation0 = 1.0f;
    l.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
    g_GpuDevice->SetLight(static_cast<uint32_t>(index & 7), l);
}

void GR_D3D_EnableLight(int32_t index, bool on) {
    if (!g_GpuDevice) return;
    GraphicsFlush();
    g_GpuDevice->EnableLight(static_cast<uint32_t>(index & 7), on);
}

void Light_DefineAmbient(uint32_t colour) {
    g_Lights.ambient = colour;
    GR_D3D_SetAmbient(colour);
}

void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (index < 0 || index >= LIGHT_COUNT) return;
    float u[3];
    Normalise(dx, dy, dz, u);
    const uint32_t c = colour | 0xFF000000u;
    ShaderColour(index, c);
    float* d = g_Lights.direction + index * 4;
    // A zero direction stays (0, 0, 0) here, not (-0, -0, -0).
    d[0] = 0.0f - u[0], d[1] = 0.0f - u[1], d[2] = 0.0f - u[2], d[3] = 1.0f;
    float* p = g_Lights.posRange + index * 4;
    p[0] = p[1] = p[2] = p[3] = 0.0f;
    GR_D3D_DefineDirectionalLight(index, u[0], u[1], u[2], c);
}

void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index >= LIGHT_COUNT) return;
    const uint32_t c = colour | 0xFF000000u;
    float* d = g_Lights.direction + index * 4;
    d[0] = d[1] = d[2] = d[3] = 0.0f;
    float* p = g_Lights.posRange + index * 4;
    p[0] = x, p[1] = y, p[2] = z, p[3] = range;
    ShaderColour(index, c);
    GR_D3D_DefinePointLight(index, x, y, z, range, c);
}

void Light_Enable(int32_t index, bool on) {
    if (index < 0 || index >= LIGHT_COUNT) return;
    g_Lights.enabled[index] = on ? 1.0f : 0.0f;
    GR_D3D_EnableLight(index, on);
}
