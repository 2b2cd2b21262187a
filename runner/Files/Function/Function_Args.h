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
//   TextOrEmpty     the same, but the empty text for any other kind or no text
//   HoldsNumber, HoldsReal, HoldsString   whether an argument is of that kind
//                   (a number: real, 32- or 64-bit integer)
//   TextArg         the text of any value: a string's own text, any other
//                   kind in its text form
//   ResourceOrMessage   the resource an argument names (looked up from its
//                   rounded number), or, when there is none, the given message
//                   shown as an action error (the game goes on) and a null or
//                   false result
#pragma once

#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace fnarg {

inline double Number(const Value* a, int i) {
    if (a[i].Kind() == VALUE_REAL) return a[i].real;  // what arguments mostly are, read in place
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
inline const char* TextOrEmpty(const Value* a, int i) {
    const char* text = StringText(a, i);
    return text ? text : "";
}
inline bool HoldsNumber(const Value* a, int i) {
    const uint32_t k = a[i].Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}
inline bool HoldsReal(const Value* a, int i) { return a[i].Kind() == VALUE_REAL; }
inline bool HoldsString(const Value* a, int i) { return a[i].Kind() == VALUE_STRING; }

// `find` maps an index to the resource (a pointer) or to whether it exists.
template <typename Find>
auto ResourceOrMessage(Find find, const Value* a, int i, const char* message) -> decltype(find(0)) {
    auto found = find(RoundedNumber(a, i));
    if (!found) Error_ShowAction(message, false);
    return found;
}

class TextArg {
public:
    explicit TextArg(const Value* v) {
        if (v->Kind() == VALUE_STRING) {
            m_text = v->str ? v->str : "";
            return;
        }
        size_t capacity = 1024;
        m_buffer = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
        char* cursor = m_buffer;
        Value_AppendText(&cursor, &m_buffer, &capacity, v);
        m_text = m_buffer;
    }
    ~TextArg() { MemoryManager_Free(m_buffer); }
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    const char* Get() const { return m_text; }

private:
    char* m_buffer = nullptr;
    const char* m_text = "";
};

}  // namespace fnarg
