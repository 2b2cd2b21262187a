// Physics worlds, bodies and fixtures as the world model uses them.
#pragma once

#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"

// Rooms with physics settings get a world.
inline bool Physics_WorldsAvailable() { return true; }
