// Particles: the update and the vertex generation of 100,000 shape particles
// in 4 systems (on the recording device, which keeps no vertices), each beside
// a plain structure-of-arrays loop doing the same arithmetic. The particles
// turn, fall under gravity, grow, blend their colour and fade, and live long
// enough that none dies while they are timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchDevice.h"
#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Particle/Particle_Main.h"

namespace {

// Measures the particle code in two stages, update and vertex generation, and pairs each with a
// hand-written loop over plain arrays. Systems sets up the device, the shared type and the filled
// systems for the runner's side; Plain holds the same number of particles with starting values
// drawn from matching ranges. The items counted per iteration are 4 x 25,000 = 100,000 on both
// sides, so the rates can be compared directly.
constexpr int SYSTEMS = 4, PER_SYSTEM = 25000;
constexpr float DEG = 3.14159265358979f / 180.0f;

// The type every particle has, and the four systems filled with it.
int32_t MakeType() {
    const int32_t t = Particle_TypeCreate();
    Particle_TypeShape(t, 1);
    Particle_TypeLife(t, 1000000, 1000000);
    Particle_TypeSpeed(t, 1, 3, -0.001f, 0);
    Particle_TypeDirection(t, 0, 360, 0.5f, 0);
    Particle_TypeGravity(t, 0.05f, 270);
    Particle_TypeOrientation(t, 0, 360, 1, 0, false);
    Particle_TypeSize(t, 0.1f, 0.3f, 0.0001f, 0);
    Particle_TypeColour2(t, 0x0000FF, 0xFF0000);
    Particle_TypeAlpha3(t, 1, 0.5f, 0);
    return t;
}

// Construction and destruction bracket a benchmark: the device is started before any particle
// call, and the particles are freed before the device is stopped.
struct Systems {
    Systems() {
        bench::StartDevice(bench::Recording);
        size_t bytes = 0;
        const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
        GR_Texture_SetBuiltinTable(table, bytes);
        Particle_Init();
        Particle_CreateTextures();
        // A fixed seed keeps the random starting values the same from run to run.
        Random_SetSeed(1);
        const int32_t t = MakeType();
        for (int s = 0; s < SYSTEMS; ++s) {
            ids[s] = Particle_SystemCreate();
            for (int k = 0; k < PER_SYSTEM; ++k)
                Particle_ParticlesCreate(ids[s], static_cast<float>(k % 640), static_cast<float>(k % 480), t, 1);
        }
    }
    ~Systems() {
        Particle_Free();
        bench::StopDevice();
    }
    int32_t ids[SYSTEMS];
};

void BM_ParticleUpdate(benchmark::State& state) {
    Systems systems;
    // Nothing is reset between iterations, so each one carries on from the state the last one
    // left.
    for (auto _ : state)
        for (int32_t id : systems.ids) Particle_SystemUpdate(id);
    state.SetItemsProcessed(state.iterations() * SYSTEMS * PER_SYSTEM);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

void BM_ParticleVertices(benchmark::State& state) {
    Systems systems;
    // A few updates come first, outside the timing; the timed loop only draws, so each iteration
    // works on the same particle state.
    for (int k = 0; k < 3; ++k)
        for (int32_t id : systems.ids) Particle_SystemUpdate(id);
    for (auto _ : state) {
        Start_Frame();
        for (int32_t id : systems.ids) Particle_SystemDraw(id);
        End_Frame(false);
    }
    state.SetItemsProcessed(state.iterations() * SYSTEMS * PER_SYSTEM);
}
BENCHMARK(BM_ParticleVertices)->Unit(benchmark::kMillisecond);

// The same particles as plain arrays, one array a field.
struct Plain {
    // The scaling repeats the ranges given in MakeType: a draw of 0.5 gives speed 2, direction
    // 180, angle 180 and size 0.2. Changing a range there means changing it here.
    explicit Plain(size_t n)
        : age(n), life(n, 1000000), colour(n), x(n), y(n), speed(n), direction(n), angle(n), size(n), alpha(n) {
        Random_SetSeed(1);
        for (size_t i = 0; i < n; ++i) {
            x[i] = static_cast<float>(i % 640);
            y[i] = static_cast<float>(i % 480);
            speed[i] = 1 + 2 * static_cast<float>(Random_Real(1));
            direction[i] = 360 * static_cast<float>(Random_Real(1));
            angle[i] = 360 * static_cast<float>(Random_Real(1));
            size[i] = 0.1f + 0.2f * static_cast<float>(Random_Real(1));
            colour[i] = 0x0000FF;
            alpha[i] = 1;
        }
    }
    std::vector<int32_t> age, life, colour;
    std::vector<float> x, y, speed, direction, angle, size, alpha;
};

void PlainUpdate(Plain& p) {
    // Gravity is the same for all particles, so its vector is worked out once. At 270 degrees gx
    // is about 0 and gy is -0.05; subtracting gy below makes dy grow, which is down the screen.
    const float g = 270 * DEG, gx = std::cos(g) * 0.05f, gy = std::sin(g) * 0.05f;
    const size_t n = p.x.size();
    for (size_t i = 0; i < n; ++i) {
        ++p.age[i];
        // Stopping at zero keeps the slowdown from turning into motion backwards.
        p.speed[i] = std::fmax(p.speed[i] - 0.001f, 0.0f);
        p.direction[i] += 0.5f;
        p.angle[i] += 1;
        const float d = p.direction[i] * DEG;
        const float dx = std::cos(d) * p.speed[i] + gx, dy = -std::sin(d) * p.speed[i] - gy;
        const float a = std::atan2(dy, dx) * (180.0f / 3.14159265358979f);
        // atan2 gives -180 to 180 with y pointing down, while directions run from 0 to 360 with y
        // pointing up. Direction 0 at speed 2 gives dx = 2, dy = 0.05, so a is about 1.43 and dir
        // about 358.57.
        float dir = a > 0 ? 360 - a : -a;
        // For a tiny positive a, 360 - a can round to exactly 360; this folds it back to 0.
        dir -= std::floor(dir / 360) * 360;
        p.direction[i] = dir;
        p.speed[i] = std::sqrt(dx * dx + dy * dy);
        const float r = dir * DEG;
        p.x[i] += std::cos(r) * p.speed[i];
        p.y[i] -= std::sin(r) * p.speed[i];
        p.size[i] += 0.0001f;
        const float f = static_cast<float>(p.age[i]) / static_cast<float>(p.life[i]);
        p.colour[i] = Colour_Merge(0x0000FF, 0xFF0000, f);
        const float t = 2 * f;
        // Alpha goes from 1 to 0.5 over the first half of life and from 0.5 to 0 over the second:
        // f = 0.25 gives 0.75 and f = 0.75 gives 0.25. Both branches meet at 0.5 when t = 1.
        p.alpha[i] = t < 1 ? (1 - t) * 1 + t * 0.5f : (2 - t) * 0.5f;
    }
}

void BM_PlainUpdate(benchmark::State& state) {
    Plain p(SYSTEMS * PER_SYSTEM);
    for (auto _ : state) {
        PlainUpdate(p);
        benchmark::DoNotOptimize(p.x.data());
    }
    state.SetItemsProcessed(state.iterations() * SYSTEMS * PER_SYSTEM);
}
BENCHMARK(BM_PlainUpdate)->Unit(benchmark::kMillisecond);

void PlainVertices(const Plain& p, const GpuTexture* texture) {
    const float z = D3D_GetDepth();
    const size_t n = p.x.size();
    for (size_t i = 0; i < n; ++i) {
        // A 64-pixel square centred on the particle, scaled by its size: size 0.2 spans -6.4 to
        // 6.4.
        const float s = p.size[i], left = -32 * s, top = -32 * s, right = left + 64 * s, bottom = top + 64 * s;
        const float px = std::trunc(p.x[i]), py = std::trunc(p.y[i]);
        const float th = p.angle[i] * DEG, c = std::cos(th), sn = std::sin(th);
        const float ox[4] = {left, right, right, left}, oy[4] = {top, top, bottom, bottom};
        float qx[4], qy[4];
        for (int k = 0; k < 4; ++k) {
            // Turns each corner about the centre, counter-clockwise on a screen whose y points
            // down: at 90 degrees the top right corner lands where the top left was.
            qx[k] = px + ox[k] * c + oy[k] * sn;
            qy[k] = py - ox[k] * sn + oy[k] * c;
        }
        const uint32_t colour = Colour_ToARGB(p.colour[i], p.alpha[i]);
        // Six vertices of 24 bytes: three floats of position, a 32-bit colour and two floats of
        // texture coordinates. The stride has to change along with VertexTexColour.
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
        v[0] = {qx[0], qy[0], z, colour, 0, 0};
        v[1] = {qx[1], qy[1], z, colour, 1, 0};
        v[2] = {qx[2], qy[2], z, colour, 1, 1};
        // A triangle list shares no vertices, so corners 2 and 0 are written again for the second
        // triangle.
        v[3] = {qx[2], qy[2], z, colour, 1, 1};
        v[4] = {qx[3], qy[3], z, colour, 0, 1};
        v[5] = {qx[0], qy[0], z, colour, 0, 0};
    }
}

void BM_PlainVertices(benchmark::State& state) {
    bench::StartDevice(bench::Recording);
    size_t bytes = 0;
    const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
    GR_Texture_SetBuiltinTable(table, bytes);
    DeviceTexture* texture = GR_Texture_CreateBuiltin(2);
    // These particles are never updated here, so each iteration draws the starting state.
    Plain p(SYSTEMS * PER_SYSTEM);
    for (auto _ : state) {
        Start_Frame();
        PlainVertices(p, &texture->gpu);
        End_Frame(false);
    }
    // The texture is released while the device that made it is still running.
    GR_Texture_Free(texture);
    bench::StopDevice();
    state.SetItemsProcessed(state.iterations() * SYSTEMS * PER_SYSTEM);
}
BENCHMARK(BM_PlainVertices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
