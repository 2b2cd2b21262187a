// Music files and CD audio of the older sound interface, each operation a sequence of media
// commands: one music file open at a time under the alias MediaFile<n>, and the "cdaudio" drive.
#pragma once

#include <cstdint>

// The music volume (0 .. 1) read when a file starts; the legacy back end fades it.
float MP3_GetMusicVolume();
void MP3_SetMusicVolume(float volume);

// Opens and plays a file of the game folder (a name outside it is refused).
void MP3_Play(const char* file, bool loop);
void MP3_Stop();
void MP3_SetVolume(double volume);
bool MP3_IsPlaying();
// Playing or paused.
bool MP3_IsActive();
// The alias number of the open file, 0 when none.
int32_t MP3_MediaFileNumber();

void CD_Init();
bool CD_Present();
int32_t CD_GetTrackCount();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_GetTrack();
int32_t CD_GetLength();
int32_t CD_GetTrackLength(int32_t track);
int32_t CD_GetPosition();
int32_t CD_GetTrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
