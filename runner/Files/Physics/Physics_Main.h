// Physics worlds, bodies and fixtures as the world model uses them.
#pragma once

#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

// Rooms with physics settings get a world.
inline bool Physics_WorldsAvailable() { return true; }
