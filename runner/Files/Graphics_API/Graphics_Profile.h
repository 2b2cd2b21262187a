// The profiler marks and debug-overlay calls the graphics layer makes.
#pragma once

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Profiler.h"
