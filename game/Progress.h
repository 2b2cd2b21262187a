// The progress save, beside its scripts (save_progress, load_progress).
#pragma once

#include "GameApi.h"

namespace game {

// Keeps the progress a reward asked to keep (FORCE_SAVE), written under the last checkpoint.
void SaveRequestedProgress(CInstance* self);

}  // namespace game
