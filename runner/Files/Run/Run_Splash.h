// The start-up picture: "splash.png" from the game folder shown on black before the game starts.
#pragma once

#include <cstdint>

// True when the game folder holds "splash.png".
bool Main_SplashWanted();
// Frame 0 or later: draws the picture fitted to the window, its aspect ratio kept and centred
// (read and made a texture once); -1 frees it.
void Main_DrawSplash(int32_t frame);
// The start-up step: five frames of the picture on black, with interpolation on meanwhile.
void Main_ShowSplash();
