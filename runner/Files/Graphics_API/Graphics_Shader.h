// Game shaders: the SHDR chunk's records, compiled by the device when the chunk
// is read, their uniform tables with the built-in uniforms the runner fills
// itself (the device matrices, the lights, the ambient colour, the lighting
// switch, the base texture), the selection of a shader and the uniform setters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics_API/GpuDevice.h"

// The device's part of a compiled shader.
struct DeviceShader {
    uint32_t id = 0;
    std::vector<GpuUniform> uniforms;  // a uniform handle is an index here
};

struct CShader {
    int32_t index = -1;
    const char* name = nullptr;
    uint32_t kind = 1;  // 1: square matrices are transposed into the registers
    const char* sources[8] = {};  // 4 vertex, 5 fragment; the others are kept only
    const uint8_t* blobs[4] = {};
    const uint8_t* extraBlobs[2] = {};
    uint32_t blobLengths[4] = {};
    char* error = nullptr;  // null when compiled (memory-manager text)
    uint8_t fragmentError = 0;
    int32_t attributeCount = 0;
    const char** attributeNames = nullptr;  // memory-manager block of attributeCount names
    DeviceShader* deviceShader = nullptr;
    int32_t baseTextureSampler = -1;
    int32_t matricesHandle = -1, lightDirectionHandle = -1, lightPositionHandle = -1, lightColourHandle = -1,
            ambientHandle = -1, lightingHandle = -1;
};

// SHDR: reads every entry, adds and compiles it. Offsets that leave the chunk
// (entries) or the file (texts, blobs) are a corrupt file.
void Shader_Load(uint64_t content, uint64_t size);
// Frees every record (the device shaders with them); nothing is selected after.
void Shader_Free();
void Shader_Add(CShader* shader);
int32_t Shader_Count();
CShader* Shader_Get(int32_t index);
// The index of the first shader whose name is exactly `name`, or -1 (through a
// hash: source text asks it once per name it compiles).
int32_t Shader_Find(const char* name);

bool ShaderM_Compile(CShader* shader);
void ShaderM_FreeShader(DeviceShader* shader);
// Binds the shader's device shader (none: the device's own). A shader that did
// not compile has its error reported and the device's own shader draws.
void ShaderM_Set(CShader* shader);
int32_t ShaderM_GetUniform(const CShader* shader, const char* name);
int32_t ShaderM_GetSamplerIndex(const CShader* shader, const char* name);
// Setters on the current shader; false when the handle names no uniform of it.
bool ShaderM_SetUniformB(int32_t handle, int count, const double values[4]);
bool ShaderM_SetUniformI(int32_t handle, int count, const double values[4]);
bool ShaderM_SetUniformF(int32_t handle, int count, const double values[4]);
bool ShaderM_SetUniformIArray(int32_t handle, int n, const int32_t* values);
bool ShaderM_SetUniformFArray(int32_t handle, int n, const float* values);
bool ShaderM_SetUniformMatrixArray(int32_t handle, int matrices, const float* values);

// The shader selected for the next Shader_Apply (null: none).
void Shader_SetPending(CShader* shader);
CShader* Shader_GetPending();
CShader* Shader_GetCurrent();
bool Shader_IsDirty();
// Flushes the batch, makes the pending shader current and uploads its built-in uniforms.
void Shader_Apply();
// The device matrices changed: the current shader gets them again.
void Shader_MatricesChanged();
// Forgets the selection (game end, device shut-down) without touching the device.
void Shader_ResetSelection();
// The device goes: the device shaders are released and the records keep their
// texts; a record without a device shader draws with the device's own.
void Shader_ReleaseDevice();
