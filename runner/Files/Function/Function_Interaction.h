// The settings the splash and show built-ins store (nothing reads them here),
// shared with the action that shows a video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SplashSettings {
    std::optional<std::string> caption;
    bool fullScreen = false;
    int32_t width = 640, height = 480;
    bool adapt = true, border = true, top = true, mainWindow = true, cursor = true;
    bool interrupt = true, stopKey = true, stopMouse = true;
    int32_t colour = 0;
    double scale = -1;
};
extern SplashSettings g_SplashSettings;

// The dialog, splash and high-score built-ins, then the input built-ins.
void InitInteractionFunctions();
