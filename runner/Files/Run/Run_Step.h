// One game step and its event passes.
#pragma once

#include <cstdint>

#include "Files/Object/Collision_Main.h"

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
