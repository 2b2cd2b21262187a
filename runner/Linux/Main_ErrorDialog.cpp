// The error dialog of the error reporter, as an SDL message box.
#include <SDL.h>

#include <string>

#include "Linux/Main_Entry.h"

bool Main_ErrorDialog(const char* text, bool mayContinue, bool* abort) {
    *abort = !mayContinue;
    if (!Main_DialogsAvailable()) return false;
    enum { ABORT = 3, IGNORE = 4, COPY = 1063, CLEAR = 1064 };
    const std::string laidOut = text ? text : "";
    std::string shown = laidOut;
    bool haveText = true;
    for (;;) {
        SDL_MessageBoxButtonData buttons[4];
        int n = 0;
        buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ABORT, "Abort"};
        if (mayContinue) buttons[n++] = {0, IGNORE, "Ignore"};
        buttons[n++] = {0, COPY, "Copy"};
        buttons[n++] = {0, CLEAR, "Clear"};
        SDL_MessageBoxData data{SDL_MESSAGEBOX_ERROR, nullptr, "Code Error", shown.c_str(), n, buttons, nullptr};
        int pressed = ABORT;
        // A box that cannot open (no window manager) counts as no dialog.
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
        if (pressed == ABORT) {
            *abort = true;
            return true;
        }
        if (pressed == IGNORE) {
            *abort = false;
            return true;
        }
        if (pressed == COPY && haveText) SDL_SetClipboardText(laidOut.c_str());
        if (pressed == CLEAR) {
            haveText = false;
            shown.assign(1, ' ');  // (not = " ": GCC 12 warns falsely of an overlapping copy)
        }
    }
}
