// Compiling source text at run time, and running its tree.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"

bool Code_CompileSource(CCode* code) {
    Code_ReportError(code, 0, "Code compiled at run time is not supported by this runner yet.");
    return false;
}

bool Code_ExecuteTree(CInstance* /*self*/, CInstance* /*other*/, CCode* code, Value* /*result*/) {
    Code_ReportError(code, 0, "Internal Error: Executing non-compiled code->");
    return false;
}
