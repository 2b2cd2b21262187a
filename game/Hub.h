// What the hub's travel code shares between its files: the jump a portal makes.
#pragma once

#include "GameApi.h"

namespace game {

// Moves every player to the place `destination` names (an instance, or the first instance of an
// object), `dy` pixels below it, snaps the camera there and covers the jump with a flash made at
// (x, y). A destination that names no instance moves nobody and makes no flash; false then.
bool PortalJump(CInstance* self, double destination, double x, double y, double dy);

}  // namespace game
