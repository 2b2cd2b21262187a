// The checks in front of the physics library: it asserts (and so ends the
// process) on values it cannot use, so every value that reaches it passes here
// first, and a refused one becomes a run-time error of the game instead.
#pragma once

#include <cmath>
#include <cstdint>

// The largest magnitude of a position, length, velocity, force, impulse,
// torque, mass or inertia handed to the library: far beyond any room, yet
// small enough that the library's products of them stay finite.
constexpr float PHYSICS_MAX_MAGNITUDE = 1.0e6f;
// The densest material: keeps a body's mass and inertia finite.
constexpr float PHYSICS_MAX_DENSITY = 1.0e6f;
// The highest update speed and iteration count: the step loops stay bounded.
constexpr int32_t PHYSICS_MAX_UPDATE_SPEED = 10000;
constexpr int32_t PHYSICS_MAX_ITERATIONS = 1000;

// Shows "<where>: <what>" as a non-aborting run-time error; false.
bool Physics_Refuse(const char* where, const char* what);

inline bool Physics_IsUsable(float v) { return std::isfinite(v) && std::fabs(v) <= PHYSICS_MAX_MAGNITUDE; }
// A finite value within the library's range, else the error; `name` names the value.
bool Physics_CheckValue(const char* where, const char* name, float v);
// The same for a value that must also be 0 or more (damping, density, friction).
bool Physics_CheckNonNegative(const char* where, const char* name, float v, float most = PHYSICS_MAX_MAGNITUDE);
