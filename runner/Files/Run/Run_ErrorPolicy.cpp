// The game loop's error policy: the report's site, the error options, the ending.
#include "Files/Run/Run_ErrorPolicy.h"

#include <cstdio>
#include <string>

#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Event_Names.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Process.h"

namespace {

// 92 dashes and a newline, printed ahead of each heading in DumpVariables.
const std::string DASH_LINE = std::string(92, '-') + "\n";

// Builds the report from the current event globals. The returned pointer is into one static
// buffer, so the next call overwrites the text; snprintf cuts anything past 32767 characters.
std::string Site(const char* prefix, int action, const char* message) {
    // A negative action stands for the current one, stored from zero: 0 is reported as action
    // number 1. Other values are printed as given.
    if (action < 0) action = g_CurrentEventAction + 1;
    static char header[32768];
    // Event type -1 selects the shader report, which leaves out prefix and action.
    if (g_CurrentEventType == -1) {
        std::snprintf(header, sizeof header, "%s%s\n\n\n%s\n",
                      g_CurrentShaderIsVertex ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                              : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ",
                      g_CurrentShaderName ? g_CurrentShaderName : "", message);
    } else if (g_CurrentEventType == EVENT_TIMELINE) {
        // For a time line, the event number is the time step and the event object is the time
        // line's index.
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      prefix, action, g_CurrentEventNumber, TimeLine_GetName(g_CurrentEventObject), message);
    } else {
        std::string event = Event_GetName(g_CurrentEventType, g_CurrentEventNumber);
        std::snprintf(header, sizeof header, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                      action, event.c_str(), Object_GetName(g_CurrentEventObject), message);
    }
    return header;
}

// Both options are read at each call, so a change after installation still counts.
bool DialogsWanted() { return g_GameOptions.errorDialogs; }
bool AlwaysFatal() { return g_GameOptions.errorsAlwaysFatal; }

void AfterReport(bool fatal) {
    // Runs before the early return, so a report the game survives clears input too.
    IO_Clear();
    if (!fatal) return;
    g_RunState.newRoom = -400;
    Main_PostQuit();
}

// The game ends; a game that another game started hands back to it, any other
// ends the process (false).
bool EndAfterFatal() {
    // While the data is prepared the failing step reports back, and the start stops there.
    if (g_RunState.preparing) {
        // Returning true here also skips the game-change check below.
        g_RunState.prepareFailed = true;
        return true;
    }
    if (Main_StartedByGameChange()) {
        Main_RequestGameEnd();
        return true;
    }
    return false;
}

// Locals, self, then globals; a missing or empty list gets no heading. With a null context only
// the globals can appear.
void DumpVariables(VMExecContext* context) {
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

}  // namespace

void Run_InstallErrorPolicy() {
    // Filled by position: DialogsWanted and AlwaysFatal share a signature, so swapping them would
    // still compile.
    Error_SetPolicy(ErrorPolicy{Site, DialogsWanted, AlwaysFatal, AfterReport, EndAfterFatal, DumpVariables});
}
