// The profiler marks and debug-overlay calls the graphics layer makes.
#pragma once

#include "Files/Profile/DebugOverlay.h"
#include "Files/Profile/Profiler.h"
