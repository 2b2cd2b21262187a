// Argument readers of the built-in front ends: numbers read as reals without a
// kind check (a value that is no number reads as 0), indices and counts rounded
// to the nearest integer with halves to even (or truncated), flags compared with
// one half, and texts only from string values.
#pragma once

#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Value.h"

namespace fnarg {

inline double Real(Value* a, int i) {
    double d = 0;
    Value_GetNumber(&a[i], &d);
    return d;
}
inline float Float(Value* a, int i) { return static_cast<float>(Real(a, i)); }
inline int32_t Round(Value* a, int i) { return Common_RoundToInt32(Real(a, i)); }
inline int32_t Trunc(Value* a, int i) { return Common_TruncToInt32(Real(a, i)); }
inline bool Above(Value* a, int i) { return Real(a, i) > 0.5; }   // a flag true above one half
inline bool AtLeast(Value* a, int i) { return Real(a, i) >= 0.5; }  // a flag true from one half
// The text of a string argument; null for any other kind.
inline const char* Text(Value* a, int i) { return a[i].Kind() == VALUE_STRING ? a[i].str : nullptr; }

}  // namespace fnarg
