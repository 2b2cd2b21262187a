// The graphics device's frame. No device draws yet: a frame is only counted.
#include "Files/Graphics_API/Graphics_Frame.h"

namespace {
long g_Presented = 0;
}

void Start_Frame() {}

void End_Frame(bool present) {
    if (present) ++g_Presented;
}

long Graphics_PresentedFrames() { return g_Presented; }
