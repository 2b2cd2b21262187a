// Run-time error reporting.
#include "Files/Code/Code_Error.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Event_Names.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"

bool g_ErrorShown = false;
bool g_ErrorOccurred = false;
char* g_ErrorLast = nullptr;
bool g_ErrorPending = false;
char* g_ErrorPendingText = nullptr;
bool g_ErrorSilentEvaluation = false;


namespace {

void ExitProcess(int code) { Main_ExitProcess(code); }
ErrorExitHandler g_ExitHandler = ExitProcess;

const std::string DASH_LINE = std::string(92, '-') + "\n";
const std::string HASH_LINE = std::string(92, '#') + "\n";

// A fatal error after the report: the game ends; a game that another game
// started hands back to it, any other ends the process.
void EndAfterFatal() {
    // While the data is prepared the failing step reports back, and the start stops there.
    if (g_RunState.preparing) {
        g_RunState.prepareFailed = true;
        return;
    }
    if (Main_StartedByGameChange()) {
        Main_RequestGameEnd();
        return;
    }
    g_ExitHandler(-1);
}

// The action number named at the end of a compiled object event's name.
void ActionFromName(const char* name, int* action) {
    if (!name || std::strncmp(name, "twl_Object", 10) != 0) return;
    size_t n = std::strlen(name);
    size_t start = n;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start < n) *action = std::atoi(name + start);
}

}  // namespace

void Error_SetExitHandler(ErrorExitHandler handler) { g_ExitHandler = handler ? handler : ExitProcess; }

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400) {
    m_text = static_cast<char*>(MemoryManager_Alloc(m_capacity, __FILE__, __LINE__, false));
    m_text[0] = 0;
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    if (!format) return;
    static char scratch[16384];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n < 0) return;
    size_t add = std::min<size_t>(static_cast<size_t>(n), sizeof scratch - 1);
    if (m_length + add + 2 >= m_capacity) {
        // At least doubled: a report of thousands of frames is copied a few times only.
        m_capacity = std::max(m_capacity * 2, m_length + add + 1024);
        m_text = static_cast<char*>(MemoryManager_ReAlloc(m_text, m_capacity, __FILE__, __LINE__));
    }
    std::memcpy(m_text + m_length, scratch, add);
    m_length += add;
    m_text[m_length] = 0;
}

void Code_ReportError(CCode* code, int position, const char* message) {
    if (g_ErrorPending) return;
    g_ErrorPending = true;
    const char* text = code ? Code_GetText(code) : nullptr;
    if (!text) text = "";
    int length = static_cast<int>(std::strlen(text));
    if (position < 0) position = 0;
    if (position > length) position = length;
    int line = 1, lineStart = 0, column = 0;
    for (int i = 0; i < position; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
            column = 0;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    int lineEnd = lineStart;
    while (lineEnd < length && text[lineEnd] != '\n') ++lineEnd;
    // A long line or expression is shown clipped, so the message itself is never cut off.
    constexpr size_t SHOWN = 256;
    auto clip = [](const char* from, size_t n) {
        return n <= SHOWN ? std::string(from, n) : std::string(from, SHOWN) + "...";
    };
    std::string report;
    if (code && Code_IsExpression(code))
        report = "Error in expression: " + clip(text, static_cast<size_t>(length)) + "\n position ";
    else
        report = "Error in code at line " + std::to_string(line) + ":\n   " +
                 clip(text + lineStart, static_cast<size_t>(lineEnd - lineStart)) + "\n\nat position ";
    report += std::to_string(column + 1) + ": " + (message ? message : "");
    String_Assign(&g_ErrorPendingText, report.c_str());
}

void Error_ShowAction(const char* message, bool fatal) {
    if (!message) message = "";
    const char* prefix = fatal ? "FATAL " : "";
    int action = g_CurrentEventAction + 1;
    VMExecContext* context = VM_CurrentContext;

    // Where the running bytecode stands.
    int line = -1;
    char* scriptName = nullptr;
    VMDebugEntry* here = nullptr;
    if (context && context->lineTable) {
        here = VM_FindDebugEntry(context->lineTable, context->curPc);
        line = VM_GetLineNumber(here, context->source, &scriptName);
        ActionFromName(scriptName, &action);
    }
    const char* whereName = scriptName ? scriptName : (context && context->name ? context->name : "");

    TErrStreamConsole stack;
    if (context && context->callDepth > 0) {
        stack.Output("%s", DASH_LINE.c_str());
        stack.Output("stack frame is\n%s (line %d)\n", whereName, line);
        const uint8_t* stackEnd = context->stackBase + context->stackSize;
        const VMCallFrame* frame = reinterpret_cast<const VMCallFrame*>(context->framePtr);
        for (int depth = 0; depth < context->callDepth && frame && frame->code; ++depth) {
            if (frame->lineTable) {
                VMDebugEntry* entry = VM_FindDebugEntry(frame->lineTable, frame->returnPc);
                char* frameName = nullptr;
                int frameLine = VM_GetLineNumber(entry, frame->source, &frameName);
                ActionFromName(frameName, &action);
                stack.Output("called from - %s (line %d) - %s\n", frameName ? frameName : (frame->name ? frame->name : ""),
                             frameLine, VM_GetSourceLineText(entry, frame->source));
                MemoryManager_Free(frameName);
            } else {
                stack.Output("%s\n", frame->name ? frame->name : "");
            }
            if (frame->previousFrame <= 0) break;
            frame = reinterpret_cast<const VMCallFrame*>(stackEnd - frame->previousFrame);
        }
    }

    static char header[32768];
    if (g_CurrentEventType == -1) {
        std::snprintf(header, sizeof header, "%s%s\n\n\n%s\n",
                      g_CurrentShaderIsVertex ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                              : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ",
                      g_CurrentShaderName ? g_CurrentShaderName : "", message);
    } else if (g_CurrentEventType == EVENT_TIMELINE) {
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      prefix, action, g_CurrentEventNumber, TimeLine_GetName(g_CurrentEventObject), message);
    } else {
        std::string event = Event_GetName(g_CurrentEventType, g_CurrentEventNumber);
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                      action, event.c_str(), Object_GetName(g_CurrentEventObject), message);
    }

    TErrStreamConsole report;
    report.Output("%s", HASH_LINE.c_str());
    report.Output("%s\n", header);
    if (context) {
        if (context->lineTable)
            report.Output(" at %s (line %d) - %s\n", whereName, line, VM_GetSourceLineText(here, context->source));
        else
            report.Output("at %s\n", context->name ? context->name : "");
    }
    report.Output("%s", HASH_LINE.c_str());
    report.Output("%s", stack.Text());
    MemoryManager_Free(scriptName);

    if (g_ErrorShown) return;
    Error_Show(report.Text(), fatal);
    if (g_GameOptions.errorDialogs) {
        if (context && context->locals && context->locals->Count() > 0) {
            DebugConsole.Output("%sLocal Variables : \n", DASH_LINE.c_str());
            context->locals->Dump(&DebugConsole);
        }
        if (context && context->self && context->self->m_pVariables && context->self->m_pVariables->Count() > 0) {
            DebugConsole.Output("%sSelf Variables : \n", DASH_LINE.c_str());
            context->self->m_pVariables->Dump(&DebugConsole);
        }
        if (g_GlobalVariables && g_GlobalVariables->Count() > 0) {
            DebugConsole.Output("%sGlobal Variables : \n", DASH_LINE.c_str());
            g_GlobalVariables->Dump(&DebugConsole);
        }
    }
}

void Error_Show(const char* text, bool fatal) {
    if (g_ErrorShown) return;
    if (g_GameOptions.errorsAlwaysFatal) fatal = true;
    if (!g_Switches.headless && g_GameOptions.errorDialogs && !g_ErrorSilentEvaluation) {
        if (fatal)
            Error_ShowDialog(text, false);
        else
            fatal = Error_ShowDialog(text, true);
    }
    // What was held while the report was up does not reach the game.
    IO_Clear();
    String_Assign(&g_ErrorLast, text);
    if (!g_ErrorSilentEvaluation) DebugConsole.Output("ERROR!!! :: %s\n", text ? text : "");
    g_ErrorOccurred = true;
    if (fatal) {
        g_ErrorShown = true;
        g_RunState.newRoom = -400;
        Main_PostQuit();
    }
}

std::string Error_LayoutDialogText(const char* text) {
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    if (!text) return out;
    std::string line;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            if ((p[1] == '\r' || p[1] == '\n')) ++p;  // one line end that directly follows goes with it
        } else if (c == '\t') {
            line += "       ";
        } else {
            line += c;
        }
    }
    out += line;
    return out;
}

bool Error_ShowDialog(const char* text, bool mayContinue) {
    std::string laidOut = Error_LayoutDialogText(text);
    if (!Main_DialogsAvailable()) {
        // Nobody to answer: the text goes to stderr and the dialog takes its
        // default answer (Abort when only Abort is offered, else Ignore).
        std::fprintf(stderr, "%s\n", laidOut.c_str());
        return !mayContinue;
    }
    enum { ABORT = 3, IGNORE = 4, COPY = 1063, CLEAR = 1064 };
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
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return !mayContinue;
        if (pressed == ABORT) return true;
        if (pressed == IGNORE) return false;
        if (pressed == COPY && haveText) SDL_SetClipboardText(laidOut.c_str());
        if (pressed == CLEAR) {
            haveText = false;
            shown = " ";
        }
    }
}

namespace {

// The fatal error of the interpreter or of a built-in: reported, then the end.
void RaiseFatal(VMExecContext* context, const char* format, va_list args) {
    if (g_ErrorSilentEvaluation) {
        if (context) {
            context->pc = context->codeLength;
            context->callDepth = 0;
        }
        g_ErrorPending = true;
        return;
    }
    char message[1024];
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    Error_ShowAction(message, true);
    EndAfterFatal();
}

}  // namespace

void VM_Error(VMExecContext* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    RaiseFatal(context, format, args);
    va_end(args);
}

void Error_Raise(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RaiseFatal(nullptr, format, args);
    va_end(args);
}
