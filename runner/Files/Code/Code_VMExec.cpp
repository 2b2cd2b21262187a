// The bytecode interpreter's entry.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"

void VM_Exec(const char* /*name*/, CInstance* /*self*/, CInstance* /*other*/, VMBuffer* /*code*/, Value* /*result*/,
             VMBuffer* /*lineTable*/, const char* /*source*/) {
    Error_ShowAction("Bytecode cannot run in this build.", false);
}
