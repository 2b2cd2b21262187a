// Run-time error reporting.
#include "Files/Value/Code_Error.h"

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
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"
#include "Platform/Switches.h"

bool g_ErrorShown = false;
bool g_ErrorOccurred = false;
char* g_ErrorLast = nullptr;
bool g_ErrorPending = false;
char* g_ErrorPendingText = nullptr;
int g_ErrorPendingLine = -1;
bool g_ErrorSilentEvaluation = false;

namespace {

void ExitProcess(int code) { Host_ExitProcess(code); }
ErrorExitHandler g_ExitHandler = ExitProcess;

const std::string DASH_LINE = std::string(92, '-') + "\n";
const std::string HASH_LINE = std::string(92, '#') + "\n";

// The plain policy, in force until the layers above install theirs: the report
// names only the message, no dialog opens, and a fatal error ends the process.
std::string PlainSite(const char* prefix, int action, const char* message) {
    return std::string(prefix) + "ERROR in\naction number " + std::to_string(action < 0 ? 1 : action) + ":\n\n\n" +
           message;
}
bool PlainDialogsWanted() { return false; }
bool PlainAlwaysFatal() { return false; }
void PlainAfterReport(bool) {}
bool PlainEndAfterFatal() { return false; }
void PlainDumpVariables(VMExecContext*) {}
bool NoDialog(const char*, bool, bool*) { return false; }

constinit ErrorPolicy g_Policy = {PlainSite,        PlainDialogsWanted, PlainAlwaysFatal,
                                  PlainAfterReport, PlainEndAfterFatal, PlainDumpVariables};
constinit ErrorDialog g_Dialog = NoDialog;

// A fatal error after the report: the policy ends the game, or the process ends.
void EndAfterFatal() {
    if (g_Policy.endAfterFatal()) return;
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

void Error_SetPolicy(const ErrorPolicy& policy) {
    g_Policy.site = policy.site ? policy.site : PlainSite;
    g_Policy.dialogsWanted = policy.dialogsWanted ? policy.dialogsWanted : PlainDialogsWanted;
    g_Policy.alwaysFatal = policy.alwaysFatal ? policy.alwaysFatal : PlainAlwaysFatal;
    g_Policy.afterReport = policy.afterReport ? policy.afterReport : PlainAfterReport;
    g_Policy.endAfterFatal = policy.endAfterFatal ? policy.endAfterFatal : PlainEndAfterFatal;
    g_Policy.dumpVariables = policy.dumpVariables ? policy.dumpVariables : PlainDumpVariables;
}

void Error_SetDialog(ErrorDialog dialog) { g_Dialog = dialog ? dialog : NoDialog; }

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
    g_ErrorPendingLine = code && Code_IsExpression(code) ? -1 : line;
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
    int action = -1;  // the running event's own unless the code names its action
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
                stack.Output("called from - %s (line %d) - %s\n",
                             frameName ? frameName : (frame->name ? frame->name : ""), frameLine,
                             VM_GetSourceLineText(entry, frame->source));
                MemoryManager_Free(frameName);
            } else {
                stack.Output("%s\n", frame->name ? frame->name : "");
            }
            if (frame->previousFrame <= 0) break;
            frame = reinterpret_cast<const VMCallFrame*>(stackEnd - frame->previousFrame);
        }
    }

    std::string header = g_Policy.site(prefix, action, message);

    TErrStreamConsole report;
    report.Output("%s", HASH_LINE.c_str());
    report.Output("%s\n", header.c_str());
    if (context) {
        // Text read from a file names that file, as its compile errors do.
        if (context->lineTable && context->sourceFile && !scriptName)
            report.Output(" at %s (%s, line %d) - %s\n", whereName, context->sourceFile,
                          line + Code_SourceOriginLine(context->source) - 1,
                          VM_GetSourceLineText(here, context->source));
        else if (context->lineTable)
            report.Output(" at %s (line %d) - %s\n", whereName, line, VM_GetSourceLineText(here, context->source));
        else report.Output("at %s\n", context->name ? context->name : "");
    }
    report.Output("%s", HASH_LINE.c_str());
    report.Output("%s", stack.Text());
    MemoryManager_Free(scriptName);

    if (g_ErrorShown) return;
    Error_Show(report.Text(), fatal);
    if (g_Policy.dialogsWanted()) g_Policy.dumpVariables(context);
}

namespace {
ErrorDebuggerStop g_DebuggerStop = nullptr;
}  // namespace

void Error_SetDebuggerStop(ErrorDebuggerStop stop) { g_DebuggerStop = stop; }

namespace {

// Shows a finished report; `log` also writes it to the debug console.
void ShowReport(const char* text, bool fatal, bool log) {
    if (g_ErrorShown) return;
    if (!text) text = "";
    // A report its caller goes on from, made fatal here (by the game's option or the player's
    // Abort), ends as every fatal error does: nothing of the caller's code after it runs.
    const bool callerGoesOn = !fatal;
    if (g_Policy.alwaysFatal()) fatal = true;
    // The report always reaches stderr, dialog or not: a dialog that cannot open
    // (no window manager) or that nobody reads must not lose it.
    if (!g_ErrorSilentEvaluation) std::fprintf(stderr, "%s\n", Error_LayoutDialogText(text).c_str());
    if (!g_ErrorSilentEvaluation && g_DebuggerStop && g_DebuggerStop(text)) {
        // The debugger showed it and held the game; no dialog.
    } else if (!g_Switches.headless && g_Policy.dialogsWanted() && !g_ErrorSilentEvaluation) {
        if (fatal) Error_ShowDialog(text, false);
        else fatal = Error_ShowDialog(text, true);
    }
    String_Assign(&g_ErrorLast, text);
    if (log && !g_ErrorSilentEvaluation) DebugConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) g_ErrorShown = true;
    // What was held while the report was up does not reach the game; a fatal one stops it.
    g_Policy.afterReport(fatal);
    if (fatal && callerGoesOn && !g_ErrorSilentEvaluation) EndAfterFatal();
}

}  // namespace

void Error_Show(const char* text, bool fatal) { ShowReport(text, fatal, true); }

void Error_ShowCompile(const char* text, bool fatal) { ShowReport(text, fatal, false); }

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
    bool abort = false;
    // Nobody to answer (no dialog could be shown): the dialog takes its default
    // answer, Abort when only Abort is offered, else Ignore.
    if (!g_Dialog(Error_LayoutDialogText(text).c_str(), mayContinue, &abort)) return !mayContinue;
    return abort;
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
