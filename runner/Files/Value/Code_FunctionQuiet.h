// Quiet built-ins: routines that run no code and add, free or move no variable,
// code or local list. The interpreter's fast loop calls them in place and keeps
// what it has looked up across the call.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Files/Value/Code_Function.h"

// Marks the named built-ins (those registered) as quiet. A routine registered
// or replaced afterwards at the same id is not quiet until marked again.
void Code_Function_MarkQuiet(std::initializer_list<const char*> names);
// Whether built-in `index` is quiet (false for any id that is not a registered built-in).
bool Code_Function_IsQuiet(int32_t index);
