// The process-wide start and stop of audio and the sound system's per-frame work.
#pragma once

// Opens the audio device (unless "-noaudio"; without a device the game runs silently) and
// starts the audio engine. Once per process; later calls do nothing.
void Sound_InitSystem();
// Prepares the data file's sounds (after Sound_InitSystem, once all chunks are in).
bool Sound_Prepare();
// Stops every voice, frees the engine and the sounds and closes the device.
void Sound_Shutdown();
// Advances sound playback by one frame.
void SoundTick();
