// The dialogs that talk to the player: message boxes, yes/no questions, text
// input and login, and the open and save file choosers; modal, or asynchronous
// with the answer delivered later as the dialog event (63) with a map in
// async_load. What shows a dialog is a provider that tests replace; the
// platform's own one never blocks a run that nobody can answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DialogProvider {
    // Shows the text with an OK button.
    void (*message)(const char* caption, const char* text);
    // True for yes.
    bool (*question)(const char* caption, const char* text);
    // True when the player confirmed; `answer` then holds the entered text.
    bool (*input)(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
    // True when confirmed; the entered user name and password.
    bool (*login)(const char* user, const char* password, std::string* userOut, std::string* passwordOut);
    // The open (save false) or save chooser: true with the chosen path.
    // `extension` is the default extension of a save chooser ("" when none).
    bool (*file)(bool save, const char* filter, const char* name, const char* folder, const char* title,
                 const char* extension, std::string* path);
    // The asynchronous dialogs' form, shown while the game goes on stepping (null: they are
    // shown through the members above, and the game waits for the answer). `show` puts up the
    // form of `kind` (0 input, 1 question, 2 message, 3 login) with its caption and prompt and the
    // two field texts (the default; or the user name and password) and returns at once, false
    // when it cannot (then the members above show it). `answer`, asked once an asynchronous
    // pass while the form is up: -1 until the player answered, then 1 (OK, yes) or 0 with the
    // field texts, the form taken down. `hide` takes down a form left unanswered.
    bool (*show)(int32_t kind, const char* caption, const char* prompt, const char* first,
                 const char* second) = nullptr;
    int32_t (*answer)(std::string* first, std::string* second) = nullptr;
    void (*hide)() = nullptr;
};

// Installs the provider (null: the platform's own again).
void InputQuery_SetProvider(const DialogProvider* provider);
const DialogProvider& InputQuery_Provider();
// The platform's provider (Linux/InputQueryM.cpp): the runner's own forms
// drawn in the game window (DialogForm.h); with no window, SDL message boxes,
// and text and login answer as cancelled; no file chooser exists there, so
// those answer as cancelled. With no one to answer (no display, CI set)
// everything goes to stderr and takes its default answer: OK, no, cancelled.
const DialogProvider& InputQuery_PlatformProvider();

// The scripted provider: shows nothing and answers from its script, in the
// order dialogs are shown; with no answer left, each takes its default (OK,
// no, cancelled). A headless run uses it when no provider is installed.
struct DialogScriptAnswer {
    bool confirm = false;
    std::string text, password;  // the entered text, path or user name; the password
};
const DialogProvider& InputQuery_ScriptedProvider();
// A new script: its answers, and an empty log.
void InputQuery_SetScript(std::vector<DialogScriptAnswer> answers);
// What the scripted provider was shown, in order: "message TEXT", "question
// TEXT", "input PROMPT", "login USER", "open FILTER", "save FILTER".
const std::vector<std::string>& InputQuery_ScriptLog();

// While a modal dialog blocks the main thread, a connected remote debugger is
// served from a worker: the debugger, which sits above the dialogs, installs
// what asks whether one is connected and starts and stops that worker
// (Debug_InitRemoteInterface; null members: no debugger).
struct DialogDebuggerPoll {
    bool (*connected)();
    void (*start)();
    void (*stop)();
};
void InputQuery_SetDebuggerPoll(const DialogDebuggerPoll& poll);

// Modal forms: the dialog readies the display first.
void InputQuery_ShowMessage(const char* caption, const char* text);
bool InputQuery_ShowQuestion(const char* caption, const char* prompt);
// The default is cut to 8193 bytes; on cancel `out` is left as it was.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out);

// Asynchronous forms: each returns the request id at once; the dialog is shown
// by the next pass of asynchronous events, one at a time, and its answer
// delivered as event 63: input and question {"id", "result", "value",
// "status"}, message {"id", "status"}, login {"id", "username", "password",
// "status"}.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* prompt);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* prompt);
int32_t InputQuery_GetLoginAsync(const char* user, const char* password);

// The splash back ends: they show nothing and succeed.
bool InputQuery_ShowVideo(const char* file, bool loop);
bool InputQuery_ShowImage(const char* file, int32_t delay);
bool InputQuery_ShowText(const char* file, int32_t delay);

// The file choosers. The filter is "description|pattern|description|pattern...";
// a save chooser's default extension is that of the first pattern. The working
// folder is the same afterwards. True with the chosen path.
bool Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path);
bool Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path);
// The default extension of a save filter: the text after the first '.' that
// follows the first '|', up to the next '|' ("" when there is none).
std::string Dialog_DefaultExtension(const char* filter);
