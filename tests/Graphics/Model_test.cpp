// 3D models on the recording device: the "100" text format written and read
// (layout, integer slots, round trips, damaged and truncated files), file names
// confined to the save area and the game folder, recordings made once per
// texture and recoloured, strips and fans turned into lists, and slot reuse.
#include <cstring>
#include <random>

#include "BuiltinCall.h"
#include "Files/FilesFixture.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Draw3D.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "GraphicsFixture.h"

void InitD3DFunctions();

namespace gfx {
namespace {

// The file world of the file tests (a game folder and a save area), used from a device test.
struct FilesWorld : FilesFixture {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using FilesFixture::Get;
    using FilesFixture::Log;
    using FilesFixture::Put;
    using FilesFixture::game;
    using FilesFixture::root;
    using FilesFixture::save;
};

class ModelTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        files.Start();
        Code_Function_Free();
        InitD3DFunctions();
        ResetErrors();
        g_DrawState = DrawState();
        Draw_Init();
    }
    void TearDown() override {
        D3DModel_FreeAll();
        Code_Function_Free();
        ResetErrors();
        g_DrawState = DrawState();
        Draw_Init();
        files.Stop();
        DeviceTest::TearDown();
    }
    static C3DModel* M(double index) { return D3DModel_Get(static_cast<int32_t>(index)); }
    // The vertices of every draw since the last clear, in order.
    std::vector<uint8_t> DrawnBytes() {
        GraphicsFlush();
        std::vector<uint8_t> all;
        for (const auto& d : dev->draws) all.insert(all.end(), d.bytes.begin(), d.bytes.end());
        return all;
    }

    FilesWorld files;
};

TEST_F(ModelTest, TheTextFormatHasItsTagCountAndTenValuesALine) {
    const double m = Call("d3d_model_create");
    Call("d3d_model_vertex_colour", {m, 1.5, -2, 3, 255, 0.5});
    EXPECT_EQ(M(m)->ToText(), "100\n1\n3     1.5000    -2.0000     3.0000   255.0000     0.5000     0.0000     0.0000     0.0000"
                              "     0.0000     0.0000\n");
    Call("d3d_model_save", {m, "models/one.txt"});
    EXPECT_EQ(FilesWorld::Get(files.save + "models/one.txt"), M(m)->ToText());
}

TEST_F(ModelTest, SavedModelsLoadBackAndDrawTheSame) {
    const double m = Call("d3d_model_create");
    Call("d3d_model_cylinder", {m, 0, 0, 0, 10, 10, 20, 2, 1, 1, 7});
    Call("d3d_model_block", {m, 1, 2, 3, 4, 5, 6, 1, 1});
    Call("d3d_model_primitive_begin", {m, PR_TRIANGLESTRIP});
    for (int i = 0; i < 5; ++i) Call("d3d_model_vertex_normal_texture_colour", {m, i, i * 2, 0, 0, 0, 1, 0.25, 0.5, 0x00FF00 + i, 1});
    Call("d3d_model_primitive_end", {m});
    Call("d3d_model_save", {m, "m.txt"});
    const double n = Call("d3d_model_create");
    EXPECT_EQ(Call("d3d_model_load", {n, "m.txt"}), 1);
    ASSERT_EQ(M(n)->commands.size(), 9u);
    EXPECT_EQ(M(n)->commands[0].values[8].i, 1);  // closed
    EXPECT_EQ(M(n)->commands[0].values[9].i, 7);  // steps
    EXPECT_EQ(M(n)->commands[2].values[0].f, 5.0f);                      // the strip's kind
    EXPECT_EQ(M(n)->commands[3].values[8].i, 0x00FF00);                  // a colour slot
    EXPECT_EQ(M(n)->ToText(), M(m)->ToText());
    Call("d3d_model_draw", {m, 0, 0, 0, -1});
    const std::vector<uint8_t> first = DrawnBytes();
    dev->draws.clear();
    Call("d3d_model_draw", {n, 0, 0, 0, -1});
    EXPECT_EQ(DrawnBytes(), first);
    EXPECT_FALSE(first.empty());
}

TEST_F(ModelTest, DamagedFilesAreRefusedOrReadOnlyAsFarAsTheyGo) {
    struct Case {
        const char* what;
        std::string text;
        bool loaded;
        size_t commands;
    };
    const Case cases[] = {
        {"a last line without its end", "100\n2\n2 1 2 3\n2 4 5 6", true, 2},
        {"CR LF line ends", "100\r\n1\r\n11 0 0 0 1 1 1 1 1 1 12\r\n", true, 1},
        {"a wrong tag", "101\n1\n2 1 2 3\n", false, 0},
        {"an empty file", "", false, 0},
        {"a count past the lines", "100\n1000000000\n2 1 2 3\n", true, 1},
        {"a negative count", "100\n-5\n2 1 2 3\n", true, 0},
        {"no count", "100\n", true, 0},
        {"short lines", "100\n2\n3\n7 1\n", true, 2},
        {"a huge colour", "100\n1\n3 0 0 0 1e30 1\n", true, 1},
    };
    for (const Case& c : cases) {
        C3DModel model;
        model.AddCommand(MODEL_END, {});
        EXPECT_EQ(model.FromText(c.text.data(), c.text.size()), c.loaded) << c.what;
        EXPECT_EQ(model.commands.size(), c.commands) << c.what;
    }
    C3DModel model;
    const std::string huge = "100\n1\n3 0 0 0 1e30 1\n";
    model.FromText(huge.data(), huge.size());
    EXPECT_EQ(model.commands[0].values[3].i, INT32_MIN);
}

// Random damage to a model text: every read stays inside the bytes (the address
// sanitizer watches a block of exactly the text's size) and gives a model.
TEST_F(ModelTest, RandomlyDamagedTextsNeverReadOutsideTheirBytes) {
    C3DModel source;
    source.AddCommand(MODEL_BEGIN, {ModelCommand::Slot{4.0f}});
    for (int i = 0; i < 6; ++i) source.AddCommand(MODEL_VERTEX, {ModelCommand::Slot{float(i)}, ModelCommand::Slot{1.0f}, ModelCommand::Slot{2.0f}});
    source.AddCommand(MODEL_END, {});
    const std::string clean = source.ToText();
    std::mt19937 random(179);
    const char alphabet[] = "0123456789 .-e\n\r\0x";
    for (int run = 0; run < 2000; ++run) {
        std::string text = clean;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
                case 1: text.erase(at, 1 + random() % 5); break;
                default: text.resize(at); break;
            }
            if (text.empty()) break;
        }
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        C3DModel model;
        model.FromText(exact.get(), text.size());
        EXPECT_LE(model.commands.size(), clean.size());
        D3D_SetPrimitiveSink(nullptr);
        model.Draw(0, 0, 0, -1);  // whatever was read replays without harm
    }
    GraphicsFlush();
}

TEST_F(ModelTest, FileNamesStayInTheSaveAreaAndTheGameFolder) {
    const double m = Call("d3d_model_create");
    FilesWorld::Put(files.game + "/shipped.txt", "100\n1\n2 1 2 3\n");
    FilesWorld::Put(files.root + "/other/outside.txt", "100\n1\n2 1 2 3\n");
    EXPECT_EQ(Call("d3d_model_load", {m, "shipped.txt"}), 1);
    EXPECT_EQ(M(m)->commands.size(), 1u);
    EXPECT_EQ(Call("d3d_model_load", {m, "../other/outside.txt"}), 0);
    EXPECT_EQ(Call("d3d_model_load", {m, files.root + "/other/outside.txt"}), 0);
    EXPECT_NE(FilesWorld::Log().find("d3d_model_load - unable to find file ../other/outside.txt\n"), std::string::npos);
    EXPECT_EQ(M(m)->commands.size(), 1u);  // not found: the model is left as it was
    // A save lands in the save area; one that would leave it writes nothing.
    Call("d3d_model_save", {m, "../../../other/escape.txt"});
    EXPECT_FALSE(std::filesystem::exists(files.root + "/other/escape.txt"));
    Call("d3d_model_save", {m, "shipped.txt"});
    EXPECT_TRUE(std::filesystem::exists(files.save + "shipped.txt"));
    // The save area is looked in first.
    FilesWorld::Put(files.save + "shipped.txt", "100\n2\n2 1 2 3\n2 1 2 3\n");
    EXPECT_EQ(Call("d3d_model_load", {m, "shipped.txt"}), 1);
    EXPECT_EQ(M(m)->commands.size(), 2u);
    EXPECT_EQ(Call("d3d_model_load", {m, 5}), -1);  // a name that is not a string
}

TEST_F(ModelTest, RecordingsAreMadeOncePerTextureAndRecolouredForTheDrawColour) {
    const double m = Call("d3d_model_create");
    Call("d3d_model_primitive_begin", {m, PR_TRIANGLELIST});
    Call("d3d_model_vertex", {m, 0, 0, 0});
    Call("d3d_model_vertex", {m, 1, 0, 0});
    Call("d3d_model_vertex_colour", {m, 0, 1, 0, 0x0000FF, 1});
    Call("d3d_model_primitive_end", {m});
    Draw_SetColour(0xFFFFFF);
    Call("d3d_model_draw", {m, 0, 0, 0, -1});
    Call("d3d_model_draw", {m, 5, 0, 0, -1});
    EXPECT_EQ(M(m)->recordings.size(), 1u);
    const int32_t tex = Texture_Create(4, 4, false);
    Call("d3d_model_draw", {m, 0, 0, 0, tex});
    EXPECT_EQ(M(m)->recordings.size(), 2u);
    Draw_SetColour(0x00FF00);
    dev->draws.clear();
    Call("d3d_model_draw", {m, 0, 0, 0, -1});
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    std::vector<Vertex3D> v(3);
    std::memcpy(v.data(), dev->draws[0].bytes.data(), 3 * sizeof(Vertex3D));
    EXPECT_EQ(v[0].colour, 0xFF00FF00u & ~1u);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u & ~1u);
    EXPECT_EQ(v[2].colour, D3D_OwnColourWord(0x0000FF, 1));  // its own colour is kept
    EXPECT_EQ(dev->draws[0].fvf, 0x152u);
    // The draw's position goes into the world matrix for the draw only.
    EXPECT_EQ(dev->transforms[D3DTS_WORLD][12], 0.0f);
    Texture_Free(tex);
}

// A texture freed under a recording (sprite_delete, background_delete and
// surface_free all end in freeing the texture) takes the recordings bound to it
// along: the next draw with the same argument, whose id a new texture has taken
// by then, binds the new texture and never the freed one.
TEST_F(ModelTest, AFreedTextureDropsTheRecordingsBoundToIt) {
    struct Case {
        const char* what;
        int32_t (*make)();
        void (*free)(int32_t);
        int32_t (*textureOf)(int32_t);
    } cases[] = {
        {"texture", [] { return Texture_Create(4, 4, false); }, Texture_Free, [](int32_t id) { return id; }},
        {"surface", [] { return Surface_Create(8, 8, -1); }, [](int32_t id) { Surface_Free(id, true); },
         Surface_GetTexture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double m = Call("d3d_model_create");
        Call("d3d_model_primitive_begin", {m, PR_TRIANGLELIST});
        for (int i = 0; i < 3; ++i) Call("d3d_model_vertex_texture", {m, i, i % 2, 0, 0, 1});
        Call("d3d_model_primitive_end", {m});
        const int32_t first = c.make();
        const int32_t texture = c.textureOf(first);
        ASSERT_TRUE(Texture_Exists(texture));
        Call("d3d_model_draw", {m, 0, 0, 0, texture});
        Call("d3d_model_draw", {m, 0, 0, 0, -1});
        ASSERT_EQ(M(m)->recordings.size(), 2u);
        c.free(first);
        ASSERT_EQ(M(m)->recordings.size(), 1u);  // the untextured one stays
        EXPECT_EQ(M(m)->recordings[0]->textureArg, -1);
        const int32_t second = c.make();
        ASSERT_EQ(c.textureOf(second), texture);  // the freed id is handed out again
        dev->draws.clear();
        Call("d3d_model_draw", {m, 0, 0, 0, texture});
        GraphicsFlush();
        ASSERT_FALSE(dev->draws.empty());
        EXPECT_EQ(dev->draws.back().texture, &Texture_GetDeviceTexture(texture)->gpu);
        c.free(second);
        Call("d3d_model_destroy", {m});
    }
}

TEST_F(ModelTest, StripsAndFansAreRecordedAsLists) {
    GraphicsRecorder r;
    Vertex3D v[5] = {};
    for (int i = 0; i < 5; ++i) v[i].x = static_cast<float>(i);
    r.Record(PR_TRIANGLEFAN, v, 5);
    ASSERT_EQ(r.triangles.vertices.size(), 9u);
    const float fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.triangles.vertices[static_cast<size_t>(i)].x, fan[i]) << i;
    r.triangles.vertices.clear();
    r.Record(PR_TRIANGLESTRIP, v, 4);
    const float strip[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.triangles.vertices[static_cast<size_t>(i)].x, strip[i]) << i;
    r.Record(PR_LINESTRIP, v, 3);
    EXPECT_EQ(r.lines.vertices.size(), 4u);
    r.Record(PR_TRIANGLEFAN, v, 2);
    r.Record(PR_LINESTRIP, v, 1);
    EXPECT_EQ(r.triangles.vertices.size(), 6u);
    EXPECT_EQ(r.lines.vertices.size(), 4u);
    r.Record(PR_POINTLIST, v, 2);
    EXPECT_EQ(r.points.vertices.size(), 2u);
}

TEST_F(ModelTest, DestroyedSlotsAreReused) {
    EXPECT_EQ(Call("d3d_model_create"), 0);
    EXPECT_EQ(Call("d3d_model_create"), 1);
    Call("d3d_model_destroy", {0});
    EXPECT_EQ(M(0), nullptr);
    EXPECT_EQ(Call("d3d_model_create"), 0);
    Call("d3d_model_vertex", {7, 1, 2, 3});  // no such model: nothing
    Call("d3d_model_draw", {7, 0, 0, 0, -1});
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace gfx
