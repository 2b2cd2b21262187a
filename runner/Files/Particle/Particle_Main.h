// Particle systems as the room drawing sees them: the depths of the systems that
// draw themselves, and drawing those at one depth.
#pragma once

// The greatest depth among the self-drawing systems; -1e9 when there is none.
float Particle_GetMaxDepth();
// The greatest such depth strictly below `depth`; -1e9 when there is none.
float Particle_GetNextDepth(float depth);
// Draws every self-drawing system whose depth is within 0.01 of `depth`.
void Particle_DrawAtDepth(float depth);

// Stand-in until the particle module exists (Particle_MainStandIn.cpp): no system
// exists unless a test lists depths, and drawing one calls the test's hook.
void ParticleStandIn_Set(const float* depths, int count, void (*draw)(float depth));
