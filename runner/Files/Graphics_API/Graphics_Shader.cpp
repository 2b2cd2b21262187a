// The shader table, its loading from the data file, the device shaders behind
// it and the uploads of the built-in and game-set uniforms.
#include "Files/Graphics_API/Graphics_Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/NameIndex.h"
#include "Files/Graphics_API/Graphics_Light.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Event_Site.h"
#include "Platform/MemoryManager.h"

// Keeps the game's shaders from the data file to the device and feeds their uniforms. Shader_Load
// reads each entry, adds it to the table and has ShaderM_Compile build a device shader and look up
// the built-in uniforms. Selecting takes two steps: Shader_SetPending notes the choice, and
// Shader_Apply makes it current and uploads matrices and lights. A uniform handle is an index into
// one shader's uniform list, and the setters resolve it against the current shader, so a shader
// must be applied before its uniforms are set. Shader_Free drops the table; Shader_ReleaseDevice
// drops just the device shaders.
LightTable g_Lights;

namespace {

// The table owns its CShader objects, but growing it may move the array, so hold on to a CShader
// pointer or an index, not to a slot's address.
CShader** g_Shaders = nullptr;
int32_t g_ShaderCount = 0;
// The shader asked for and the one in force differ between Shader_SetPending and Shader_Apply;
// g_Dirty is true while they do.
CShader* g_Pending = nullptr;
CShader* g_Current = nullptr;
bool g_Dirty = false;
// Shader names to their indices, the first of a name winning; filled when first asked.
NameIndex g_ShaderNames;

// The copy belongs to the memory manager and is released by Shader_Free through CShader::error.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// A zero-terminated text at an offset of the file (0: none); one that runs off
// the end of the file is a corrupt file.
const char* TextAt(uint32_t offset) {
    if (offset == 0) return nullptr;
    const uint8_t* start = Form_Ptr(offset, 1);
    // The search covers just the bytes left in the image, so a missing terminator is noticed
    // without reading past the end. The pointer returned leads into the image itself and must not
    // be freed.
    const size_t room = Form_ImageSize() - offset;
    if (!std::memchr(start, 0, room)) Form_Corrupt("a shader text runs past the end of the file");
    return reinterpret_cast<const char*>(start);
}

const uint8_t* BlobAt(uint32_t offset, uint32_t length) {
    if (offset == 0) return nullptr;
    if (!Form_InImage(offset, length)) Form_Corrupt("a shader blob lies outside the file");
    // At least one byte is asked for, so a blob of length 0 at a nonzero offset still gets a
    // pointer. The extra blobs, which are passed without a length, depend on this.
    return Form_Ptr(offset, std::max<uint32_t>(length, 1));
}

// A shader compilation error: reported with the shader heading (no event runs).
void ReportCompileError(const CShader* shader, bool fragment, const char* text) {
    // The three globals describe the running event to the error report. They are borrowed here and
    // put back, so that a failure met while an event runs leaves that event's context as it was.
    const int savedType = g_CurrentEventType;
    const char* savedName = g_CurrentShaderName;
    const bool savedVertex = g_CurrentShaderIsVertex;
    g_CurrentEventType = -1;
    g_CurrentShaderName = shader->name ? shader->name : "";
    g_CurrentShaderIsVertex = !fragment;
    // Shaders are written for more than one kind of device: one that does not
    // build here leaves the game drawing with the device's own shader.
    Error_ShowAction(text, false);
    g_CurrentEventType = savedType;
    g_CurrentShaderName = savedName;
    g_CurrentShaderIsVertex = savedVertex;
}

// Returns null for a negative handle, which is what a failed name lookup gives, so setting a
// uniform the shader lacks simply returns false. A null result also covers no current shader and
// one that did not build; callers may use g_Current freely after a non-null one.
const GpuUniform* UniformOf(int32_t handle) {
    if (handle < 0 || !g_Current || !g_Current->deviceShader) return nullptr;
    const std::vector<GpuUniform>& u = g_Current->deviceShader->uniforms;
    return static_cast<size_t>(handle) < u.size() ? &u[static_cast<size_t>(handle)] : nullptr;
}

void Send(int32_t handle, const void* registers, uint32_t count, bool integer) {
    // The device is given the uniform's place in the list as its index, not a register number.
    if (g_GpuDevice && count) g_GpuDevice->SetShaderConstants(static_cast<uint32_t>(handle), registers, count, integer);
}

// The array setters' layout: values row by row into registers of `columns`
// used components, square blocks transposed for a kind-1 shader, at most the
// uniform's register count sent.
template <typename T>
bool SetArray(int32_t handle, int n, const T* values, bool integer) {
    const GpuUniform* u = UniformOf(handle);
    if (!u || n <= 0 || !values) return false;
    const uint32_t columns = std::max(u->columns, 1u), rows = std::max(u->rows, 1u);
    // Full four-component vectors already have the register layout, so they go out without a copy.
    // Eight values for a uniform of one register send just the first four.
    if (columns == 4 && rows == 1 && n % 4 == 0) {
        Send(handle, values, std::min(static_cast<uint32_t>(n) / 4, u->registers), integer);
        return true;
    }
    const uint32_t perElement = columns * rows;
    // Rounds up, so a partly filled last element is still sent, padded with zeros. Five values for
    // a two-column uniform give three registers: (v0, v1, 0, 0), (v2, v3, 0, 0), (v4, 0, 0, 0).
    const uint32_t elements = (static_cast<uint32_t>(n) + perElement - 1) / perElement;
    std::vector<T> registers(static_cast<size_t>(rows) * elements * 4, T(0));
    const uint32_t lines = (static_cast<uint32_t>(n) + columns - 1) / columns;
    for (uint32_t line = 0, k = 0; line < lines; ++line)
        for (uint32_t c = 0; c < columns && k < static_cast<uint32_t>(n); ++c, ++k)
            registers[static_cast<size_t>(line) * 4 + c] = values[k];
    // Swapping the pairs above the diagonal transposes each block in place, which works only for
    // square ones; other shapes keep their row order.
    if (rows > 1 && rows == columns && g_Current->kind == 1)
        for (uint32_t e = 0; e < elements; ++e) {
            T* block = registers.data() + static_cast<size_t>(e) * rows * 4;
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = r + 1; c < rows; ++c) std::swap(block[r * 4 + c], block[c * 4 + r]);
        }
    Send(handle, registers.data(), std::min(rows * elements, u->registers), integer);
    return true;
}

// One four-component vector from the first `count` values, in the register
// block's first register; any further registers of the uniform are zero.
template <typename T>
bool SetScalar(int32_t handle, int count, const double values[4], bool integer) {
    const GpuUniform* u = UniformOf(handle);
    if (!u || !values) return false;
    std::vector<T> registers(static_cast<size_t>(std::max(u->registers, 1u)) * 4, T(0));
    // The count is limited to the four values the array holds. Integer uniforms drop the fraction,
    // so 2.7 is sent as 2.
    for (int i = 0; i < std::clamp(count, 0, 4); ++i)
        registers[static_cast<size_t>(i)] = integer ? T(static_cast<int32_t>(values[i])) : T(values[i]);
    Send(handle, registers.data(), std::max(u->registers, 1u), integer);
    return true;
}

// The shader must be the current one: the handle is its own, but the setter looks it up in
// g_Current.
void UploadMatrices(CShader* s) {
    float m[5 * 16];
    GR_D3D_GetDeviceMatrices(m);
    ShaderM_SetUniformMatrixArray(s->matricesHandle, 5, m);
}

}  // namespace

// Takes ownership and assigns the next index. Shader_Free later deletes the object, so it must
// come from new.
void Shader_Add(CShader* shader) {
    g_Shaders = static_cast<CShader**>(MemoryManager_ReAlloc(
        g_Shaders, sizeof(CShader*) * static_cast<size_t>(g_ShaderCount + 1), __FILE__, __LINE__));
    g_Shaders[g_ShaderCount] = shader;
    shader->index = g_ShaderCount++;
    g_ShaderNames.MarkStale();  // the name is read after the add (the loader sets it then)
}

int32_t Shader_Count() { return g_ShaderCount; }
CShader* Shader_Get(int32_t index) { return index >= 0 && index < g_ShaderCount ? g_Shaders[index] : nullptr; }

int32_t Shader_Find(const char* name) {
    if (!name) return -1;
    // The lambda refills the index from the table when needed; shaders without a name are left out
    // and can be reached by index alone.
    return g_ShaderNames.Find(name, [](NameIndex& index) {
        for (int32_t i = 0; i < g_ShaderCount; ++i)
            if (g_Shaders[i]->name) index.AddFirst(g_Shaders[i]->name, i);
    });
}

// Replaces whatever table was there, even when the new chunk is too small to hold a count. The
// chunk is a count followed by that many file offsets, each leading to an entry of 32-bit words:
// name, kind, eight source texts, attribute count and attribute names.
void Shader_Load(uint64_t content, uint64_t size) {
    Shader_Free();
    if (size < 4) return;
    const uint64_t end = content + size;
    const uint32_t count = Form_Count(content, 4);
    // Worked out in 64 bits so that a huge count cannot wrap round and pass. A chunk of 12 bytes
    // has room for two offsets: 4 + 2 * 4 = 12.
    if (4 + static_cast<uint64_t>(count) * 4 > size) Form_Corrupt("the shader table is larger than its chunk");
    // Every word of an entry lies inside the chunk.
    auto word = [&](uint64_t entry, uint64_t w) -> uint32_t {
        if (entry + (w + 1) * 4 > end) Form_Corrupt("a shader entry runs past its chunk");
        return Form_U32(entry + w * 4);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = Form_U32(content + 4 + 4 * static_cast<uint64_t>(i));
        // An offset of 0 takes no index, so the next shader moves up into its place.
        if (entry == 0) continue;
        if (entry < content || entry >= end) Form_Corrupt("a shader entry lies outside its chunk");
        auto* s = new CShader();
        Shader_Add(s);  // in the table at once: a corrupt rest of the entry leaves nothing unowned
        s->name = TextAt(word(entry, 0));
        const uint32_t kindWord = word(entry, 1);
        for (int k = 0; k < 8; ++k) s->sources[k] = TextAt(word(entry, 2 + static_cast<uint64_t>(k)));
        const uint32_t n = word(entry, 10);
        // Checked before the allocation, so a corrupt count can't ask for a huge array. With 60
        // bytes left from the entry there are 15 words, which allows four attributes after the 11
        // fixed words.
        if (11 + static_cast<uint64_t>(n) > (end - entry) / 4) Form_Corrupt("a shader's attribute count runs past its chunk");
        s->attributeCount = static_cast<int32_t>(n);
        if (n) {
            // Only the array is allocated; the names in it point into the file image, as do the
            // sources and blobs, which is why Shader_Free releases none of them.
            s->attributeNames = static_cast<const char**>(
                MemoryManager_Alloc(sizeof(const char*) * n, __FILE__, __LINE__, true));
            for (uint32_t a = 0; a < n; ++a) s->attributeNames[a] = TextAt(word(entry, 11 + static_cast<uint64_t>(a)));
        }
        // The top bit says that a versioned block follows the attribute names and the other bits
        // are the kind: 0x80000001 is kind 1 with a block.
        s->kind = kindWord & 0x7FFFFFFF;
        if (kindWord & 0x80000000u) {
            // With two attributes the version is word 13, four offset and length pairs fill words
            // 14 to 21, and the extra offsets of version 2 are words 22 and 24.
            const uint64_t e = 11 + static_cast<uint64_t>(n);
            const uint32_t version = word(entry, e);
            if (version >= 1)
                for (int b = 0; b < 4; ++b) {
                    const uint32_t length = word(entry, e + 2 + 2 * static_cast<uint64_t>(b));
                    s->blobs[b] = BlobAt(word(entry, e + 1 + 2 * static_cast<uint64_t>(b)), length);
                    s->blobLengths[b] = length;
                }
            if (version >= 2) {
                s->extraBlobs[0] = BlobAt(word(entry, e + 9), 0);
                s->extraBlobs[1] = BlobAt(word(entry, e + 11), 0);
            }
        }
        // A failed build has already left its message in the error field. A false result without
        // one means there was no usable text or no device, so a general message is stored for
        // ShaderM_Set to show.
        if (!ShaderM_Compile(s) && !s->error) {
            LogConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                              s->name ? s->name : "");
            s->error = CopyText("Invalid shader");
        }
    }
}

void Shader_Free() {
    if (g_Current || g_Pending) {
        // The device is told to leave the game's shader before the loop below frees it.
        if (g_GpuDevice) g_GpuDevice->SetShader(0);
        g_Current = g_Pending = nullptr;
        g_Dirty = false;
        g_RenderSettings.baseStage = 0;
    }
    for (int32_t i = 0; i < g_ShaderCount; ++i) {
        CShader* s = g_Shaders[i];
        if (s->deviceShader) {
            ShaderM_FreeShader(s->deviceShader);
            delete s->deviceShader;
        }
        MemoryManager_Free(s->error);
        MemoryManager_Free(s->attributeNames);
        delete s;
    }
    MemoryManager_Free(g_Shaders);
    g_Shaders = nullptr;
    g_ShaderCount = 0;
    // The name index refers to positions in the table just freed.
    g_ShaderNames.Reset();
}

// Uses only the texts in places 4 and 5 of the eight, vertex and fragment. If either is missing or
// empty, or there is no device, it returns false and leaves the error field alone, which is how
// Shader_Load tells this from a failed build.
bool ShaderM_Compile(CShader* shader) {
    const char* vs = shader->sources[4];
    const char* fs = shader->sources[5];
    if (!vs || !fs || !*vs || !*fs || !g_GpuDevice) return false;
    std::vector<std::string> attributes;
    for (int32_t a = 0; a < shader->attributeCount; ++a)
        attributes.emplace_back(shader->attributeNames[a] ? shader->attributeNames[a] : "");
    GpuShaderBuild build;
    const char* name = shader->name ? shader->name : "";
    if (!g_GpuDevice->CreateShader(vs, fs, attributes, build)) {
        const std::string text = build.message.empty() ? "D3DXCompile failed - result\n" : build.message;
        shader->error = CopyText(text.c_str());
        shader->fragmentError = build.fragmentFailed ? 1 : 0;
        // A fragment failure is reported at once as well as logged; a vertex failure is only
        // logged here. ShaderM_Set reports either one whenever the shader is selected.
        if (build.fragmentFailed) {
            LogConsole.Output("Error in fragment shader \"%s\"\n\n %s\n", name, text.c_str());
            ReportCompileError(shader, true, shader->error);
        } else {
            LogConsole.Output("Error in vertex shader \"%s\":\n\n %s\n", name, text.c_str());
        }
        return false;
    }
    // Must come before the lookups below, which read the uniform list of the device shader. A
    // built-in name the shader does not have gives -1, and its later uploads do nothing.
    shader->deviceShader = new DeviceShader{build.id, std::move(build.uniforms)};
    shader->baseTextureSampler = ShaderM_GetSamplerIndex(shader, "tw_BaseTexture");
    shader->matricesHandle = ShaderM_GetUniform(shader, "tw_Matrices");
    shader->lightDirectionHandle = ShaderM_GetUniform(shader, "tw_Lights_Direction");
    shader->lightPositionHandle = ShaderM_GetUniform(shader, "tw_Lights_PosRange");
    shader->lightColourHandle = ShaderM_GetUniform(shader, "tw_Lights_Colour");
    shader->ambientHandle = ShaderM_GetUniform(shader, "tw_AmbientColour");
    shader->lightingHandle = ShaderM_GetUniform(shader, "tw_LightingEnabled");
    return true;
}

// Frees the device's side and leaves the DeviceShader for the caller to delete. Clearing the id
// makes a second call harmless.
void ShaderM_FreeShader(DeviceShader* shader) {
    if (!shader) return;
    if (g_GpuDevice && shader->id) g_GpuDevice->FreeShader(shader->id);
    shader->id = 0;
    shader->uniforms.clear();
}

// Null, or a shader that did not build, selects id 0, the device's own shader; the second case
// reports its stored error first.
void ShaderM_Set(CShader* shader) {
    if (shader && !shader->deviceShader) ReportCompileError(shader, shader->fragmentError != 0, shader->error ? shader->error : "Invalid shader");
    if (g_GpuDevice) g_GpuDevice->SetShader(shader && shader->deviceShader ? shader->deviceShader->id : 0);
}

namespace {
// The index of the first uniform named "_" + name, else of the first named name.
int32_t FindUniform(const CShader* shader, const char* name) {
    if (!shader || !shader->deviceShader || !name) return -1;
    const std::vector<GpuUniform>& u = shader->deviceShader->uniforms;
    const std::string prefixed = std::string("_") + name;
    // Two full passes, so a prefixed name wins even when the plain one is listed before it: with
    // "tint" then "_tint", asking for "tint" gives 1.
    for (size_t i = 0; i < u.size(); ++i)
        if (u[i].name == prefixed) return static_cast<int32_t>(i);
    for (size_t i = 0; i < u.size(); ++i)
        if (u[i].name == name) return static_cast<int32_t>(i);
    return -1;
}
}  // namespace

int32_t ShaderM_GetUniform(const CShader* shader, const char* name) { return FindUniform(shader, name); }

int32_t ShaderM_GetSamplerIndex(const CShader* shader, const char* name) {
    const int32_t i = FindUniform(shader, name);
    // Gives the texture unit the sampler reads, not a handle; it can't be passed to the uniform
    // setters.
    return i < 0 ? -1 : shader->deviceShader->uniforms[static_cast<size_t>(i)].unit;
}

// Booleans are sent as integers, just as ShaderM_SetUniformI does.
bool ShaderM_SetUniformB(int32_t handle, int count, const double values[4]) {
    return SetScalar<int32_t>(handle, count, values, true);
}
bool ShaderM_SetUniformI(int32_t handle, int count, const double values[4]) {
    return SetScalar<int32_t>(handle, count, values, true);
}
bool ShaderM_SetUniformF(int32_t handle, int count, const double values[4]) {
    return SetScalar<float>(handle, count, values, false);
}
bool ShaderM_SetUniformIArray(int32_t handle, int n, const int32_t* values) {
    return SetArray<int32_t>(handle, n, values, true);
}
bool ShaderM_SetUniformFArray(int32_t handle, int n, const float* values) {
    return SetArray<float>(handle, n, values, false);
}

bool ShaderM_SetUniformMatrixArray(int32_t handle, int matrices, const float* values) {
    const GpuUniform* u = UniformOf(handle);
    if (!u || matrices <= 0 || !values) return false;
    const size_t n = static_cast<size_t>(matrices) * 16;
    // A kind-1 shader gets each matrix transposed: the value at index 3, row 0 column 3, moves to
    // index 12. The copy leaves the caller's array untouched.
    if (u->rows == 4 && u->columns == 4 && g_Current->kind == 1) {
        std::vector<float> t(n);
        for (size_t m = 0; m < n; m += 16)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) t[m + static_cast<size_t>(c) * 4 + static_cast<size_t>(r)] = values[m + static_cast<size_t>(r) * 4 + static_cast<size_t>(c)];
        Send(handle, t.data(), static_cast<uint32_t>(matrices) * 4, false);
    } else {
        Send(handle, values, static_cast<uint32_t>(matrices) * 4, false);
    }
    return true;
}

void Shader_SetPending(CShader* shader) {
    g_Pending = shader;
    // Going back to the current shader before Shader_Apply clears the flag, since nothing is left
    // to change.
    g_Dirty = g_Pending != g_Current;
}
CShader* Shader_GetPending() { return g_Pending; }
CShader* Shader_GetCurrent() { return g_Current; }
bool Shader_IsDirty() { return g_Dirty; }

// Forgets the selection without telling the device.
void Shader_ResetSelection() {
    g_Pending = g_Current = nullptr;
    g_Dirty = false;
    g_RenderSettings.baseStage = 0;
}

void Shader_Apply() {
    // Vertices batched so far belong to the previous shader and must be drawn before the switch.
    GraphicsFlush();
    // Set ahead of the uploads below, because the uniform setters resolve their handles against
    // g_Current.
    g_Current = g_Pending;
    g_Dirty = false;
    ShaderM_Set(g_Current);
    CShader* s = g_Current;
    if (!s) {
        g_RenderSettings.baseStage = 0;
        return;
    }
    UploadMatrices(s);
    g_RenderSettings.baseStage = static_cast<uint32_t>(s->baseTextureSampler);
    float colours[LIGHT_COUNT * 4];
    // Four components per light, so i / 4 is the light: with a flag of 0 a disabled one is sent as
    // black, while its direction and position still go out unchanged.
    for (int i = 0; i < LIGHT_COUNT * 4; ++i)
        colours[i] = static_cast<float>(static_cast<double>(g_Lights.colour[i]) * static_cast<double>(g_Lights.enabled[i / 4]));
    float ambient[4];
    // The lowest byte comes first: 0xFF000080 gives about (0.5, 0, 0, 1).
    for (int b = 0; b < 4; ++b) ambient[b] = static_cast<float>((g_Lights.ambient >> (8 * b)) & 0xFF) / 255.0f;
    ShaderM_SetUniformFArray(s->ambientHandle, 4, ambient);
    ShaderM_SetUniformFArray(s->lightDirectionHandle, LIGHT_COUNT * 4, g_Lights.direction);
    ShaderM_SetUniformFArray(s->lightColourHandle, LIGHT_COUNT * 4, colours);
    ShaderM_SetUniformFArray(s->lightPositionHandle, LIGHT_COUNT * 4, g_Lights.posRange);
    const double lighting[4] = {g_Lights.lighting ? 1.0 : 0.0, 0, 0, 0};
    ShaderM_SetUniformB(s->lightingHandle, 1, lighting);
}

// Drops the device shaders but keeps the table, so names and indices stay valid. The selection is
// cleared first, so nothing current points at a shader without its device side.
void Shader_ReleaseDevice() {
    Shader_ResetSelection();
    for (int32_t i = 0; i < g_ShaderCount; ++i)
        if (CShader* s = g_Shaders[i]; s->deviceShader) {
            ShaderM_FreeShader(s->deviceShader);
            delete s->deviceShader;
            s->deviceShader = nullptr;
        }
}

// Only the current shader needs new matrices; a pending one receives them in Shader_Apply.
void Shader_MatricesChanged() {
    if (g_Current && g_Current->deviceShader) UploadMatrices(g_Current);
}
