// The platform's dialog provider: SDL message boxes for messages and
// questions. SDL has no text-entry or file dialog, so input, login and file
// choosers answer as cancelled. With no one to answer, nothing blocks: the
// dialog goes to stderr and takes its default answer.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "Files/Debug/InputQuery.h"
#include "Platform/Process.h"

namespace {

// The text as a box shows it: the '#' line breaks (carriage returns) as line feeds.
std::string Lines(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

void Message(const char* caption, const char* text) { Main_MessageBox(Lines(text).c_str(), caption); }

bool Question(const char* caption, const char* text) {
    const std::string shown = Lines(text);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", shown.c_str());
    if (!Main_DialogsAvailable()) {
        std::fprintf(stderr, "(no one to answer: no)\n");
        return false;
    }
    enum { YES = 1, NO = 0 };
    const SDL_MessageBoxButtonData buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, YES, "Yes"},
                                                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, NO, "No"}};
    const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, caption ? caption : "", shown.c_str(), 2,
                                  buttons, nullptr};
    int pressed = NO;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    return pressed == YES;
}

bool Input(const char* caption, const char* prompt, const char*, std::string*) {
    std::fprintf(stderr, "%s: %s\n(no text-entry dialog here: cancelled)\n", caption ? caption : "",
                 Lines(prompt).c_str());
    return false;
}

bool Login(const char*, const char*, std::string*, std::string*) {
    std::fprintf(stderr, "Login\n(no login dialog here: cancelled)\n");
    return false;
}

bool File(bool save, const char*, const char*, const char*, const char*, const char*, std::string*) {
    std::fprintf(stderr, "%s\n(no file dialog here: cancelled)\n", save ? "Save file" : "Open file");
    return false;
}

const DialogProvider PLATFORM{Message, Question, Input, Login, File};

}  // namespace

const DialogProvider& InputQuery_PlatformProvider() { return PLATFORM; }
