// The sound system's per-frame work. Nothing plays yet, so there is nothing to advance.
#include "Files/Sound/Sound_Main.h"

void SoundTick() {}
