// Game shaders on the recording device: the SHDR chunk as the writer lays it out
// (slots, missing and broken stages, extended entries, damaged offsets), the
// compile reports, selecting and resetting, the uniform lookup and the register
// layouts the setters send, the built-in uniforms and the texture stages.
#include <cstring>
#include <random>

#include "BuiltinCall.h"
#include "FormImage.h"
#include "FormWriter.h"
#include "Files/Base/Form_Image.h"
#include "Files/Graphics_API/Graphics_Light.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Run/Run_ErrorPolicy.h"
#include "Files/Runner/Runner_Load.h"
#include "GraphicsFixture.h"
#include "ShaderTestTexts.h"
#include "TextureFixture.h"

// Declared at global scope on purpose: inside namespace gfx it would name a different function,
// and the call in SetUp would not link.
void InitShaderFunctions();

namespace fw = formwriter;

namespace gfx {
namespace {

using namespace shader_texts;

// Slots 4 and 5 take the vertex and fragment text. A null pointer leaves its slot unset, which is
// how the tests make a shader with a missing stage. The three attribute names are the same for
// every shader, whatever its text declares.
fw::Shader Make(const char* name, const char* vs, const char* fs, uint32_t kind = 1) {
    fw::Shader s;
    s.name = name;
    s.kind = kind;
    if (vs) s.sources[4] = vs;
    if (fs) s.sources[5] = fs;
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

// Loads shaders through the real chunk reader: a test adds entries to form_, Load builds them into
// image_ and reads that. The image is a member, so its bytes outlive the load and stay put until
// the next build.
class ShaderTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Turns a corrupt-data report into a thrown Corrupt, which Load and the damage tests
        // catch.
        Form_SetCorruptHandler(ThrowCorrupt);
        // The function table, the error state and the lights are global, so each is emptied here;
        // otherwise a test would see what the one before it left behind.
        Code_Function_Free();
        InitShaderFunctions();
        ResetErrors();
        g_Lights = LightTable();
    }
    void TearDown() override {
        // Shaders own device objects, so they are freed first, and the base TearDown runs last
        // while nothing here needs the device any more.
        Shader_Free();
        Form_FreeResources();
        Form_SetCorruptHandler(nullptr);
        Error_SetPolicy(ErrorPolicy{});
        Code_Function_Free();
        ResetErrors();
        g_Lights = LightTable();
        DeviceTest::TearDown();
    }
    // Builds the form and reads it; the corrupt-data message, empty when it loaded.
    std::string Load() {
        image_ = form_.build();
        EXPECT_FALSE(image_.empty()) << form_.error();
        try {
            // A corrupt chunk ends the reading by a throw, so entries read before it may remain in
            // the table until Shader_Free.
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& c) {
            return c.message;
        }
        return "";
    }
    // The last constant upload of uniform `index` as floats.
    std::vector<float> Floats(const RecordingDevice::ConstantCall& c) {
        // An upload is kept as raw 32-bit words, so their bits are copied into floats. Integer
        // uploads are not meant for this; the tests read their words directly.
        std::vector<float> f(c.words.size());
        std::memcpy(f.data(), c.words.data(), f.size() * 4);
        return f;
    }
    // Searches from the newest call back and gives null when the uniform was not sent. The pointer
    // leads into dev->constantCalls, so it must not be used after that list is cleared or grows.
    const RecordingDevice::ConstantCall* LastUpload(int32_t handle) {
        for (auto it = dev->constantCalls.rbegin(); it != dev->constantCalls.rend(); ++it)
            if (it->index == static_cast<uint32_t>(handle)) return &*it;
        return nullptr;
    }

    fw::Form form_;
    fw::Image image_;
};

TEST_F(ShaderTest, TheChunkFillsTheTableSkippingEmptySlotsAndMarksWhatDidNotCompile) {
    form_.addShader(Make("sh_pass", PASS_VERTEX, PASS_FRAGMENT));
    form_.addEmptySlot("SHDR");
    form_.addShader(Make("sh_nofragment", PASS_VERTEX, nullptr));
    form_.addShader(Make("sh_broken", PASS_VERTEX, BROKEN_FRAGMENT));
    // Installed before the load, because compile failures are reported while the chunk is read.
    Run_InstallErrorPolicy();
    LogCapture log;
    ASSERT_EQ(Load(), "");
    ASSERT_EQ(Shader_Count(), 3);  // the empty slot takes no index
    EXPECT_STREQ(Shader_Get(0)->name, "sh_pass");
    EXPECT_STREQ(Shader_Get(1)->name, "sh_nofragment");
    EXPECT_EQ(Shader_Get(2)->index, 2);
    EXPECT_EQ(Call("shader_is_compiled", {0}), 1);
    EXPECT_EQ(Call("shader_is_compiled", {1}), 0);
    EXPECT_EQ(Call("shader_is_compiled", {2}), 0);
    EXPECT_STREQ(Shader_Get(1)->error, "Invalid shader");
    EXPECT_EQ(LogCapture::Count("Invalid shader (is it marked as incompatible type for this target?) \"sh_nofragment\":\n"), 1);
    EXPECT_EQ(LogCapture::Count("Error in fragment shader \"sh_broken\""), 1);
    EXPECT_EQ(Shader_Get(2)->fragmentError, 1);
    // The fragment failure was reported with the shader heading, and the game goes on.
    EXPECT_NE(TakeReport().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken"), std::string::npos);
    EXPECT_FALSE(g_ErrorShown);
}

TEST_F(ShaderTest, SelectingAShaderThatDidNotCompileReportsItAndDrawsWithTheDevicesOwn) {
    form_.addShader(Make("sh_pass", PASS_VERTEX, PASS_FRAGMENT));
    form_.addShader(Make("sh_nofragment", PASS_VERTEX, nullptr));
    Run_InstallErrorPolicy();
    ASSERT_EQ(Load(), "");
    // Drops whatever the load reported, so the report checked below can only come from shader_set.
    ResetErrors();
    Call("shader_set", {1});
    EXPECT_NE(TakeReport().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_nofragment"), std::string::npos);
    // Id 0 stands for the device's own shader, and the draw below must use it too.
    EXPECT_EQ(dev->currentShader, 0u);
    Quad(nullptr, 0, 0, 4, 4);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].shader, 0u);
}

TEST_F(ShaderTest, ShaderSetDrawsWhatWasBatchedFirstAndResetGoesBack) {
    form_.addShader(Make("sh_pass", PASS_VERTEX, PASS_FRAGMENT));
    ASSERT_EQ(Load(), "");
    // Draws record the device's id for a shader, not its index in the table, so the id is fetched
    // for the comparison.
    const uint32_t id = Shader_Get(0)->deviceShader->id;
    Quad(nullptr, 0, 0, 4, 4);
    Call("shader_set", {0});
    Quad(nullptr, 0, 0, 4, 4);
    Call("shader_reset");
    Quad(nullptr, 0, 0, 4, 4);
    GraphicsFlush();
    // Each change of shader closes the batch. Without that the three quads, alike in all else,
    // could end up in one draw under the last shader.
    ASSERT_EQ(dev->draws.size(), 3u);
    EXPECT_EQ(dev->draws[0].shader, 0u);
    EXPECT_EQ(dev->draws[1].shader, id);
    EXPECT_EQ(dev->draws[2].shader, 0u);
    // The shader already current is not applied again; -1 is no shader.
    const size_t sets = dev->shaderSets.size();
    Call("shader_set", {-1});
    EXPECT_EQ(dev->shaderSets.size(), sets);
    Call("shader_set", {0});
    Call("shader_set", {0});
    // After the reset no shader is current, so -1 changes nothing, the first 0 is applied and the
    // second 0 is skipped: one more set in all.
    EXPECT_EQ(dev->shaderSets.size(), sets + 1);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ShaderTest, ArgumentErrorsAreReportedAndTheGameGoesOn) {
    ASSERT_EQ(Load(), "");  // no SHDR: an empty table
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    // With an empty table even handle 0 is illegal. Some messages carry another name than the
    // function called: shader_reset reports as shader_set, and the matrix array setter drops its
    // last word. A matrix needs 16 values, so 15 are refused.
    const Case cases[] = {
        {"shader_set", {0}, "Illegal shader handle"},
        {"shader_set", {}, "shader_set: Illegal argument count"},
        {"shader_set", {"text"}, "Illegal argument type"},
        {"shader_reset", {1}, "shader_set: Illegal argument count"},
        {"shader_is_compiled", {3}, "Illegal shader handle"},
        {"shader_get_uniform", {0}, "shader_get_uniform: Illegal argument count"},
        {"shader_get_uniform", {0, 1}, "Illegal argument type"},
        {"shader_get_sampler_index", {0, "s"}, "Illegal shader handle"},
        {"shader_set_uniform_f", {0}, "shader_set_uniform_f: Illegal argument count"},
        {"shader_set_uniform_i", {0, 1, 2, 3, 4, 5}, "shader_set_uniform_i: Illegal argument count"},
        {"shader_set_uniform_f", {0, "x"}, "Illegal argument type"},
        {"shader_set_uniform_i_array", {0, 3}, "Illegal argument type"},
        {"shader_set_uniform_matrix_array", {0, std::vector<double>(15, 1.0)}, "Illegal array count"},
        {"shader_set_uniform_matrix_array", {0}, "shader_set_uniform_matrix: Illegal argument count"},
        {"shaders_are_supported", {1}, "shaders_are_supported: Illegal argument count"},
        {"texture_set_stage", {0}, "texture_set_stage: Illegal argument count"},
        {"texture_set_stage", {"a", 0}, "Illegal argument type"},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        Value result;
        Value_SetReal(&result, 0);
        // One slot more than the arguments, so data() points at a real element even for a call
        // without any.
        std::vector<Value> values(c.args.size() + 1);
        // The routine gets copies, which are freed after the call, so the const table keeps its
        // own values.
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values.data());
        for (Value& v : values) Value_Free(&v);
        Value_Free(&result);
        EXPECT_EQ(TakeError(), c.message) << c.name;
        // An argument error is recorded but must not count as shown, which is what lets the game
        // go on.
        EXPECT_FALSE(g_ErrorShown) << c.name;
    }
    EXPECT_EQ(Call("shaders_are_supported"), 1);
}

TEST_F(ShaderTest, TheUnderscoredNameIsFoundFirstAndTheBuiltInNamesAreBound) {
    // Handles follow the order of declaration, with samplers counted apart: tint 0, _tint 1,
    // tw_Matrices 2, tw_AmbientColour 3, tw_LightingEnabled 4, and among the samplers other 0 and
    // tw_BaseTexture 1.
    const char* vs = R"(
uniform vec4 tint;
uniform vec4 _tint;
uniform mat4 tw_Matrices[5];
uniform vec4 tw_AmbientColour;
uniform bool tw_LightingEnabled;
uniform sampler2D other;
uniform sampler2D tw_BaseTexture;
void main() {}
)";
    form_.addShader(Make("sh_names", vs, PASS_FRAGMENT));
    ASSERT_EQ(Load(), "");
    const CShader* s = Shader_Get(0);
    // Asking for "tint" looks for "_tint" first, so the answer is 1 although a plain tint exists
    // at 0.
    EXPECT_EQ(Call("shader_get_uniform", {0, "tint"}), 1);
    EXPECT_EQ(Call("shader_get_uniform", {0, "_tint"}), 1);  // no "__tint": the name itself
    EXPECT_EQ(Call("shader_get_uniform", {0, "missing"}), -1);
    EXPECT_EQ(Call("shader_get_sampler_index", {0, "tw_BaseTexture"}), 1);
    EXPECT_EQ(s->baseTextureSampler, 1);
    EXPECT_EQ(s->matricesHandle, 2);
    EXPECT_EQ(s->ambientHandle, 3);
    EXPECT_EQ(s->lightingHandle, 4);
    // A built-in name the text does not declare keeps the handle -1.
    EXPECT_EQ(s->lightDirectionHandle, -1);
}

TEST_F(ShaderTest, ApplyingAShaderUploadsTheDeviceMatricesAmbientAndLighting) {
    const char* vs = R"(
uniform mat4 tw_Matrices[5];
uniform vec4 tw_AmbientColour;
uniform vec4 tw_Lights_Colour[8];
uniform bool tw_LightingEnabled;
void main() {}
)";
    // The same text is added under two kinds, so any difference in the uploads comes from the kind
    // alone.
    form_.addShader(Make("sh_row", vs, PASS_FRAGMENT, 1));
    form_.addShader(Make("sh_column", vs, PASS_FRAGMENT, 2));
    ASSERT_EQ(Load(), "");
    float world[16];
    Matrix_Identity(world);
    world[12] = 5;  // a translation: its place shows whether the matrix was transposed
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    // Each light has four floats, so light 1 starts at 4 and light 2 at 8.
    g_Lights.colour[4] = 0.5f;  // light 1's red, enabled
    g_Lights.enabled[1] = 1;
    g_Lights.colour[8] = 0.25f;  // light 2's red, not enabled
    g_Lights.lighting = true;
    for (int32_t shader : {0, 1}) {
        dev->constantCalls.clear();
        Call("shader_set", {shader});
        const CShader* s = Shader_Get(shader);
        const auto* m = LastUpload(s->matricesHandle);
        ASSERT_NE(m, nullptr);
        // Five matrices of four registers each.
        EXPECT_EQ(m->registers, 20u);
        // Sixteen floats per matrix put matrix 2 at 32. The translation at element 12 is row 3,
        // column 0; transposed it moves to row 0, column 3, so it is found at 35 for kind 1 and at
        // 44 for kind 2.
        const std::vector<float> f = Floats(*m);
        // Matrix 2 is the world: kind 1 gets it transposed (the translation in column 3).
        EXPECT_EQ(f[32 + (shader == 0 ? 3 : 12)], 5.0f) << shader;
        const auto* ambient = LastUpload(s->ambientHandle);
        ASSERT_NE(ambient, nullptr);
        EXPECT_EQ(Floats(*ambient), (std::vector<float>{1, 1, 1, 1}));
        const std::vector<float> colours = Floats(*LastUpload(s->lightColourHandle));
        // Eight lights of four floats. Light 2 has a colour but is not enabled, so it is sent as
        // 0.
        ASSERT_EQ(colours.size(), 32u);
        EXPECT_EQ(colours[4], 0.5f);
        EXPECT_EQ(colours[8], 0.0f);
        const auto* lighting = LastUpload(s->lightingHandle);
        ASSERT_NE(lighting, nullptr);
        EXPECT_TRUE(lighting->integer);
        EXPECT_EQ(lighting->words[0], 1u);
    }
    // A matrix change while a shader is current sends the matrices again.
    dev->constantCalls.clear();
    // The matrix is the same as before and is sent all the same. Shader 1 is the current one,
    // being the last the loop selected.
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    ASSERT_NE(LastUpload(Shader_Get(1)->matricesHandle), nullptr);
    Call("shader_reset");
    EXPECT_EQ(g_RenderSettings.baseStage, 0u);
}

TEST_F(ShaderTest, TheSettersLayValuesOutInRegisters) {
    const char* vs = R"(
uniform float one;
uniform vec3 three;
uniform vec4 four[2];
uniform mat4 matrices[2];
uniform mat3 rotation;
uniform ivec2 pair;
void main() {}
)";
    form_.addShader(Make("sh_setters", vs, PASS_FRAGMENT, 1));
    ASSERT_EQ(Load(), "");
    Call("shader_set", {0});
    // These are the handles by order of declaration in the text above.
    const int32_t one = 0, three = 1, four = 2, matrices = 3, rotation = 4, pair = 5;
    using F = std::vector<float>;
    // One row: the setter call, the uniform it aims at, and the number of registers and the floats
    // that must reach the device.
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t handle;
        uint32_t registers;
        F values;
    };
    // One whole matrix and four values left over. The uniform has room for two matrices, but the
    // incomplete second one is not sent.
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[static_cast<size_t>(i)] = i;
    // A register holds four floats. Transposing turns rows into columns: of the values 0 to 15 the
    // first register gets 0, 4, 8, 12. A 3x3 block of 1 to 9 gives 1, 4, 7 and a padding 0 in its
    // first register.
    const Case cases[] = {
        {"f(h, 1) is (1, 0, 0, 0)", [&] { Call("shader_set_uniform_f", {one, 1}); }, one, 1, F{1, 0, 0, 0}},
        {"five values on a vec3 fill two registers",
         [&] { Call("shader_set_uniform_f_array", {three, std::vector<double>{1, 2, 3, 4, 5}}); }, three, 1,
         F{1, 2, 3, 0}},  // the uniform has one register: only it is sent
        {"eight values on vec4[2] go as they are",
         [&] { Call("shader_set_uniform_f_array", {four, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}}); }, four, 2,
         F{1, 2, 3, 4, 5, 6, 7, 8}},
        {"twenty values send one matrix, transposed for kind 1",
         [&] { Call("shader_set_uniform_matrix_array", {matrices, twenty}); }, matrices, 4,
         F{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
        {"a 3x3 array block is transposed for kind 1, rows padded to registers",
         [&] { Call("shader_set_uniform_f_array", {rotation, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}); },
         rotation, 3, F{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}},
    };
    for (const Case& c : cases) {
        // Without this a setter that sent nothing could pass on an upload from an earlier row.
        dev->constantCalls.clear();
        c.call();
        const auto* up = LastUpload(c.handle);
        ASSERT_NE(up, nullptr) << c.what;
        EXPECT_EQ(up->registers, c.registers) << c.what;
        EXPECT_EQ(Floats(*up), c.values) << c.what;
    }
    // Integers go as integers, truncated.
    dev->constantCalls.clear();
    // Truncation goes toward zero, so -2.5 becomes -2; rounding down would give -3.
    Call("shader_set_uniform_i", {pair, 3.9, -2.5});
    const auto* up = LastUpload(pair);
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->integer);
    EXPECT_EQ(static_cast<int32_t>(up->words[0]), 3);
    EXPECT_EQ(static_cast<int32_t>(up->words[1]), -2);
    // Handles that name nothing send nothing.
    dev->constantCalls.clear();
    // -1 is what shader_get_uniform returns for a missing name, so a game may pass it on freely;
    // 99 is past the last uniform. Neither raises an error.
    Call("shader_set_uniform_f", {-1, 1});
    Call("shader_set_uniform_f", {99, 1});
    EXPECT_TRUE(dev->constantCalls.empty());
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ShaderTest, AnotherKindSendsMatricesAsTheyAre) {
    // Kind 2, with the matrix at handle 0 and the array at handle 1.
    form_.addShader(Make("sh_column", "uniform mat4 m; uniform vec3 v[2]; void main() {}", PASS_FRAGMENT, 2));
    ASSERT_EQ(Load(), "");
    Call("shader_set", {0});
    std::vector<double> sixteen(16);
    for (int i = 0; i < 16; ++i) sixteen[static_cast<size_t>(i)] = i;
    dev->constantCalls.clear();
    Call("shader_set_uniform_matrix_array", {0, sixteen});
    ASSERT_NE(LastUpload(0), nullptr);
    // Element 1 is still 1; a transposed matrix would have 4 there.
    EXPECT_EQ(Floats(*LastUpload(0))[1], 1.0f);
    Call("shader_set_uniform_f_array", {1, std::vector<double>{1, 2, 3, 4, 5}});
    // Each vec3 fills one register, three values and a 0. The array has two registers, so the
    // fourth and fifth values are sent as well, unlike on the single vec3 in the test above.
    EXPECT_EQ(Floats(*LastUpload(1)), (std::vector<float>{1, 2, 3, 0, 4, 5, 0, 0}));
}

TEST_F(ShaderTest, TextureStagesAndTexelSizes) {
    ASSERT_EQ(Load(), "");
    const int32_t tex = Texture_Create(16, 8, false);
    ASSERT_GE(tex, 0);
    // Stage 8 is the highest one accepted.
    Call("texture_set_stage", {8, tex});
    Call("texture_set_stage", {9, tex});  // outside 0 .. 8: nothing
    EXPECT_EQ(TakeError(), "");
    // Without a usable texture the texel size is 1, not an error.
    EXPECT_EQ(Call("texture_get_texel_width", {-1}), 1);
    // Both sizes are powers of two, so the quotients are exact and can be compared without a
    // tolerance.
    EXPECT_EQ(Call("texture_get_texel_width", {tex}), 1.0 / 16);
    EXPECT_EQ(Call("texture_get_texel_height", {tex}), 1.0 / 8);
    EXPECT_EQ(Call("texture_get_texel_width", {Arg::Pointer(0x12345678)}), 1);  // never taken as an address
    Texture_Free(tex);
}

TEST_F(ShaderTest, ExtendedEntriesKeepTheirBlobs) {
    fw::Shader s = Make("sh_ext", PASS_VERTEX, PASS_FRAGMENT);
    s.version = 2;
    // A version 2 entry has six blobs. The first four land in blobs and the last two in
    // extraBlobs, so extraBlobs[1] is the sixth. An empty blob is kept as a null pointer.
    s.blobs = {fw::Image{1, 2, 3}, fw::Image{}, fw::Image{9}, fw::Image{4, 4}, fw::Image{5}, fw::Image{6, 6}};
    form_.addShader(s);
    fw::Shader v1 = Make("sh_v1", PASS_VERTEX, PASS_FRAGMENT, 3);
    v1.version = 1;
    v1.blobs[0] = fw::Image{7};
    // The fifth blob is set all the same, to show that it does not turn up in extraBlobs after
    // loading.
    v1.blobs[4] = fw::Image{8};  // version 1 has no fifth blob
    form_.addShader(v1);
    ASSERT_EQ(Load(), "");
    const CShader* a = Shader_Get(0);
    ASSERT_NE(a->blobs[0], nullptr);
    EXPECT_EQ(a->blobLengths[0], 3u);
    EXPECT_EQ(a->blobs[0][2], 3);
    EXPECT_EQ(a->blobs[1], nullptr);
    EXPECT_EQ(a->blobLengths[3], 2u);
    ASSERT_NE(a->extraBlobs[1], nullptr);
    EXPECT_EQ(a->extraBlobs[1][0], 6);
    EXPECT_EQ(a->kind, 1u);
    const CShader* b = Shader_Get(1);
    EXPECT_EQ(b->kind, 3u);  // bit 31 cleared
    EXPECT_EQ(b->blobs[0][0], 7);
    EXPECT_EQ(b->extraBlobs[0], nullptr);
    EXPECT_EQ(Call("shader_is_compiled", {0}), 1);
}

TEST_F(ShaderTest, OffsetsOutsideTheChunkOrFileAreCorrupt) {
    // Damage gets the finished image and changes it in place. An empty message means that any
    // refusal will do.
    struct Case {
        const char* what;
        std::function<void(fw::Image&, size_t)> damage;  // content offset of SHDR
        const char* message;
    };
    // The chunk begins with the entry count, then one offset per entry, and an entry begins with
    // the offset of a text. Offsets count from the start of the file. A count of 100000 would need
    // 400000 bytes of offsets, far more than this chunk has.
    const Case cases[] = {
        {"entry past the chunk", [](fw::Image& im, size_t c) { fw::PokeU32(im, c + 4, static_cast<uint32_t>(im.size() + 64)); },
         "a shader entry lies outside its chunk"},
        {"table larger than the chunk", [](fw::Image& im, size_t c) { fw::PokeU32(im, c, 100000); }, ""},
        {"text past the file", [](fw::Image& im, size_t c) {
             const uint32_t entry = *fw::PeekU32(im, c + 4);
             fw::PokeU32(im, entry, static_cast<uint32_t>(im.size() + 10));
         }, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a new form with one shader, so damage does not add up.
        form_ = fw::Form();
        form_.addShader(Make("sh", PASS_VERTEX, PASS_FRAGMENT));
        image_ = form_.build();
        c.damage(image_, *fw::ChunkContent(image_, "SHDR"));
        std::string message;
        try {
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& e) {
            message = e.message;
        }
        EXPECT_NE(message, "") << c.what;
        if (*c.message) {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
        // A refused load may already have filled part of the table, which the next case must not
        // find.
        Shader_Free();
    }
    // An attribute count that runs past the chunk.
    form_ = fw::Form();
    fw::Shader s = Make("sh", PASS_VERTEX, PASS_FRAGMENT);
    // Four times this count is 2 to the 32nd, which is 0 in 32-bit arithmetic, so a bounds check
    // that multiplied in 32 bits would let it through.
    s.attributeCountWord = 0x40000000;
    form_.addShader(s);
    EXPECT_NE(Load().find("attribute count"), std::string::npos);
}

// Random words written over the chunk: every load either reads or refuses the
// file, never reading outside it (the address sanitizer watches).
TEST_F(ShaderTest, DamagedChunksNeverReadOutsideTheFile) {
    form_.addShader(Make("sh_a", PASS_VERTEX, PASS_FRAGMENT));
    fw::Shader ext = Make("sh_b", PASS_VERTEX, TINT_FRAGMENT);
    ext.version = 2;
    ext.blobs[0] = fw::Image{1, 2, 3, 4};
    form_.addShader(ext);
    const fw::Image clean = form_.build();
    const size_t content = *fw::ChunkContent(clean, "SHDR");
    // The word just before the content is the chunk's length in bytes; a quarter of it is the
    // number of words that can be overwritten.
    const size_t words = (*fw::PeekU32(clean, content - 4)) / 4;
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(52);
    int refused = 0;
    for (int run = 0; run < 300; ++run) {
        // The image is copied into a block of exactly its size.
        std::vector<uint8_t> im = clean;
        for (int k = 0; k < 3; ++k) {
            // Staying below words keeps the write inside the chunk, so the test itself never
            // writes past the image.
            const size_t w = random() % words;
            // About one value in three is any 32-bit number. The rest lie below the file size plus
            // 64, so they look like real offsets, and a few point just past the end.
            const uint32_t value = random() % 3 == 0 ? random() : static_cast<uint32_t>(random() % (im.size() + 64));
            std::memcpy(im.data() + content + 4 * w, &value, 4);
        }
        try {
            Form_ProcessChunks(im.data(), im.size());
        } catch (const Corrupt&) {
            ++refused;
        }
        // Freed after every run, refused or not, so shaders and resources do not pile up over the
        // 300 loads.
        Shader_Free();
        Form_FreeResources();
    }
    // At least one refusal shows that the damage does reach the reader's checks.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace gfx
