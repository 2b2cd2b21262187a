// Argument readers of the built-in front ends, one name for each way of reading
// an argument:
//   Number          the number a value holds (real, integer, pointer); 0 for any
//                   other kind, without an error
//   NumberOrError   the same, but an argument of another kind is the running
//                   function's error ("... incorrect type expecting a Number")
//   RoundedNumber, TruncatedNumber, FloatNumber   Number rounded to the nearest
//                   integer (halves to even), truncated, or as a float
//   RoundedNumberOrError   NumberOrError rounded
//   FlagFromHalf, FlagAboveHalf   Number as a flag: true from one half, or above it
//   StringText      the text of a string value; null for any other kind
#pragma once

#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Value.h"

namespace fnarg {

inline double Number(const Value* a, int i) {
    double d = 0;
    Value_GetNumber(&a[i], &d);
    return d;
}
inline double NumberOrError(Value* a, int i) { return Code_GetArgReal(a, i); }
inline float FloatNumber(const Value* a, int i) { return static_cast<float>(Number(a, i)); }
inline int32_t RoundedNumber(const Value* a, int i) { return Common_RoundToInt32(Number(a, i)); }
inline int32_t TruncatedNumber(const Value* a, int i) { return Common_TruncToInt32(Number(a, i)); }
inline int32_t RoundedNumberOrError(Value* a, int i) { return Common_RoundToInt32(NumberOrError(a, i)); }
inline bool FlagFromHalf(const Value* a, int i) { return Number(a, i) >= 0.5; }
inline bool FlagAboveHalf(const Value* a, int i) { return Number(a, i) > 0.5; }
inline const char* StringText(const Value* a, int i) { return a[i].Kind() == VALUE_STRING ? a[i].str : nullptr; }

}  // namespace fnarg
