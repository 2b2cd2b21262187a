// One game step and its event passes.
#pragma once

#include <cstdint>

class CInstance;

// Activation changes wait for the end of the pass that made them.
extern bool g_ActivationChangesPending;

void HandleStep(int32_t stepKind);
void HandleAlarm();
void HandleKeyboard();
void HandleMouse();
// The legacy joysticks: their events (sub-kinds of the mouse event) for this step.
void HandleJoystick();
void HandleOther();
void HandleCollision();
void HandleTimeLines();
bool HandleInstanceMovement(bool anyOnPath);
void UpdateActiveLists();
void Instance_ProcessRelinks();
void Instance_ProcessDepthChanges();
void Instance_ResetPendingLists();

// Collision tests of the step, by bounding boxes: an instance has a shape when
// its sprite or mask exists; without one it collides with nothing.
void Compute_BoundingBox(CInstance* instance);
bool Collision_Instance(CInstance* a, CInstance* b);
bool Instance_CollisionPoint(CInstance* instance, float x, float y);
