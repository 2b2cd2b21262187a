// Run-time error reporting.
#include "Files/Code/Code_Error.h"

bool g_ErrorShown = false;
