// Stand-in for the particle module: the room drawing's depth queries over a list
// of depths a test gives (none by default). Delete this file when the particle
// systems land; only the three queries of Particle_Main.h stay.
#include "Files/Particle/Particle_Main.h"

#include <cmath>
#include <vector>

namespace {

std::vector<float> g_Depths;
void (*g_Draw)(float) = nullptr;
constexpr float NONE = -1e9f;

}  // namespace

void ParticleStandIn_Set(const float* depths, int count, void (*draw)(float)) {
    g_Depths.assign(depths, depths + (count > 0 ? count : 0));
    g_Draw = draw;
}

float Particle_GetMaxDepth() {
    float best = NONE;
    for (float d : g_Depths)
        if (d > best) best = d;
    return best;
}

float Particle_GetNextDepth(float depth) {
    float best = NONE;
    for (float d : g_Depths)
        if (d < depth && d > best) best = d;
    return best;
}

void Particle_DrawAtDepth(float depth) {
    if (!g_Draw) return;
    for (float d : g_Depths)
        if (std::fabs(d - depth) < 0.01f) g_Draw(d);
}
