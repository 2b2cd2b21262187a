// Extension packages. This runner loads no extension packages yet, so no name
// is an extension function.
#include "Files/Extension/Extension_Main.h"

bool Extension_FindFunction(const char* /*name*/, int32_t* id) {
    *id = -1;
    return false;
}

int32_t Extension_GetArgumentCount(int32_t /*id*/) { return -1; }

bool Extension_Call(int32_t /*index*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, Value* /*args*/,
                    Value* /*result*/) {
    return false;
}
