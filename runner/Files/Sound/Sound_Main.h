// The sound system's per-frame work.
#pragma once

// Advances sound playback by one frame.
void SoundTick();
