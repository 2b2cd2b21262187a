// The game code's one set of helpers over the runner's entry points for compiled code: values that
// free what they hold, instance variables by the manifest's VAR_ rows, built-in functions by its
// FUNC_ rows, global slots, calls of the game's scripts, finding, making and destroying instances,
// and the instance fields the game writes. Every file of game/ uses these and declares no copies of
// its own. The rows are those of game/world/code/*.manifest; the runner's constants (game::c_white,
// game::noone, game::vk_escape, game::ev_step ...) come with the generated index header.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "game_index.h"

namespace game {

// Instance ids count from here (the runner reads a target of 100000 and up as an instance id); a
// smaller target is an object index or one of the keywords.
inline constexpr double kFirstInstanceId = 100000;

// The most arguments one call of a built-in function or a script passes here. A longer list is
// refused: at compile time for a braced list, through the runner's error report for a list
// built elsewhere.
inline constexpr size_t kMaxArgs = 32;

// A value that frees what it holds; a real 0 when made empty.
class Val {
public:
    Val() = default;
    // A fresh value is a real already: a number is stored in place.
    Val(double d) { v_.real = d; }  // NOLINT(google-explicit-constructor): game values read as numbers
    Val(int d) { v_.real = d; }     // NOLINT(google-explicit-constructor)
    Val(const char* text) { Value_SetString(&v_, text); }  // NOLINT(google-explicit-constructor)
    explicit Val(const Value& v) { Value_Copy(&v_, &v); }
    Val(const Val& o) { Value_Copy(&v_, &o.v_); }
    Val& operator=(const Val& o) {
        Value_Copy(&v_, &o.v_);
        return *this;
    }
    // A real holds nothing to free; the other kinds go the runner's way.
    ~Val() {
        if (v_.Kind() != VALUE_REAL) Value_Free(&v_);
    }

    double Real() const { return v_.Kind() == VALUE_REAL ? v_.real : Value_ToReal(&v_); }
    bool IsString() const { return v_.Kind() == VALUE_STRING; }
    // The text of a string value ("" for a null one); null for values of other kinds.
    const char* Text() const { return IsString() ? (v_.str ? v_.str : "") : nullptr; }
    Value* Raw() { return &v_; }
    const Value* Raw() const { return &v_; }

private:
    Value v_{};
};

// ---- Numbers as game code compares them ------------------------------------------------------

// A value used as a condition.
inline bool Flag(double v) { return v > 0.5; }
inline bool Flag(const Val& v) { return v.Real() > 0.5; }
// Equal within the runner's comparison epsilon, greater and less by more than it.
inline bool Eq(double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; }
inline bool Above(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Below(double a, double b) { return a - b < -g_MathEpsilon; }
// Two values are the same when they are of one kind and equal (reals within the epsilon).
inline bool Same(const Val& a, const Val& b) {
    if (a.IsString() || b.IsString()) return a.IsString() && b.IsString() && std::strcmp(a.Text(), b.Text()) == 0;
    if (a.Raw()->Kind() != b.Raw()->Kind()) return false;
    return Eq(a.Real(), b.Real());
}

// The colour make_colour_rgb makes of red, green and blue from 0 to 255 (0xBBGGRR).
inline constexpr double Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The purple of the game's souls and of the machines that hold them.
inline constexpr double kPurple = Rgb(150, 40, 255);

// A real as a target (an instance id, an object index or a keyword): its integer part; noone for
// a value that is not a finite 32-bit number.
inline int32_t Target(double v) {
    return std::isfinite(v) && v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v)
                                                                     : static_cast<int32_t>(noone);
}

// ---- Instance variables and global slots -----------------------------------------------------

// The runner's id of a variable row, resolved at load.
inline int32_t VarId(int row) { return g_LinkVariables[row].id; }

namespace detail {
// The value a variable of the instance's own list holds, when it is a real: null for a built-in
// variable, an instance without a list, a variable not yet set and a value of another kind, all
// of which go the runner's way.
[[gnu::always_inline]] inline Value* StoredReal(CInstance* self, int32_t id) {
    if (id < VARIABLE_BUILTIN_LIMIT || !self || !self->m_pVariables) return nullptr;
    Value* v = self->m_pVariables->Find(id);
    return v && v->Kind() == VALUE_REAL ? v : nullptr;
}
}  // namespace detail

// An instance variable (one element of it when `index` is given).
inline Val Get(CInstance* self, int row, int32_t index = ARRAY_INDEX_NONE) {
    Val out;
    Variable_GetValue(self, VarId(row), index, out.Raw());
    return out;
}
namespace detail {
// Every other read of Real, out of line: the read in place stays small enough to be taken in line.
[[gnu::noinline]] inline double RealThroughRunner(CInstance* self, int row) { return Get(self, row).Real(); }
}  // namespace detail
// A variable as a real: one the instance holds as a real is read in place (the list's read
// leaves the access report clear, as here).
[[gnu::always_inline]] inline double Real(CInstance* self, int row) {
    if (const Value* v = detail::StoredReal(self, VarId(row))) {
        ArrayAccessError.failed = false;
        ArrayAccessError.variableMissing = false;
        return v->real;
    }
    return detail::RealThroughRunner(self, row);
}
inline void Set(CInstance* self, int row, const Val& value, int32_t index = ARRAY_INDEX_NONE) {
    // A real over a real the instance holds is stored in place, as the list's copy stores it.
    if (index == ARRAY_INDEX_NONE && value.Raw()->kind == VALUE_REAL)
        if (Value* v = detail::StoredReal(self, VarId(row))) {
            ArrayAccessError.failed = false;
            v->real = value.Raw()->real;
            v->kind = VALUE_REAL;
            return;
        }
    Val copy(value);
    Variable_SetValue(self, VarId(row), index, copy.Raw());
}
// A variable the instance holds as a real, read and set again in place as Real and Set do it,
// the variable found once: the new value is change(old value). False, with nothing done, for any
// variable that is not such a real (which Get and Set then serve).
template <typename Change>
[[gnu::always_inline]] inline bool UpdateReal(CInstance* self, int row, Change change) {
    Value* v = detail::StoredReal(self, VarId(row));
    if (!v) return false;
    ArrayAccessError.failed = false;
    ArrayAccessError.variableMissing = false;
    v->real = change(v->real);
    return true;
}
// The same, by their short names: a variable as a real, and set.
[[gnu::always_inline]] inline double V(CInstance* s, int row) { return Real(s, row); }
inline void SetV(CInstance* s, int row, const Val& v) { Set(s, row, v); }
// One element of an array variable (view_xview[0], alarm[n] ...) as a real, and set.
inline double VAt(CInstance* s, int row, int index) { return Get(s, row, index).Real(); }
inline void SetVAt(CInstance* s, int row, int index, const Val& v) { Set(s, row, v, index); }

// A global slot of the compiled code (GLOBAL_ constants); a real 0 for a slot the game lacks.
inline Val Global(int slot) {
    Value* v = Code_GlobalSlot(slot);
    return v ? Val(*v) : Val();
}
inline double GlobalReal(int slot) {
    const Value* v = Code_GlobalSlot(slot);
    if (!v) return 0.0;
    return v->Kind() == VALUE_REAL ? v->real : Value_ToReal(v);
}
inline void SetGlobal(int slot, const Val& value) {
    if (Value* v = Code_GlobalSlot(slot)) Value_Copy(v, value.Raw());
}
// Element `index` of the array a global holds; an empty value when there is none (a missing
// global, a non-array or an index out of range never reads outside the array).
inline Val GlobalAt(int slot, int32_t index) {
    Val out;
    Value* v = Code_GlobalSlot(slot);
    if (v && v->Kind() == VALUE_ARRAY && index >= 0 && index < 32000) Value_GetIndexed(out.Raw(), v, index);
    return out;
}
// Sets element `index` of the array a global holds (made an array when it is not one).
inline void SetGlobalAt(int slot, int32_t index, const Val& value) {
    if (Value* array = Code_GlobalSlot(slot))
        if (Value* element = Value_GetArrayElementForWrite(array, index)) Value_Copy(element, value.Raw());
}

// ---- Calls of built-in functions and scripts -------------------------------------------------

// A call with no arguments written as `{}`.
struct NoArgs {};

namespace detail {
inline Value* Pointer(const Val& v) { return const_cast<Value*>(v.Raw()); }
inline Value* Pointer(const Value* v) { return const_cast<Value*>(v); }
// The argument pointers the runner's calls take, for a list of at most kMaxArgs values.
struct Pointers {
    template <typename List>
    explicit Pointers(const List& list) {
        for (const auto& a : list) at[n++] = Pointer(a);
    }
    Value* at[kMaxArgs];
    int n = 0;
};
// A list built at run time past the limit: reported as the runner reports a failing built-in.
inline bool Refused(size_t count) {
    if (count <= kMaxArgs) return false;
    Error_Raise("a call of compiled game code passes %zu arguments, more than %zu", count, kMaxArgs);
    return true;
}
template <typename T>
concept ValList = std::same_as<T, std::initializer_list<Val>>;
template <typename T>
concept ValueList = std::same_as<T, std::initializer_list<const Value*>>;

inline Val CallBuiltin(CInstance* self, CInstance* other, int row, Value** args, int argc) {
    Val result;
    VM_CallBuiltin(self, other, result.Raw(), argc, g_LinkFunctions[row].index, args);
    return result;
}
// A Val is laid out as the one Value it holds: an array of them is the
// arguments side by side, handed over without a pointer to each.
static_assert(sizeof(Val) == sizeof(Value) && std::is_standard_layout_v<Val>);
inline Val CallBuiltinValues(CInstance* self, CInstance* other, int row, const Val* args, size_t argc) {
    Val result;
    VM_CallBuiltinValues(self, other, result.Raw(), static_cast<int>(argc), g_LinkFunctions[row].index, args);
    return result;
}
inline Val CallScript(NativeScript script, CInstance* self, CInstance* other, Value** args, int argc) {
    Val result;
    script(self, other, result.Raw(), argc, args);
    return result;
}
}  // namespace detail

// Calls a built-in function by its FUNC_ row: Call(self, other, FUNC_x) or Call(self, other,
// FUNC_x, {a, b}); a braced list longer than kMaxArgs does not compile, a list held in a variable
// that is longer raises an error and calls nothing.
inline Val Call(CInstance* self, CInstance* other, int row, NoArgs = {}) {
    return detail::CallBuiltin(self, other, row, nullptr, 0);
}
template <size_t N>
inline Val Call(CInstance* self, CInstance* other, int row, const Val (&args)[N]) {
    static_assert(N <= kMaxArgs, "a call passes more than kMaxArgs arguments");
    return detail::CallBuiltinValues(self, other, row, args, N);
}
template <detail::ValList List>
inline Val Call(CInstance* self, CInstance* other, int row, const List& args) {
    if (detail::Refused(args.size())) return Val();
    return detail::CallBuiltinValues(self, other, row, args.begin(), args.size());
}

// Calls a built-in function by its FUNC_ row with values held elsewhere, without copying them
// (for calls made many times a step).
inline Val CallWith(CInstance* self, CInstance* other, int row, NoArgs = {}) { return Call(self, other, row); }
template <size_t N>
inline Val CallWith(CInstance* self, CInstance* other, int row, const Value* const (&args)[N]) {
    static_assert(N <= kMaxArgs, "a call passes more than kMaxArgs arguments");
    detail::Pointers p(args);
    return detail::CallBuiltin(self, other, row, p.at, p.n);
}
template <detail::ValueList List>
inline Val CallWith(CInstance* self, CInstance* other, int row, const List& args) {
    if (detail::Refused(args.size())) return Val();
    detail::Pointers p(args);
    return detail::CallBuiltin(self, other, row, p.at, p.n);
}

// Calls one of the game's scripts (its twl_Script_ entry) as compiled code calls it.
inline Val Script(NativeScript script, CInstance* self, CInstance* other, NoArgs = {}) {
    return detail::CallScript(script, self, other, nullptr, 0);
}
template <size_t N>
inline Val Script(NativeScript script, CInstance* self, CInstance* other, const Val (&args)[N]) {
    static_assert(N <= kMaxArgs, "a call passes more than kMaxArgs arguments");
    detail::Pointers p(args);
    return detail::CallScript(script, self, other, p.at, p.n);
}
template <detail::ValList List>
inline Val Script(NativeScript script, CInstance* self, CInstance* other, const List& args) {
    if (detail::Refused(args.size())) return Val();
    detail::Pointers p(args);
    return detail::CallScript(script, self, other, p.at, p.n);
}

// Argument `i` of a script call as a real (0 when not given).
inline double ArgReal(int argc, Value** args, int i) {
    if (i >= argc || !args[i]) return 0.0;
    return args[i]->Kind() == VALUE_REAL ? args[i]->real : Value_ToReal(args[i]);
}
// Argument `i` as a value (a real 0 when not given).
inline Val Arg(int argc, Value** args, int i) { return i < argc && args[i] ? Val(*args[i]) : Val(); }
// Argument `i` as it was passed; null when not given.
inline Value* ArgValue(int argc, Value** args, int i) { return i >= 0 && i < argc ? args[i] : nullptr; }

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

// ---- The built-ins and scripts the game calls everywhere ---------------------------------------

// random(a): a real in [0, a), drawn in place as the built-in draws it.
[[gnu::always_inline]] inline double Random(CInstance*, double a) { return Code_Random(a); }
// irandom(n): an integer from 0 to n (from n to 0 for a negative n), drawn in place as the
// built-in draws it.
inline double IRandom(double n) { return Math_IrandomReal(n); }
// merge_colour(a, b, amount), computed in place as the built-in computes it.
inline double MergeColour(double a, double b, double amount) {
    return static_cast<double>(static_cast<uint32_t>(
        Colour_Merge(Common_RoundToInt32(a), Common_RoundToInt32(b), static_cast<float>(amount))));
}
// choose(items...) over reals: one of them, drawn in place as the built-in draws it.
template <size_t N>
inline double ChooseReal(const double (&items)[N]) {
    static_assert(N > 0 && N <= kMaxArgs, "choose takes 1 to kMaxArgs items");
    return items[Random_Int(static_cast<int32_t>(N))];  // below N
}
// sign: 1, -1, or 0 for 0 (and for a NaN).
inline double Sign(double v) { return (v > 0) - (v < 0); }
// The sine and cosine of an angle in degrees, in double precision (std::sin of the angle in
// radians; SinRadians is the built-in's own).
inline double SinDegrees(double degrees) { return std::sin(degrees * M_PI / 180); }
inline double CosDegrees(double degrees) { return std::cos(degrees * M_PI / 180); }
// The aqua blue of the digital world's pieces (its bombs, shooters, reflectors, the seller's
// fight): merge_colour(c_aqua, c_blue, 0.6).
inline double AquaBlue() { return MergeColour(c_aqua, c_blue, 0.6); }
// choose(items...) over values of any kind (text too), as the built-in draws it.
template <typename... Items>
inline Val Choose(CInstance* s, const Items&... items) {
    return Call(s, s, FUNC_choose, {Val(items)...});
}
// round, degtorad, sin, lengthdir_x and lengthdir_y, computed in place as the built-ins compute them.
inline double Round(double x) { return Common_RoundToInt32(x); }
inline double DegToRad(double degrees) { return Math_DegToRad(degrees); }
inline double SinRadians(double radians) { return Math_Sin(radians); }
inline double LengthdirX(double length, double direction) {
    return Math_LengthdirX(static_cast<float>(length), static_cast<float>(direction));
}
inline double LengthdirY(double length, double direction) {
    return Math_LengthdirY(static_cast<float>(length), static_cast<float>(direction));
}
// Alarm `n` of an instance, in steps.
inline void SetAlarm(CInstance* s, int n, double steps) { Set(s, VAR_alarm, steps, n); }
// The game's sound effect script play_snd (with a pitch and a random spread added to it).
inline void Sound(CInstance* s, int sound) { Script(twl_Script_play_snd, s, s, {sound}); }
inline void Sound(CInstance* s, int sound, double pitch, double spread) {
    Script(twl_Script_play_snd, s, s, {sound, pitch, spread});
}
// The game's actions (left, right, up, down, jump, action, inventory): held, pressed this step.
inline bool Held(CInstance* s, const char* action) { return Flag(Script(twl_Script_ACS_held, s, s, {action})); }
inline bool Pressed(CInstance* s, const char* action) { return Flag(Script(twl_Script_ACS_pressed, s, s, {action})); }
// A keyboard key (vk_ code) pressed this step.
inline bool KeyPressed(CInstance* s, double key) { return Flag(Call(s, s, FUNC_keyboard_check_pressed, {key})); }
// The game's script in_view: whether the instance is within `margin` pixels of view 0.
inline bool InView(CInstance* s, double margin) { return Flag(Script(twl_Script_in_view, s, s, {margin})); }
// The game's screen shake of `strength` pixels (its script Shake).
inline void Shake(CInstance* s, double strength) { Script(twl_Script_Shake, s, s, {strength}); }
// The game's music script play_music: the track (an mfx_ index), -1 for silence.
inline void Music(CInstance* s, double track) { Script(twl_Script_play_music, s, s, {track}); }
// The game's script twist: the bobbing phase `dir` turned on by `amount` degrees.
inline void Twist(CInstance* s, double amount) { Script(twl_Script_twist, s, s, {amount}); }
// The game's mirrored copies across the line: made of object `copy`, moved with their original
// every step, and removed (its scripts create_reflection, handle_reflection, remove_reflection).
inline void MakeReflection(CInstance* s, int copy) { Script(twl_Script_create_reflection, s, s, {copy}); }
inline void FollowReflection(CInstance* s) { Script(twl_Script_handle_reflection, s, s); }
inline void RemoveReflection(CInstance* s) { Script(twl_Script_remove_reflection, s, s); }
// User event `n` of `target` with `other` as other (nothing for a missing target).
inline void UserEvent(CInstance* target, CInstance* other, int n) {
    if (target) Call(target, other, FUNC_event_user, {n});
}

// The room's collision questions asked without a built-in's call, with the built-ins' results.
// `object` is an object index (its children included) or an instance id, never self or other.
namespace detail {
inline double IdOrNoone(const CInstance* found) { return found ? found->m_id : noone; }
}  // namespace detail
// The first instance of `object` whose bounding box overlaps the rectangle; noone when none does
// (collision_rectangle, not precise, self included).
inline double CollisionRect(CInstance* s, double x1, double y1, double x2, double y2, int object) {
    return detail::IdOrNoone(Command_CollisionRectangle(s, static_cast<float>(x1), static_cast<float>(y1),
                                                        static_cast<float>(x2), static_cast<float>(y2), object, false,
                                                        false));
}
// The first instance of `object` the segment meets; noone when none does (collision_line, not
// precise, self included).
inline double CollisionLine(CInstance* s, double x1, double y1, double x2, double y2, int object) {
    return detail::IdOrNoone(Command_CollisionLine(s, static_cast<float>(x1), static_cast<float>(y1),
                                                   static_cast<float>(x2), static_cast<float>(y2), object, false,
                                                   false));
}
// The first instance of `object` whose mask holds the point; noone when none does
// (collision_point, not precise, self included).
inline double CollisionPoint(CInstance* s, double x, double y, int object) {
    return detail::IdOrNoone(
        Command_CollisionPoint(s, static_cast<float>(x), static_cast<float>(y), object, false, false));
}
// Whether the segment meets an instance of `object` (collision_line, as CollisionLine).
inline bool LineMeets(CInstance* s, double x1, double y1, double x2, double y2, int object) {
    return CollisionLine(s, x1, y1, x2, y2, object) != noone;
}
// Whether the instance placed at (x, y) meets one of `object` (place_meeting).
inline bool PlaceMeeting(CInstance* s, double x, double y, int object) {
    return Command_PlaceMeeting(s, object, static_cast<float>(x), static_cast<float>(y));
}
// Gives or takes the player's control (every o_player instance's `control`).
inline void SetPlayersControl(CInstance* self, double control) {
    With(self, self, o_player, [control](CInstance* p, CInstance*) { Set(p, VAR_control, control); });
}

// room_width and room_height as their variables read them: 0 with no room.
inline double RoomWidth() { return Run_Room ? Run_Room->m_width : 0; }
inline double RoomHeight() { return Run_Room ? Run_Room->m_height : 0; }

// Whether the instance's position lies outside the room.
inline bool OutsideTheRoom(CInstance* s) {
    return s->m_x < 0 || s->m_y < 0 || s->m_x > RoomWidth() || s->m_y > RoomHeight();
}
// point_distance, as the built-in computes it.
inline double PointDistance(CInstance* s, double x1, double y1, double x2, double y2) {
    return Call(s, s, FUNC_point_distance, {x1, y1, x2, y2}).Real();
}
// The last frame of the instance's sprite (image_number - 1).
inline double LastFrame(CInstance* s) { return s->GetImageNumber() - 1; }

// View 0 of the room: its left, top, width and height in room pixels.
struct ViewArea {
    double x, y, w, h;
};
inline ViewArea View0(CInstance* s) {
    return {VAt(s, VAR_view_xview, 0), VAt(s, VAR_view_yview, 0), VAt(s, VAR_view_wview, 0), VAt(s, VAR_view_hview, 0)};
}

// ---- Instances -------------------------------------------------------------------------------

// A live instance: by its id, or the first of an object (its children included) by the object's
// index, as the runner reads a target; null for noone, the other keywords and a destroyed one.
inline CInstance* Find(double id) {
    const int32_t target = Target(id);
    if (target >= kFirstInstanceId) return Code_InstanceById(target);
    return target >= 0 ? Command_InstanceFind(target, 0) : nullptr;
}
// Whether a target names a live instance (instance_exists).
inline bool Exists(double id) { return Instance_Exists(nullptr, nullptr, Target(id)); }
// The same, the keywords self and other read as the caller's self and other.
inline bool Exists(CInstance* self, CInstance* other, int32_t target) { return Instance_Exists(self, other, target); }
// The instance of `object` nearest to (x, y) (instance_nearest); null when it has none.
inline CInstance* Nearest(double x, double y, int object) {
    return Command_InstanceNearest(static_cast<float>(x), static_cast<float>(y), object);
}
// How many live instances an object has, its children included (instance_number).
inline int Count(int object) { return Command_InstanceNumber(object); }
// A new instance after its create event (instance_create); null when none could be made.
inline CInstance* Make(int object, double x, double y) {
    return Command_InstanceCreate(object, static_cast<float>(x), static_cast<float>(y));
}
// The one way to destroy an instance: its destroy event runs once, the room removes it later.
inline void Destroy(CInstance* inst) {
    if (inst) Command_InstanceDestroy(inst);
}

// The instance fields the game writes, from the reals game code computes in.
inline void MoveTo(CInstance* s, double x, double y) { s->SetPosition(static_cast<float>(x), static_cast<float>(y)); }
inline void SetHspeed(CInstance* s, double v) { s->SetHspeed(static_cast<float>(v)); }
inline void SetVspeed(CInstance* s, double v) { s->SetVspeed(static_cast<float>(v)); }
inline void SetSpeed(CInstance* s, double v) { s->SetSpeed(static_cast<float>(v)); }
inline void SetDirection(CInstance* s, double degrees) { s->SetDirection(static_cast<float>(degrees)); }
inline void SetGravity(CInstance* s, double v) { s->m_gravity = static_cast<float>(v); }
inline void SetGravityDirection(CInstance* s, double degrees) { s->m_gravityDirection = static_cast<float>(degrees); }
inline void SetFriction(CInstance* s, double v) { s->m_friction = static_cast<float>(v); }
inline void SetImageSpeed(CInstance* s, double v) { s->m_imageSpeed = static_cast<float>(v); }
inline void SetFrame(CInstance* s, double index) { s->m_imageIndex = static_cast<float>(index); }
inline void SetAlpha(CInstance* s, double alpha) { s->m_imageAlpha = static_cast<float>(alpha); }
inline void SetXscale(CInstance* s, double v) { s->SetImageXscale(static_cast<float>(v)); }
inline void SetYscale(CInstance* s, double v) { s->SetImageYscale(static_cast<float>(v)); }
inline void SetVisible(CInstance* s, bool visible) { s->m_visible = visible; }
// The blend of another instance, bit for bit.
inline void CopyBlend(CInstance* to, const CInstance* from) { to->m_imageBlend = from->m_imageBlend; }
// Shown if hidden, hidden if shown (a blink of one step).
inline void ToggleVisible(CInstance* s) { s->m_visible = !s->m_visible; }
// The sprite (its index as game code holds it) with the animation set up for it.
inline void SetSprite(CInstance* s, double sprite) { s->SetSprite(Target(sprite)); }
// The blend colour (0xBBGGRR) from a colour as game code holds it.
inline void SetBlend(CInstance* s, double colour) {
    s->m_imageBlend =
        std::isfinite(colour) && std::fabs(colour) < 9.2e18 ? static_cast<uint32_t>(static_cast<int64_t>(colour)) : 0;
}

}  // namespace game
