// The platform's dialog provider: with a game window, the runner's own forms
// drawn in it (DialogWindow.h), those of the asynchronous dialogs kept up while
// the game steps; without one, SDL message boxes for messages
// and questions, and input and login answer as cancelled. SDL has no file
// dialog, so the file choosers answer as cancelled. With no one to answer,
// nothing blocks: the dialog goes to stderr and takes its default answer.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "Files/Dialog/DialogWindow.h"
#include "Files/Dialog/InputQuery.h"
#include "Platform/Process.h"

namespace {

// The text as a box shows it: the '#' line breaks (carriage returns) as line feeds.
std::string Lines(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

// A form in the game window when one can be shown and answered: its result
// (0 or 1), or -1 when there is none (or the window was closed).
int32_t InWindow(DialogForm& form) {
    if (!Main_DialogsAvailable() || !DialogWindow_Available()) return -1;
    return DialogWindow_Run(form) ? form.result : -1;
}

void Message(const char* caption, const char* text) {
    DialogForm form = DialogForm_Make(FORM_MESSAGE, caption, Lines(text).c_str(), nullptr, nullptr);
    if (InWindow(form) >= 0) return;
    Main_MessageBox(Lines(text).c_str(), caption);
}

bool Question(const char* caption, const char* text) {
    const std::string shown = Lines(text);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", shown.c_str());
    if (!Main_DialogsAvailable()) {
        std::fprintf(stderr, "(no one to answer: no)\n");
        return false;
    }
    DialogForm form = DialogForm_Make(FORM_QUESTION, caption, shown.c_str(), nullptr, nullptr);
    if (DialogWindow_Available()) return InWindow(form) == 1;
    enum { YES = 1, NO = 0 };
    const SDL_MessageBoxButtonData buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, YES, "Yes"},
                                                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, NO, "No"}};
    const SDL_MessageBoxData data{
        SDL_MESSAGEBOX_INFORMATION, nullptr, caption ? caption : "", shown.c_str(), 2, buttons, nullptr};
    int pressed = NO;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    return pressed == YES;
}

bool Input(const char* caption, const char* prompt, const char* initial, std::string* answer) {
    DialogForm form = DialogForm_Make(FORM_INPUT, caption, Lines(prompt).c_str(), initial, nullptr);
    const int32_t result = InWindow(form);
    if (result == 1) *answer = form.fields[0].text;
    if (result >= 0) return result == 1;
    std::fprintf(stderr, "%s: %s\n(no window to ask in: cancelled)\n", caption ? caption : "", Lines(prompt).c_str());
    return false;
}

bool Login(const char* user, const char* password, std::string* userOut, std::string* passwordOut) {
    DialogForm form = DialogForm_Make(FORM_LOGIN, "Login", "", user, password);
    const int32_t result = InWindow(form);
    if (result == 1) {
        *userOut = form.fields[0].text;
        *passwordOut = form.fields[1].text;
    }
    if (result >= 0) return result == 1;
    std::fprintf(stderr, "Login\n(no window to ask in: cancelled)\n");
    return false;
}

bool File(bool save, const char*, const char*, const char*, const char*, const char*, std::string*) {
    std::fprintf(stderr, "%s\n(no file dialog here: cancelled)\n", save ? "Save file" : "Open file");
    return false;
}

// The asynchronous dialogs: the form in the game window, kept up while the game steps; with no
// window (or no one to answer) they are shown as the modal ones are.
bool Show(int32_t kind, const char* caption, const char* prompt, const char* first, const char* second) {
    if (!Main_DialogsAvailable() || !DialogWindow_Available()) return false;
    const DialogForm form =
        DialogForm_Make(static_cast<DialogFormKind>(kind), caption, Lines(prompt).c_str(), first, second);
    return DialogWindow_Open(form);
}

int32_t Answer(std::string* first, std::string* second) {
    DialogForm form;
    const int32_t result = DialogWindow_Poll(&form);
    if (result < 0) return -1;
    *first = form.fields[0].text;
    *second = form.fields[1].text;
    return result;
}

const DialogProvider PLATFORM{Message, Question, Input, Login, File, Show, Answer, DialogWindow_Close};

}  // namespace

const DialogProvider& InputQuery_PlatformProvider() { return PLATFORM; }
