// Running a code object.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Runner/Runner_Load.h"
#include "Linux/Main_CommandLine.h"

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value* result) {
    g_ErrorPending = false;
    if (!code) return true;
    if (code->m_kind == CODE_CONSTANT) {
        if (result) Value_Copy(result, &code->m_value);
        return true;
    }
    if (g_Switches.useBytecode) {
        if (code->m_kind < CODE_PROGRAM) return true;
        if (code->m_pNative && code->m_pNative->function) {
            reinterpret_cast<LinkEventFunction>(code->m_pNative->function)(self, other);
        } else if (code->m_pCode && code->m_pCode->m_size > 0) {
            VM_Exec(code->m_pName, self, other, code->m_pCode, result, code->m_pLineTable, code->m_pSource);
            // An interpreter error stops the run and is the run's failure.
            return !g_ErrorPending;
        }
        return true;
    }
    if (!code->m_compiled) {
        Code_ReportError(code, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    if (!self || !other) {
        Code_ReportError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    if (result) Value_Free(result);
    return Code_ExecuteTree(self, other, code, result);
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, Value* result) {
    if (Code_Execute(self, other, code, result)) return true;
    Error_ShowAction(g_ErrorPendingText ? g_ErrorPendingText : "", false);
    g_ErrorPending = false;
    return false;
}

bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, Value* result) {
    if (Code_Execute(self, other, code, result)) return true;
    if (result) {
        Value_Free(result);
        Value_SetString(result, "ERROR");
    }
    return false;
}
