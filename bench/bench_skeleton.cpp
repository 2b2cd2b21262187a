// Skeletons: one frame's pose and draw of 200 instances of a 40-bone skeleton
// (a chain of bones, a region on each, one weighted mesh and a bounding box)
// on the recording device; target under 3 ms a frame. The same beside it with
// IK and deform keys (three two-bone and one one-bone IK constraint along the
// chain with a mix timeline, and a deform timeline on the mesh); target within
// 1.5 times the cost of the skeleton without them. And 1,000 point tests on
// an instance already posed for the frame, which must not pose it again;
// target under 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sprite/Sprite_Skeleton.h"

namespace {

// Builds a skeleton description as JSON text, reads it through the runtime's atlas and JSON
// readers, and times instances of it being posed, drawn and hit-tested. Json writes the text,
// Scene turns it into one shared CSkeletonSprite and its instances, and the benchmarks drive
// those. A Scene points the global Run_Room at its own room and frees all textures when it ends,
// so two must not be alive together. Where drawing is timed, the device is started before the
// Scene and stopped after it.
constexpr int BONES = 40, INSTANCES = 200;

// Grows the JSON lists side by side and joins them at the end. The mesh names its bones by
// position in the bone list, so b0 to b39 are written first and the IK targets are appended after
// them.
std::string Json(bool ikAndDeform) {
    std::string bones = "{\"name\": \"b0\"}", slots, skin, rotate;
    for (int i = 1; i < BONES; ++i) {
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                 "\", \"x\": 6, \"rotation\": 3}";
    }
    for (int i = 0; i < BONES; ++i) {
        const std::string n = std::to_string(i);
        slots +=
            std::string(i ? ", " : "") + "{\"name\": \"s" + n + "\", \"bone\": \"b" + n + "\", \"attachment\": \"r\"}";
        skin += std::string(i ? ", " : "") + "\"s" + n + "\": {\"r\": {\"width\": 8, \"height\": 8}}";
        rotate += std::string(i ? ", " : "") + "\"b" + n +
                  "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 1, \"angle\": 20}]}";
    }
    // The mesh: a strip of 8 vertices weighted over two bones each.
    std::string uvs, vertices, triangles;
    for (int v = 0; v < 8; ++v) {
        // The integer division gives the column, 0 to 3, and the remainder the edge of the strip:
        // v = 5 is column 2, written as 0.666667, 1.
        uvs += std::string(v ? ", " : "") + std::to_string((v / 2) / 3.0) + ", " + std::to_string(v % 2);
        // Nine numbers a vertex: the bone count, then index, x, y and weight for each bone. Vertex
        // 3 becomes 2, 1, 0, 4, 0.5, 2, 0, 0, 0.5, which is half on bone 1 and half on bone 2.
        vertices += std::string(v ? ", " : "") + "2, " + std::to_string(v / 2) + ", 0, " + std::to_string(v % 2 * 4) +
                    ", 0.5, " + std::to_string(v / 2 + 1) + ", 0, 0, 0.5";
    }
    for (int q = 0; q < 3; ++q) {
        const int a = 2 * q;
        // Two triangles a quad, sharing the edge from a + 1 to a + 2: q = 1 gives 2, 3, 4 and 3,
        // 5, 4.
        triangles += std::string(q ? ", " : "") + std::to_string(a) + ", " + std::to_string(a + 1) + ", " +
                     std::to_string(a + 2) + ", " + std::to_string(a + 1) + ", " + std::to_string(a + 3) + ", " +
                     std::to_string(a + 2);
    }
    slots += ", {\"name\": \"mesh\", \"bone\": \"b0\", \"attachment\": \"m\"}";
    slots += ", {\"name\": \"hit\", \"bone\": \"b0\", \"attachment\": \"box\"}";
    skin += ", \"mesh\": {\"m\": {\"type\": \"mesh\", \"path\": \"r\", \"uvs\": [" + uvs + "], \"vertices\": [" +
            vertices + "], \"triangles\": [" + triangles + "]}}";
    skin += ", \"hit\": {\"box\": {\"type\": \"boundingbox\", \"vertices\": [-20, -20, 20, -20, 20, 20, -20, 20]}}";
    // Both stay empty for the plain skeleton. When filled they carry their own leading comma, so
    // the final text is well formed either way.
    std::string ik, keys;
    if (ikAndDeform) {
        // Targets on the root, out beside the chain; the constraints' mix eased from 1 to 1/2.
        const int chains[4][2] = {{9, 10}, {19, 20}, {29, 30}, {39, -1}};
        for (int c = 0; c < 4; ++c) {
            const std::string n = std::to_string(c), first = "b" + std::to_string(chains[c][0]);
            bones += ", {\"name\": \"t" + n + "\", \"parent\": \"b0\", \"x\": " + std::to_string(60 * (c + 1)) +
                     ", \"y\": 30}";
            // A negative second entry leaves one bone in the list, so c = 3 writes only b39. The
            // bend direction alternates from one constraint to the next.
            ik += std::string(c ? ", " : "") + "{\"name\": \"k" + n + "\", \"order\": " + n + ", \"bones\": [\"" +
                  first + "\"" + (chains[c][1] >= 0 ? ", \"b" + std::to_string(chains[c][1]) + "\"" : "") +
                  "], \"target\": \"t" + n + "\", \"bendPositive\": " + (c % 2 ? "false" : "true") + "}";
            keys += std::string(c ? ", " : "") + "\"k" + n +
                    "\": [{\"time\": 0, \"curve\": [0.25, 0, 0.75, 1]}, {\"time\": 1, \"mix\": 0.5}]";
        }
        // The mesh's 16 weighted entries moved and back.
        std::string offsets;
        // 8 vertices times 2 bones times x and y make 32 numbers, cycling from -2 to 2. This count
        // must follow any change to the mesh's vertices or weights.
        for (int v = 0; v < 32; ++v) offsets += std::string(v ? ", " : "") + std::to_string(v % 5 - 2);
        keys = ", \"ik\": {" + keys + "}, \"deform\": {\"default\": {\"mesh\": {\"m\": [{\"time\": 0}, " +
               "{\"time\": 0.5, \"vertices\": [" + offsets + "]}, {\"time\": 1}]}}}";
        ik = ", \"ik\": [" + ik + "]";
    }
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "]" + ik + ", \"skins\": {\"default\": {" + skin +
           "}}, \"animations\": {\"wave\": {\"bones\": {" + rotate + "}" + keys + "}}}";
}

// The region covers the whole 8x8 page, and its name is the one the region attachments and the
// mesh's path use.
const char* const kAtlas = "page.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 8, 8\n";

struct Scene {
    CRoom room;
    std::unique_ptr<CSkeletonSprite> sprite = std::make_unique<CSkeletonSprite>();
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    int32_t texture = -1;
    explicit Scene(bool ikAndDeform = false) {
        room.m_speed = 60;
        Run_Room = &room;
        std::string error;
        sprite->atlas = SkAtlas_Create(kAtlas, std::strlen(kAtlas), "", &error);
        const std::vector<uint32_t> white(64, 0xFFFFFFFFu);
        texture = Texture_CreateFromData(8, 8, white.data(), white.size() * 4);
        // The page gets the white texture made in memory; page.png is only a name in the atlas
        // text.
        sprite->atlas->pages[0].texture = texture;
        sprite->jsonReader = std::make_unique<SkSkeletonJson>();
        const std::string json = Json(ikAndDeform);
        sprite->skeletonData = SkJson_ReadSkeletonData(sprite->atlas.get(), json.data(), json.size(), &error);
        // A skeleton that could not be read leaves the instance list empty, which is what the
        // benchmarks test for.
        if (!sprite->IsValid()) return;
        for (int i = 0; i < INSTANCES; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite.get()));
    }
    ~Scene() {
        // The instances were built on a raw pointer to the sprite, so they go before its data is
        // freed.
        instances.clear();
        sprite->Free();
        Texture_FreeAll();
        Run_Room = nullptr;
    }
};

void PoseAndDraw200(benchmark::State& state, bool ikAndDeform) {
    if (!bench::StartDevice(bench::Recording)) {
        state.SkipWithError("no device");
        return;
    }
    {
        // The scene has a block of its own so that its destructor frees the textures while the
        // device is still running.
        Scene scene(ikAndDeform);
        // After SkipWithError the timing loop runs no iterations, so control falls through to the
        // normal clean-up.
        if (scene.instances.empty()) state.SkipWithError("the skeleton was not read");
        SkBone_SetYDown(true);
        int32_t frame = 0;
        for (auto _ : state) {
            // A new frame number each iteration, so that no instance counts as already posed.
            ++frame;
            for (size_t i = 0; i < scene.instances.size(); ++i) {
                CSkeletonInstance& s = *scene.instances[i];
                // A grid of 20 columns and 10 rows: instance 45 lands at x 150, y 80.
                s.Update(frame, float(i % 20) * 30, float(i / 20) * 40, 1, 1, 0, nullptr);
                s.Draw(0xFFFFFF, 1);
            }
            // Flushing inside the loop charges each frame for its own batched vertices.
            GraphicsFlush();
        }
    }
    bench::StopDevice();
}

void BM_SkeletonPoseAndDraw200(benchmark::State& state) { PoseAndDraw200(state, false); }
BENCHMARK(BM_SkeletonPoseAndDraw200)->Unit(benchmark::kMillisecond);

void BM_SkeletonPoseAndDraw200IkDeform(benchmark::State& state) { PoseAndDraw200(state, true); }
BENCHMARK(BM_SkeletonPoseAndDraw200IkDeform)->Unit(benchmark::kMillisecond);

void BM_SkeletonPointTests1000(benchmark::State& state) {
    Scene scene;
    if (scene.instances.empty()) state.SkipWithError("the skeleton was not read");
    CSkeletonInstance& s = *scene.instances[0];
    s.Update(5, 100, 100, 1, 1, 0, nullptr);
    int hits = 0;
    for (auto _ : state) {
        // The frame number and placement repeat those given to Update above, so the pose can be
        // reused. The points sweep x from 80 to 119, 25 times over, around the instance's position
        // at 100.
        for (int k = 0; k < 1000; ++k) hits += s.PointCollision(5, 100, 100, 1, 1, 0, float(80 + k % 40), 100);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SkeletonPointTests1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
