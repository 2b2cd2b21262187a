// The game code's own helpers over the runner's entry points for compiled code: values that free
// what they hold, instance variables by the manifest's VAR_ rows, built-in functions by its FUNC_
// rows, global slots, and calls of the game's scripts. The rows are those of game/world/code/*.manifest.
#pragma once

#include <cmath>
#include <initializer_list>

#include "game_index.h"

namespace game {

// A value that frees what it holds; a real 0 when made empty.
class Val {
public:
    Val() = default;
    Val(double d) { Value_SetReal(&v_, d); }  // NOLINT(google-explicit-constructor): game values read as numbers
    Val(int d) { Value_SetReal(&v_, d); }     // NOLINT(google-explicit-constructor)
    Val(const char* text) { Value_SetString(&v_, text); }  // NOLINT(google-explicit-constructor)
    explicit Val(const Value& v) { Value_Copy(&v_, &v); }
    Val(const Val& o) { Value_Copy(&v_, &o.v_); }
    Val& operator=(const Val& o) {
        Value_Copy(&v_, &o.v_);
        return *this;
    }
    ~Val() { Value_Free(&v_); }

    double Real() const { return Value_ToReal(&v_); }
    bool IsString() const { return v_.Kind() == VALUE_STRING; }
    // The text of a string value ("" for a null one); null for values of other kinds.
    const char* Text() const { return IsString() ? (v_.str ? v_.str : "") : nullptr; }
    Value* Raw() { return &v_; }
    const Value* Raw() const { return &v_; }

private:
    Value v_{};
};

// The runner's id of a variable row, resolved at load.
inline int32_t VarId(int row) { return g_LinkVariables[row].id; }

// An instance variable (one element of it when `index` is given).
inline Val Get(CInstance* self, int row, int32_t index = ARRAY_INDEX_NONE) {
    Val out;
    Variable_GetValue(self, VarId(row), index, out.Raw());
    return out;
}
inline double Real(CInstance* self, int row) { return Get(self, row).Real(); }
inline void Set(CInstance* self, int row, const Val& value, int32_t index = ARRAY_INDEX_NONE) {
    Val copy(value);
    Variable_SetValue(self, VarId(row), index, copy.Raw());
}

// A global slot of the compiled code (GLOBAL_ constants).
inline double GlobalReal(int slot) {
    Value* v = Code_GlobalSlot(slot);
    return v ? Value_ToReal(v) : 0.0;
}
inline void SetGlobal(int slot, const Val& value) {
    if (Value* v = Code_GlobalSlot(slot)) Value_Copy(v, value.Raw());
}

// Calls a built-in function by its FUNC_ row.
inline Val Call(CInstance* self, CInstance* other, int row, std::initializer_list<Val> args = {}) {
    Value* pointers[32];
    int n = 0;
    for (const Val& a : args)
        if (n < 32) pointers[n++] = const_cast<Value*>(a.Raw());
    Val result;
    VM_CallBuiltin(self, other, result.Raw(), n, g_LinkFunctions[row].index, pointers);
    return result;
}

// Calls a built-in function by its FUNC_ row with values held elsewhere, without copying them
// (for calls made many times a step).
inline Val CallWith(CInstance* self, CInstance* other, int row, std::initializer_list<const Value*> args) {
    Value* pointers[32];
    int n = 0;
    for (const Value* a : args)
        if (n < 32) pointers[n++] = const_cast<Value*>(a);
    Val result;
    VM_CallBuiltin(self, other, result.Raw(), n, g_LinkFunctions[row].index, pointers);
    return result;
}

// Calls one of the game's scripts (its twl_Script_ entry) as compiled code calls it.
inline Val Script(NativeScript script, CInstance* self, CInstance* other, std::initializer_list<Val> args = {}) {
    Value* pointers[32];
    int n = 0;
    for (const Val& a : args)
        if (n < 32) pointers[n++] = const_cast<Value*>(a.Raw());
    Val result;
    script(self, other, result.Raw(), n, pointers);
    return result;
}

// Argument `i` of a script call as a real (0 when not given).
inline double ArgReal(int argc, Value** args, int i) { return i < argc && args[i] ? Value_ToReal(args[i]) : 0.0; }
// Argument `i` as a value (a real 0 when not given).
inline Val Arg(int argc, Value** args, int i) { return i < argc && args[i] ? Val(*args[i]) : Val(); }

// Writes a script's result and returns it, as a script's entry does.
inline Value* Result(Value* result, const Val& value) {
    Value_Copy(result, value.Raw());
    return result;
}

// A with-block: runs body(instance, other) for every live instance `target` names (an object with
// its children, an instance id, all), with that instance as self and the caller as other.
template <typename Body>
inline void With(CInstance* self, CInstance* other, int32_t target, Body body) {
    WithIterator it;
    CInstance* s = self;
    CInstance* o = other;
    if (WithIterator_Begin(&it, &s, &o, target) > 0) do {
            body(s, o);
        } while (WithIterator_Next(&it, &s));
    WithIterator_End(&it, &s, &o);
}

}  // namespace game

// ---- Shared helpers of the level code ----------------------------------------------------
// The names every game file uses; a later merge of the one shared helper set keeps these
// signatures (drop the duplicates here then).
namespace game {

// The runner's keyword and colour constants the game code names.
constexpr double noone = -4;
constexpr double c_white = 16777215;
constexpr double c_red = 255;
constexpr double c_lime = 65280;
constexpr double c_aqua = 16776960;
constexpr double c_blue = 16711680;
constexpr double c_gray = 8421504;
constexpr int vk_left = 37;
constexpr int vk_right = 39;
constexpr int ev_other = 7;
constexpr int ev_room_start = 4;

inline double V(CInstance* s, int row) { return Real(s, row); }
inline void SetV(CInstance* s, int row, const Val& v) { Set(s, row, v); }
inline double VAt(CInstance* s, int row, int index) { return Get(s, row, index).Real(); }
inline void SetVAt(CInstance* s, int row, int index, const Val& v) { Set(s, row, v, index); }
// A real counts as true above 0.5.
inline bool Flag(double v) { return v > 0.5; }
// Reals compare with the runner's epsilon.
inline bool Eq(double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; }
inline double Random(CInstance* s, double n) { return Call(s, s, FUNC_random, {n}).Real(); }
inline void SetAlarm(CInstance* s, int n, double steps) { Set(s, VAR_alarm, steps, n); }
// The game's sound script (play_snd).
inline void Sound(CInstance* s, int sound) { Script(twl_Script_play_snd, s, s, {sound}); }
inline bool Held(CInstance* s, const char* action) { return Script(twl_Script_ACS_held, s, s, {action}).Real() > 0.5; }
// A live instance by its id; null for noone, an object index or a destroyed instance.
inline CInstance* Find(double id) {
    return std::isfinite(id) && id >= 100000 && id < 2147483647.0 ? Command_InstanceFind(static_cast<int32_t>(id), 0)
                                                                  : nullptr;
}
inline CInstance* Make(int object, double x, double y) {
    return Command_InstanceCreate(object, static_cast<float>(x), static_cast<float>(y));
}
inline void Destroy(CInstance* i) {
    if (i) Command_InstanceDestroy(i);
}
inline int Count(int object) { return Command_InstanceNumber(object); }
inline bool Exists(double id) { return Find(id) != nullptr; }
inline void MoveTo(CInstance* s, double x, double y) { s->SetPosition(static_cast<float>(x), static_cast<float>(y)); }

}  // namespace game
// ---- End of the shared helpers of the level code -----------------------------------------
