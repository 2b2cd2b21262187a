// Game options: how the game's author wants the runner to behave, from the
// OPTN chunk (after the defaults) and the options ini beside the game file.
#pragma once

#include <cstdint>

class IniFile;

struct GameOptions {
    bool fullScreen = false;
    bool newAudio = false;
    bool showCursor = true;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    bool changeDisplayMode = false;
    int32_t colourDepth = 0, resolution = 0, frequency = 0;
    bool altEnterFullScreen = true;
    bool pauseWhenInactive = false;
    bool errorsAlwaysFatal = false;
    bool unsetVariableOption = false;  // a variable missing from a list reads as a miss, not as 0
    bool errorDialogs = true;          // "-noerrors" clears it until the options are reset
    uint32_t flags = 0;                // the flag word as read (bits nobody reads are kept)
    int32_t versionMajor = 0, versionMinor = 0;
    // The game's constants: names and value texts (owned, memory manager; null for none).
    int32_t constantCount = 0;
    char** constantNames = nullptr;
    char** constantValues = nullptr;

    // From the options ini (section "DEFAULT").
    bool orientLandscape = true, orientLandscapeFlipped = true, orientPortrait = true, orientPortraitFlipped = true;
};

extern GameOptions g_GameOptions;

void Option_Init();
// Reads OPTN at `offset` of the data file image; false for a new-layout version
// other than 2 (nothing is read then).
bool Option_Load(uint32_t offset, uint32_t size);
void Form_ReadOptionsIni(IniFile* ini);
void Option_Free();
