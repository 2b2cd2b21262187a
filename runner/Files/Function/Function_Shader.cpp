// The shader built-ins: selecting a shader, finding and setting its uniforms,
// and the texture stages shaders sample.
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;

bool IsReal(const V* a, int i) { return a[i].Kind() == VALUE_REAL; }
// Accepts a plain number or one of the integer and pointer kinds. Callers must then branch on the
// kind, since a real is read from the real field and the others from v64.
bool IsIntegral(const V* a, int i) {
    const uint32_t k = a[i].Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}
// Reads the real field without looking at the kind, so callers test IsReal first, or the kind
// itself. A handle given as 2.9 becomes 2.
int32_t Trunc(const V* a, int i) { return Common_TruncToInt32(a[i].real); }
void Result(V* r, double d) { Value_SetReal(r, d); }

// The flush and apply every upload starts with.
void FlushAndApply() {
    // Geometry already queued has to be drawn before a uniform changes, or it would pick up the
    // new value. The pending shader is applied next, so the upload reaches the shader that was
    // selected last.
    GraphicsFlush();
    if (Shader_IsDirty()) Shader_Apply();
}

// The shader argument of shader_set and shader_is_compiled: -1 for none, else
// a record; false (reported) for anything else.
bool ShaderArg(V* a, int argc, const char* countMessage, CShader*& shader, bool allowNone) {
    if (argc != 1) {
        Error_ShowAction(countMessage, false);
        return false;
    }
    // Only reals pass as handles here; an integer or pointer kind is refused with the type
    // message.
    if (!IsReal(a, 0)) {
        Error_ShowAction("Illegal argument type", false);
        return false;
    }
    const int32_t index = Trunc(a, 0);
    shader = Shader_Get(index);
    // With allowNone set, -1 succeeds and leaves the caller's pointer null, so a true result does
    // not promise a record. Any other index without a record falls through to the message.
    if (shader || (allowNone && index == -1)) return true;
    Error_ShowAction("Illegal shader handle", false);
    return false;
}

void F_ShaderSet(V* r, I*, I*, int argc, V* a) {
    // The result is -1 on success as well, so a script cannot tell from it whether the shader was
    // selected.
    Result(r, -1);
    CShader* shader = nullptr;
    if (!ShaderArg(a, argc, "shader_set: Illegal argument count", shader, true)) return;
    // For shader_set(-1) the pointer is null here, which selects no shader, the same pending state
    // that shader_reset asks for.
    Shader_SetPending(shader);
    if (Shader_IsDirty()) Shader_Apply();
}

void F_ShaderReset(V* r, I*, I*, int argc, V*) {
    Result(r, -1);
    if (argc != 0) {
        Error_ShowAction("shader_set: Illegal argument count", false);
        return;
    }
    // Draws queued under the current shader go out before the selection is cleared.
    GraphicsFlush();
    Shader_SetPending(nullptr);
    if (Shader_IsDirty()) Shader_Apply();
}

void F_ShaderIsCompiled(V* r, I*, I*, int argc, V* a) {
    Result(r, 0);
    CShader* shader = nullptr;
    if (!ShaderArg(a, argc, "shader_set: Illegal argument count", shader, false)) return;
    // ShaderArg was called without allowNone, so the pointer cannot be null at this point. A
    // record whose error field is set answers 0.
    Result(r, shader->error ? 0 : 1);
}

// The uniform and sampler rows differ only in the lookup, which is bound at compile time.
// Arguments are a real shader handle and a string name; whatever the lookup returns becomes the
// result, and -1 stays after any refused argument.
template <int32_t (*Lookup)(const CShader*, const char*)>
void GetByName(V* r, int argc, V* a, const char* countMessage) {
    Result(r, -1);
    if (argc != 2) {
        Error_ShowAction(countMessage, false);
        return;
    }
    if (!IsReal(a, 0) || a[1].Kind() != VALUE_STRING) {
        Error_ShowAction("Illegal argument type", false);
        return;
    }
    const CShader* shader = Shader_Get(Trunc(a, 0));
    if (!shader) {
        Error_ShowAction("Illegal shader handle", false);
        return;
    }
    // A string value may hold a null pointer; the lookup then gets an empty name instead.
    Result(r, Lookup(shader, a[1].str ? a[1].str : ""));
}
void F_ShaderGetUniform(V* r, I*, I*, int argc, V* a) {
    GetByName<ShaderM_GetUniform>(r, argc, a, "shader_get_uniform: Illegal argument count");
}
void F_ShaderGetSamplerIndex(V* r, I*, I*, int argc, V* a) {
    GetByName<ShaderM_GetSamplerIndex>(r, argc, a, "shader_get_sampler_index: Illegal argument count");
}

// Shared by the integer and float rows: argument 0 is the uniform handle and one to four values
// follow. The setter receives doubles in both cases, so any narrowing is left to it.
template <bool (*Setter)(int32_t, int, const double*)>
void SetScalar(V* r, int argc, V* a, const char* countMessage) {
    Result(r, -1);
    if (argc < 2 || argc > 5) {
        Error_ShowAction(countMessage, false);
        return;
    }
    // Every argument is checked before the flush, so a wrong kind in the last place still means
    // nothing is uploaded.
    for (int i = 0; i < argc; ++i)
        if (!IsReal(a, i)) {
            Error_ShowAction("Illegal argument type", false);
            return;
        }
    FlushAndApply();
    double values[4] = {};
    for (int i = 1; i < argc; ++i) values[i - 1] = a[i].real;
    // The handle is not counted. With arguments (5, 0.25, 0.5), argc is 3, so the setter gets
    // handle 5, count 2 and values 0.25, 0.5, 0, 0.
    Setter(Trunc(a, 0), argc - 1, values);
}
void F_ShaderSetUniformI(V* r, I*, I*, int argc, V* a) {
    SetScalar<ShaderM_SetUniformI>(r, argc, a, "shader_set_uniform_i: Illegal argument count");
}
void F_ShaderSetUniformF(V* r, I*, I*, int argc, V* a) {
    SetScalar<ShaderM_SetUniformF>(r, argc, a, "shader_set_uniform_f: Illegal argument count");
}

// The first row of an array argument; null (reported) when it is not an array
// or its first row is empty.
const ValueArrayRow* FirstRow(int argc, V* a) {
    if (argc < 2 || !IsReal(a, 0) || a[1].Kind() != VALUE_ARRAY) {
        Error_ShowAction("Illegal argument type", false);
        return nullptr;
    }
    // Flushing here spares the array routines from doing it, so they can upload as soon as they
    // have a row. An empty array is found only afterwards, when the flush has already happened.
    FlushAndApply();
    const ValueArray* array = a[1].arr;
    // Only row 0 is used; further rows of a two-dimensional array are ignored.
    const ValueArrayRow* row = array && array->rowCount > 0 ? &array->rows[0] : nullptr;
    if (!row || row->length <= 0) {
        Error_ShowAction("Illegal array count", false);
        return nullptr;
    }
    return row;
}
// The caller keeps i below the row's length, as there is no bounds check. The conversion's return
// value is not looked at, and d starts at 0 in case nothing is written to it.
double ElementReal(const ValueArrayRow* row, int32_t i) {
    double d = 0;
    Value_GetNumber(&row->elements[i], &d);
    return d;
}

void F_ShaderSetUniformIArray(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    const ValueArrayRow* row = FirstRow(argc, a);
    if (!row) return;
    std::vector<int32_t> values(static_cast<size_t>(row->length));
    // Each element is truncated, not rounded, so 1.9 is uploaded as 1.
    for (int32_t i = 0; i < row->length; ++i) values[static_cast<size_t>(i)] = Common_TruncToInt32(ElementReal(row, i));
    ShaderM_SetUniformIArray(Trunc(a, 0), row->length, values.data());
}
void F_ShaderSetUniformFArray(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    const ValueArrayRow* row = FirstRow(argc, a);
    if (!row) return;
    std::vector<float> values(static_cast<size_t>(row->length));
    for (int32_t i = 0; i < row->length; ++i) values[static_cast<size_t>(i)] = static_cast<float>(ElementReal(row, i));
    ShaderM_SetUniformFArray(Trunc(a, 0), row->length, values.data());
}

void F_ShaderSetUniformMatrix(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc < 1 || !IsReal(a, 0)) {
        Error_ShowAction("Illegal argument type", false);
        return;
    }
    FlushAndApply();
    float world[16];
    // Takes the world matrix as it stands at the time of the call; later changes to it do not
    // reach the uniform until this is called again.
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    ShaderM_SetUniformMatrixArray(Trunc(a, 0), 1, world);
}

void F_ShaderSetUniformMatrixArray(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 2) {
        Error_ShowAction("shader_set_uniform_matrix: Illegal argument count", false);
        return;
    }
    if (!IsReal(a, 0) || a[1].Kind() != VALUE_ARRAY) {
        Error_ShowAction("Illegal argument type", false);
        return;
    }
    FlushAndApply();
    const ValueArray* array = a[1].arr;
    const int32_t length = array && array->rowCount > 0 ? array->rows[0].length : 0;
    // Rounds down to whole matrices of 16 numbers. A row of 40 gives n = 32, so two matrices are
    // uploaded and the last 8 numbers dropped; a row of 15 gives 0 and is refused.
    const int32_t n = length / 16 * 16;
    if (n <= 0) {
        Error_ShowAction("Illegal array count", false);
        return;
    }
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<float>(ElementReal(&array->rows[0], i));
    ShaderM_SetUniformMatrixArray(Trunc(a, 0), n / 16, values.data());
}

void F_ShadersAreSupported(V* r, I*, I*, int argc, V*) {
    Result(r, 0);
    if (argc != 0) {
        Error_ShowAction("shaders_are_supported: Illegal argument count", false);
        return;
    }
    if (!g_GpuDevice) return;
    const GpuCaps& caps = g_GpuDevice->Caps();
    // The mask keeps the low 16 bits of each version word, so 0xFFFE0300 compares as 0x0300 and
    // passes. Both the vertex and pixel versions must reach 0x200.
    Result(r, (caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (caps.pixelShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0);
}

void F_TextureSetStage(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 2) {
        Error_ShowAction("texture_set_stage: Illegal argument count", false);
        return;
    }
    if (!IsReal(a, 0) || !IsIntegral(a, 1)) {
        Error_ShowAction("Illegal argument type", false);
        return;
    }
    const int32_t stage = Trunc(a, 0);
    // Stages 0 to 8 are accepted; others are ignored without a message and before anything is
    // flushed.
    if (stage < 0 || stage > 8) return;
    const int64_t value = a[1].Kind() == VALUE_REAL ? Common_TruncToInt32(a[1].real) : a[1].v64;
    // Queued draws must go out while the stage still holds its earlier texture.
    GraphicsFlush();
    bool known = false;
    DeviceTexture* texture = Texture_FromGameValue(value, known);
    // A number that names nothing below the table's size (a freed texture) unbinds the stage.
    if (known || (value >= 0 && value < Texture_Count())) GR_Texture_Set(static_cast<uint32_t>(stage), texture);
}

// Answers one texel's share of the texture's width or height: 256 texels across give 1 / 256 =
// 0.00390625. The result stays 1 when the argument has the wrong kind or no texture is found, and
// no message is shown.
template <bool Width>
void TexelSize(V* r, int argc, V* a) {
    Result(r, 1);
    if (argc < 1 || !IsIntegral(a, 0)) return;
    const int64_t value = a[0].Kind() == VALUE_REAL ? Common_TruncToInt32(a[0].real) : a[0].v64;
    bool known = false;
    const DeviceTexture* t = Texture_FromGameValue(value, known);
    if (t) Result(r, 1.0 / (Width ? t->Width() : t->Height()));
}
void F_TextureGetTexelWidth(V* r, I*, I*, int argc, V* a) { TexelSize<true>(r, argc, a); }
void F_TextureGetTexelHeight(V* r, I*, I*, int argc, V* a) { TexelSize<false>(r, argc, a); }

}  // namespace

void InitShaderFunctions() {
    // The last field is the argument count. The two scalar uniform rows carry -1 because they take
    // between two and five arguments, a range SetScalar checks itself.
    Function_Register({
        {"shader_set", F_ShaderSet, 1},
        {"shader_reset", F_ShaderReset, 0},
        {"shader_is_compiled", F_ShaderIsCompiled, 1},
        {"shader_get_uniform", F_ShaderGetUniform, 2},
        {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
        {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
        {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
        {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
        {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
        {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
        {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
        {"shaders_are_supported", F_ShadersAreSupported, 0},
        {"texture_set_stage", F_TextureSetStage, 2},
        {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
        {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
    });
}
