// The player dialogs: the provider in use, the modal forms, and the
// asynchronous forms as records of the pending request list.
#include "Files/Dialog/InputQuery.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Switches.h"

namespace {

const DialogProvider* g_Provider = nullptr;

constexpr size_t DEFAULT_TEXT_LIMIT = 8193;
constexpr int32_t EVENT_DIALOG = 63;

enum DialogKind : int32_t { DIALOG_INPUT = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

std::string Cut(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > DEFAULT_TEXT_LIMIT) s.resize(DEFAULT_TEXT_LIMIT);
    return s;
}

// One asynchronous dialog: its texts, and once shown its status and answer.
struct DialogRequest : HTTP_REQ_CONTEXT {
    DialogRequest(DialogKind kind, const char* a, const char* b, const char* c);
    ~DialogRequest() override;
    DialogKind kind;
    std::string first, second, third;  // caption, prompt, default; or user, password
    int32_t status = 0;
    std::string answer, password;
    // The provider whose form shows it while the game steps on (null until shown, or when it was
    // shown through the blocking members).
    const DialogProvider* showing = nullptr;
};

// The queued asynchronous dialogs, oldest first: only the oldest is shown,
// and the next one only after the first one's event has been delivered.
std::deque<DialogRequest*>& DialogQueue() {
    static std::deque<DialogRequest*> queue;
    return queue;
}

void RemoveDialog(DialogRequest* r) {
    auto& q = DialogQueue();
    for (auto it = q.begin(); it != q.end(); ++it)
        if (*it == r) {
            q.erase(it);
            return;
        }
}

// The request's status and answer from the player's: input 1 with the text, or 0; question 1
// and "1", or 0 and ""; message 1 and "OK"; login the user name and password, the status the
// name's length plus one (0 without a name).
void Answered(DialogRequest* r, bool confirmed, const std::string& first, const std::string& second) {
    switch (r->kind) {
        case DIALOG_INPUT:
            r->status = confirmed ? 1 : 0;
            r->answer = confirmed ? first : std::string();
            break;
        case DIALOG_QUESTION:
            r->status = confirmed ? 1 : 0;
            // "1" for yes, empty for no (assigned by count: GCC 12 warns
            // falsely of an overlapping copy for the two-way literal).
            r->answer.assign(size_t(r->status), '1');
            break;
        case DIALOG_MESSAGE:
            r->status = 1;
            r->answer = "OK";
            break;
        case DIALOG_LOGIN:
            if (confirmed) {
                r->answer = first;
                r->password = second;
            }
            r->status = r->answer.empty() ? 0 : int32_t(r->answer.size()) + 1;
            break;
    }
    r->m_state = HTTP_STATE_COMPLETE;
}

// Puts the request's form up through the provider's asynchronous form; false when it has none
// or cannot show it.
bool ShowWhileStepping(DialogRequest* r, const DialogProvider& p) {
    if (!p.show || !p.answer) return false;
    bool shown = false;
    switch (r->kind) {
        case DIALOG_INPUT:
            shown = p.show(r->kind, r->first.c_str(), r->second.c_str(), r->third.c_str(), nullptr);
            break;
        case DIALOG_QUESTION:
        case DIALOG_MESSAGE: shown = p.show(r->kind, r->first.c_str(), r->second.c_str(), nullptr, nullptr); break;
        case DIALOG_LOGIN: shown = p.show(r->kind, "Login", "", r->first.c_str(), r->second.c_str()); break;
    }
    if (shown) r->showing = &p;
    return shown;
}

// Shows the dialog through the blocking members: the game waits for the answer.
void ShowAndWait(DialogRequest* r, const DialogProvider& p) {
    GR_D3D_PrepareForDialog();
    std::string first, second;
    bool confirmed = true;
    switch (r->kind) {
        case DIALOG_INPUT: confirmed = p.input(r->first.c_str(), r->second.c_str(), r->third.c_str(), &first); break;
        case DIALOG_QUESTION: confirmed = p.question(r->first.c_str(), r->second.c_str()); break;
        case DIALOG_MESSAGE: p.message(r->first.c_str(), r->second.c_str()); break;
        case DIALOG_LOGIN: confirmed = p.login(r->first.c_str(), r->second.c_str(), &first, &second); break;
    }
    Answered(r, confirmed, first, second);
}

// Polled by each pass of asynchronous events: the oldest queued dialog is shown (the pass
// walks newest first, so the queue keeps the call order), in a form that stays up while the
// game goes on stepping when the provider has one, and its answer is taken once given.
void ShowRequest(HTTP_REQ_CONTEXT* record) {
    auto* r = static_cast<DialogRequest*>(record);
    if (r->m_state == HTTP_STATE_COMPLETE) return;
    if (DialogQueue().empty() || DialogQueue().front() != r) return;
    if (!r->showing) {
        const DialogProvider& p = InputQuery_Provider();
        if (!ShowWhileStepping(r, p)) {
            ShowAndWait(r, p);
            return;
        }
    }
    std::string first, second;
    const int32_t result = r->showing->answer(&first, &second);
    if (result < 0) return;
    r->showing = nullptr;
    Answered(r, result == 1, first, second);
}

int32_t DeliverRequest(HTTP_REQ_CONTEXT* record, void*, int32_t* outMap) {
    auto* r = static_cast<DialogRequest*>(record);
    // The next queued dialog may show from now on.
    RemoveDialog(r);
    const char* none = nullptr;
    const double id = r->m_id, status = r->status;
    switch (r->kind) {
        case DIALOG_INPUT:
        case DIALOG_QUESTION:
            *outMap = DS_MapCreateFromPairs(4, "id", id, none, "result", 0.0, r->answer.c_str(), "value",
                                            std::strtod(r->answer.c_str(), nullptr), none, "status", status, none);
            break;
        case DIALOG_MESSAGE: *outMap = DS_MapCreateFromPairs(2, "id", id, none, "status", status, none); break;
        case DIALOG_LOGIN:
            *outMap = DS_MapCreateFromPairs(4, "id", id, none, "username", 0.0, r->answer.c_str(), "password", 0.0,
                                            r->password.c_str(), "status", status, none);
            break;
    }
    return EVENT_DIALOG;
}

DialogRequest::DialogRequest(DialogKind k, const char* a, const char* b, const char* c)
    : HTTP_REQ_CONTEXT(nullptr, 0, DeliverRequest, nullptr, nullptr),
      kind(k),
      first(Cut(a)),
      second(Cut(b)),
      third(Cut(c)) {
    m_poll = ShowRequest;
    DialogQueue().push_back(this);
}

DialogRequest::~DialogRequest() {
    // A form still up for a request that goes unanswered (the game ended) is taken down.
    if (showing && showing->hide) showing->hide();
    RemoveDialog(this);
}

int32_t Queue(DialogKind kind, const char* a, const char* b, const char* c) {
    GR_D3D_PrepareForDialog();
    return (new DialogRequest(kind, a, b, c))->m_id;
}

}  // namespace

namespace {

// The scripted back end: its answers in the order dialogs are shown, and what
// it was shown.
struct DialogScript {
    std::vector<DialogScriptAnswer> answers;
    size_t next = 0;
    std::vector<std::string> log;
    DialogScriptAnswer Take(std::string shown) {
        log.push_back(std::move(shown));
        return next < answers.size() ? answers[next++] : DialogScriptAnswer{};
    }
};
DialogScript& Script() {
    static DialogScript s;
    return s;
}

void ScriptedMessage(const char*, const char* text) { Script().Take(std::string("message ") + text); }
bool ScriptedQuestion(const char*, const char* text) { return Script().Take(std::string("question ") + text).confirm; }
bool ScriptedInput(const char*, const char* prompt, const char*, std::string* answer) {
    const DialogScriptAnswer a = Script().Take(std::string("input ") + prompt);
    if (a.confirm) *answer = a.text;
    return a.confirm;
}
bool ScriptedLogin(const char* user, const char*, std::string* userOut, std::string* passwordOut) {
    const DialogScriptAnswer a = Script().Take(std::string("login ") + user);
    if (!a.confirm) return false;
    *userOut = a.text;
    *passwordOut = a.password;
    return true;
}
bool ScriptedFile(bool save, const char* filter, const char*, const char*, const char*, const char*,
                  std::string* path) {
    const DialogScriptAnswer a = Script().Take(std::string(save ? "save " : "open ") + filter);
    if (a.confirm) *path = a.text;
    return a.confirm;
}
const DialogProvider SCRIPTED{ScriptedMessage, ScriptedQuestion, ScriptedInput, ScriptedLogin, ScriptedFile};

}  // namespace

void InputQuery_SetProvider(const DialogProvider* provider) { g_Provider = provider; }
const DialogProvider& InputQuery_Provider() {
    if (g_Provider) return *g_Provider;
    // A headless run shows no dialog and waits for no one.
    return g_Switches.headless ? SCRIPTED : InputQuery_PlatformProvider();
}

const DialogProvider& InputQuery_ScriptedProvider() { return SCRIPTED; }
void InputQuery_SetScript(std::vector<DialogScriptAnswer> answers) {
    Script() = DialogScript();
    Script().answers = std::move(answers);
}
const std::vector<std::string>& InputQuery_ScriptLog() { return Script().log; }

namespace {
DialogDebuggerPoll g_DebuggerPoll = {nullptr, nullptr, nullptr};

// While a modal dialog blocks the main thread, a connected debugger is served from a worker.
struct DebuggerPollDuringDialog {
    bool on = g_DebuggerPoll.connected && g_DebuggerPoll.start && g_DebuggerPoll.stop && g_DebuggerPoll.connected();
    DebuggerPollDuringDialog() {
        if (on) g_DebuggerPoll.start();
    }
    ~DebuggerPollDuringDialog() {
        if (on) g_DebuggerPoll.stop();
    }
    DebuggerPollDuringDialog(const DebuggerPollDuringDialog&) = delete;
    DebuggerPollDuringDialog& operator=(const DebuggerPollDuringDialog&) = delete;
};
}  // namespace

void InputQuery_SetDebuggerPoll(const DialogDebuggerPoll& poll) { g_DebuggerPoll = poll; }

void InputQuery_ShowMessage(const char* caption, const char* text) {
    GR_D3D_PrepareForDialog();
    DebuggerPollDuringDialog poll;
    InputQuery_Provider().message(caption ? caption : "", text ? text : "");
}

bool InputQuery_ShowQuestion(const char* caption, const char* prompt) {
    GR_D3D_PrepareForDialog();
    DebuggerPollDuringDialog poll;
    return InputQuery_Provider().question(caption ? caption : "", prompt ? prompt : "");
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    GR_D3D_PrepareForDialog();
    DebuggerPollDuringDialog poll;
    std::string answer;
    if (!InputQuery_Provider().input(caption ? caption : "", prompt ? prompt : "", Cut(defaultText).c_str(), &answer))
        return false;
    *out = answer;
    return true;
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    return Queue(DIALOG_INPUT, caption, prompt, defaultText);
}
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* prompt) {
    return Queue(DIALOG_QUESTION, caption, prompt, nullptr);
}
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* prompt) {
    return Queue(DIALOG_MESSAGE, caption, prompt, nullptr);
}
int32_t InputQuery_GetLoginAsync(const char* user, const char* password) {
    return Queue(DIALOG_LOGIN, user, password, nullptr);
}

bool InputQuery_ShowVideo(const char*, bool) { return true; }
bool InputQuery_ShowImage(const char*, int32_t) { return true; }
bool InputQuery_ShowText(const char*, int32_t) { return true; }

std::string Dialog_DefaultExtension(const char* filter) {
    const std::string f = filter ? filter : "";
    const size_t bar = f.find('|');
    if (bar == std::string::npos) return "";
    const size_t dot = f.find('.', bar + 1);
    if (dot == std::string::npos) return "";
    const size_t end = f.find('|', dot + 1);
    return f.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

namespace {

bool ChooseFile(bool save, const char* filter, const char* name, const char* folder, const char* title,
                std::string* path) {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    GR_D3D_PrepareForDialog();
    std::string chosen;
    const std::string extension = save ? Dialog_DefaultExtension(filter) : "";
    const bool ok = InputQuery_Provider().file(save, filter ? filter : "", name ? name : "", folder, title,
                                               extension.c_str(), &chosen);
    // A chooser may have moved the working folder: it is put back.
    if (!error) std::filesystem::current_path(working, error);
    if (!ok) return false;
    *path = chosen;
    return true;
}

}  // namespace

bool Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path) {
    return ChooseFile(false, filter, name, folder, title, path);
}
bool Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path) {
    return ChooseFile(true, filter, name, folder, title, path);
}
