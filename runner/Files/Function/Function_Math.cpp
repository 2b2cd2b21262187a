// Math built-ins: type tests, arrays, random numbers, rounding, trigonometry,
// statistics, geometry and the comparison epsilon, with the direct entry points
// of compiled game code. The float steps are deliberate: trigonometry and
// geometry run in single precision, degrees use pi rounded to a float.
#include "Files/Function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Random.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Function_String.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/Timing.h"

namespace {

using fnarg::FloatNumber;
using fnarg::Number;

// Computes the math, array, random and geometry built-ins and registers them for scripts. A
// handler reads its arguments through Number or FloatNumber, which decides whether it works in
// double or single precision, and writes through SetReal, which releases whatever the result held
// before. The functions named Math_ are called directly with plain numbers; several handlers
// forward to them, while others compute separately and can differ in the last digits. The random
// functions all draw from one shared generator, so the number and order of draws affects every
// later result. g_MathEpsilon is the other state kept between calls.
constexpr float PI_F = 3.1415927410125732f;
// Results of the float trigonometry below this magnitude become 0.
constexpr float TRIG_SNAP = 1e-5f;
// lengthdir results this close above a whole number become that number.
constexpr float LENGTHDIR_SNAP = 1e-4f;
// Widened from the float constant and not written as 1e-5, whose double value is slightly
// different. Math_Cos thus cuts at the same value as the float functions.
constexpr double COS_SNAP = static_cast<double>(TRIG_SNAP);

// A routine that gives a number makes its result a real first; the payload
// stays as the caller prepared it until the routine writes one.
void BeginReal(Value* result) {
    // A string or array must be released while its kind is still in place, because the kind tells
    // Value_Free what it holds. Writing a number first would overwrite the pointer and lose the
    // block.
    const uint32_t kind = result->Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_Free(result);
    result->kind = VALUE_REAL;
}

// The number is worked out by the caller before this body runs, so expressions that read the
// arguments are finished before the old result is released.
void SetReal(Value* result, double d) {
    BeginReal(result);
    result->real = d;
}

// The float sine of PI_F is about -0.00000009, and this turns it into a plain 0. NaN fails the
// comparison and passes through unchanged.
double SnapTrig(float f) { return std::fabs(f) < TRIG_SNAP ? 0.0 : static_cast<double>(f); }

// ---- type tests ----

template <uint32_t kind>
void F_IsKind(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The argument count is tested first so that args[0] is never read when nothing was passed.
    SetReal(result, argc >= 1 && args[0].kind == kind ? 1.0 : 0.0);
}

// ---- arrays ----

bool HoldsArray(const Value* v) { return v->Kind() == VALUE_ARRAY && v->arr; }

// Reports the element access that Value_GetIndexed refused.
void ReportIndexError() {
    // Reads the shared record left by the last refused access, so it must be called before another
    // array access can replace it.
    char text[160];
    const TArrayAccessError& e = ArrayAccessError;
    // The row is judged first, as a column means nothing without a valid row. Asking for row 5 of
    // 3 gives "first index out of bounds request 5 maximum size is 3". A negative row length is
    // also reported as a first-index error.
    if (e.row < 0 || e.row >= e.rowCount || e.rowLength < 0)
        std::snprintf(text, sizeof text, "first index out of bounds request %d maximum size is %d", e.row, e.rowCount);
    else
        std::snprintf(text, sizeof text, "second index out of bounds request %d,%d maximum size is %d", e.row, e.column,
                      e.rowLength);
    Error_ShowAction(text, false);
}

void GetElement(Value* result, Value* array, int32_t index) {
    if (!Value_GetIndexed(result, array, index)) ReportIndexError();
}

// row * 32000 + column, refused (and reported) when it leaves the int32 range.
bool PackIndex(Value* args, int first, int32_t* index) {
    // Row 2, column 5 packs to 64005. The sum is made in 64 bits so that it cannot overflow before
    // the check: row 70000 gives 2240000000, which is past the int32 maximum and refused.
    const int64_t packed =
        static_cast<int64_t>(Code_GetArgInt32(args, first)) * ARRAY_ROW_STRIDE + Code_GetArgInt32(args, first + 1);
    // INT32_MIN itself is refused too; the lowest index let through is one above it.
    if (packed < INT32_MIN + 1 || packed > INT32_MAX) {
        Error_ShowAction("array index out of range", false);
        // The index is not written on refusal, so callers must stop when this returns false.
        return false;
    }
    *index = static_cast<int32_t>(packed);
    return true;
}

void F_ArrayLength1d(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The 0 stands for an argument that is no array, and for an array without rows. Only a first
    // row that exists replaces it.
    SetReal(result, 0.0);
    if (argc < 1 || !HoldsArray(&args[0])) return;
    const ValueArray* a = args[0].arr;
    result->real = a->rows && a->rowCount > 0 ? a->rows[0].length : 0;
}

void F_ArrayLength2d(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    SetReal(result, 0.0);
    if (argc != 2 || !HoldsArray(&args[0]) || args[1].Kind() != VALUE_REAL) return;
    const ValueArray* a = args[0].arr;
    const double n = args[1].real;
    // The range is checked on the double before the conversion, so NaN and huge numbers never
    // reach the cast. With three rows, 2.9 reads row 2, while -0.5 is refused and does not become
    // row 0.
    if (n >= 0 && n < a->rowCount && a->rows) result->real = a->rows[static_cast<int32_t>(n)].length;
}

void F_ArrayHeight2d(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    SetReal(result, 0.0);
    if (argc != 1 || !HoldsArray(&args[0])) return;
    result->real = args[0].arr->rowCount;
}

void F_ArrayGet(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // On a wrong count or an argument that is no array the result is left as the caller prepared
    // it.
    if (argc != 2 || !HoldsArray(&args[0])) return;
    GetElement(result, &args[0], Code_GetArgInt32(args, 1));
}

// array_set and its _pre form; the 2-D forms pack the index first.
template <bool twoD, bool pre>
void F_ArraySetAt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The value is always the last argument: args[2] in the one-dimensional form, args[3] in the
    // two-dimensional one.
    const int count = twoD ? 4 : 3;
    if (argc != count || !HoldsArray(&args[0])) return;
    int32_t index = 0;
    if (twoD) {
        // PackIndex has already reported the error, so the store and the result are simply
        // skipped.
        if (!PackIndex(args, 1, &index)) return;
    } else {
        index = Code_GetArgInt32(args, 1);
    }
    Value_SetArrayElement(&args[0], &args[count - 1], index);
    // The pre form hands back the value just stored, as ++x does. The plain form leaves the result
    // alone.
    if (pre) Value_Copy(result, &args[count - 1]);
}

void F_ArraySetPost(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc < 3) return;  // the element and the value must be there to be read
    const int32_t index = Code_GetArgInt32(args, 1);
    // The old element must be read before the store below replaces it, as x++ gives the value from
    // before the change.
    GetElement(result, &args[0], index);
    if (HoldsArray(&args[0])) Value_SetArrayElement(&args[0], &args[2], index);
}

void F_ArrayGet2D(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int32_t index;
    // The index has no value until PackIndex succeeds. The order of the tests matters, since a
    // wrong count or a missing array stops before any index argument is read.
    if (argc != 3 || !HoldsArray(&args[0]) || !PackIndex(args, 1, &index)) return;
    GetElement(result, &args[0], index);
}

void F_ArraySet2DPost(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int32_t index;
    if (argc != 4 || !HoldsArray(&args[0]) || !PackIndex(args, 1, &index)) return;
    // Reads the old element first. If that read is refused the error is reported and the store
    // below still goes ahead.
    GetElement(result, &args[0], index);
    Value_SetArrayElement(&args[0], &args[3], index);
}

// ---- random numbers ----

void F_Random(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_Random(Number(args, 0)));
}

void F_RandomRange(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double a = Number(args, 0), b = Number(args, 1);
    // The bounds may come in either order: for (10, 4) the low end is 4, and a draw of 0.5 gives
    // 7. A draw is used up even when both bounds are equal.
    const double lo = std::min(a, b), hi = std::max(a, b);
    SetReal(result, lo + Random_Real(1.0) * (hi - lo));
}

void F_Irandom(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_IrandomReal(Number(args, 0)));
}

void F_IrandomRange(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double a = Number(args, 0), b = Number(args, 1);
    const double lo = std::min(a, b), hi = std::max(a, b);
    // For (3, 7) the base is 3 and the draw is made below 5, which includes both ends. Fractions
    // are cut from the base and from the count separately: (1.5, 3.2) gives base 1 and a count of
    // 2.
    const int64_t base = Common_TruncToInt64(lo);
    const int64_t offset = Random_Int64Below(Common_TruncToInt64((hi - lo) + 1));
    SetReal(result, static_cast<double>(base) + static_cast<double>(offset));
}

void F_RandomSetSeed(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The step through int64 makes negative seeds wrap, so -1 becomes 4294967295. Casting a
    // negative double straight to an unsigned type is undefined in C++.
    Random_SetSeed(static_cast<uint32_t>(Common_TruncToInt64(Number(args, 0))));
    SetReal(result, 0.0);
}

void F_RandomGetSeed(Value* result, CInstance*, CInstance*, int, Value*) { SetReal(result, Random_GetSeed()); }

void F_Randomize(Value* result, CInstance*, CInstance*, int, Value*) {
    const uint64_t t = static_cast<uint64_t>(Timing_Microseconds() + Timing_StartCounter());
    const uint32_t hi = static_cast<uint32_t>(t >> 32), lo = static_cast<uint32_t>(t);
    // Shifting the low half up spreads the quickly changing low bits of the time into the high
    // bits of the seed. For t = 0x100020003 the parts are 0x00020004, 0x0002 and 0x00030000, and
    // the seed is 0x00010006.
    const uint32_t seed = (hi + lo) ^ (static_cast<uint32_t>(t >> 16) & 0xFFFFu) ^ (lo << 16);
    Random_SetSeed(seed);
    // Returned as a signed number, so seeds from 2^31 up appear negative. Passing that number to
    // random_set_seed wraps it back to the same seed.
    SetReal(result, static_cast<int32_t>(seed));
}

void F_Choose(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    uint32_t index = Random_Int(argc);
    // Holds the index to the last argument, whatever the draw returns.
    if (index > static_cast<uint32_t>(argc - 1)) index = static_cast<uint32_t>(argc - 1);
    // Copies the whole Value, so strings and arrays can be chosen as well as numbers.
    Value_Copy(result, &args[index]);
}

// ---- rounding and simple functions ----

void F_Abs(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Goes through a float and loses digits beyond its precision: -16777217 gives 16777216.
    // Math_Abs works in double and does not.
    SetReal(result, static_cast<double>(std::fabs(FloatNumber(args, 0))));
}
void F_Round(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Common_RoundToInt32(Number(args, 0)));
}
void F_Floor(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, std::floor(Number(args, 0))); }
void F_Ceil(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, std::ceil(Number(args, 0))); }
void F_Sign(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, Math_Sign(Number(args, 0))); }
// The fraction keeps the sign of its input, since trunc cuts toward zero: -2.25 gives -0.25.
void F_Frac(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double x = Number(args, 0);
    SetReal(result, x - std::trunc(x));
}

void F_Sqrt(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginReal(result);
    const double x = Number(args, 0);
    // Written as a negated test so that NaN is refused along with negative numbers. The payload is
    // not written on refusal and stays as the caller prepared it.
    if (!(x >= 0)) {
        Error_ShowAction("Cannot apply sqrt to negative number.", false);
        return;
    }
    result->real = std::sqrt(x);
}

void F_Sqr(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double x = Number(args, 0);
    SetReal(result, x * x);
}
void F_Exp(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, std::exp(Number(args, 0))); }
// Has no range check, unlike sqrt: 0 gives minus infinity and a negative number gives NaN, with no
// error shown.
void F_Ln(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, std::log(Number(args, 0))); }
void F_Log2(Value* result, CInstance*, CInstance*, int, Value* args) {
    // A quotient of two logarithms can differ from std::log2 in the last bits, so swapping one for
    // the other may change results.
    SetReal(result, std::log(Number(args, 0)) / std::log(2.0));
}
void F_Log10(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, std::log10(Number(args, 0))); }
void F_Logn(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The base is the first argument and the value the second: logn(2, 8) is log(8) / log(2),
    // about 3.
    SetReal(result, std::log(Number(args, 1)) / std::log(Number(args, 0)));
}
void F_Power(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, std::pow(Number(args, 0), Number(args, 1)));
}
void F_Degtorad(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_DegToRad(Number(args, 0)));
}
void F_Radtodeg(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Number(args, 0) * 180.0 / MATH_PI_F);
}

// ---- trigonometry, in floats ----

// (degrees * pi) / 180 in floats. The division is made as a multiply in double
// rounded once to a float, which gives the same float: a float over 180 (45 * 4)
// is a whole number or has a 12-bit repeating binary tail, so it never lies
// within the double product's error of a point halfway between two floats.
float DegreesToRadiansF(float degrees) {
    return static_cast<float>(static_cast<double>(degrees * PI_F) * (1.0 / 180.0));
}
// Multiplies before it divides, all in floats. A different order of steps could round to a
// different float.
float RadiansToDegreesF(float radians) { return radians * 180.0f / PI_F; }

// The function is a template argument, so each row of the table gets its own handler with the
// common signature. Input and output pass through unconverted apart from the snap to 0.
template <float (*f)(float)>
void F_TrigRadians(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, SnapTrig(f(FloatNumber(args, 0))));
}
template <float (*f)(float)>
void F_TrigDegrees(Value* result, CInstance*, CInstance*, int, Value* args) {
    // For 180 degrees the conversion gives PI_F, whose float sine is a tiny negative number, and
    // the snap makes dsin(180) exactly 0.
    SetReal(result, SnapTrig(f(DegreesToRadiansF(FloatNumber(args, 0)))));
}
// These wrappers give the templates one plain float function each; std::sin and the others are
// overloaded names.
float SinF(float x) { return std::sin(x); }
float CosF(float x) { return std::cos(x); }
// No angle is refused. The float nearest to a quarter turn is not exactly pi / 2, so dtan(90)
// gives about -22.9 million and not an infinity.
float TanF(float x) { return std::tan(x); }
float AtanF(float x) { return std::atan(x); }
// The input is a ratio and not an angle, so this is used with F_TrigRadians and only the result is
// turned into degrees: 1 gives 45.
float AtanDegreesF(float x) { return RadiansToDegreesF(std::atan(x)); }

// arcsin and arccos (and their degree forms): the argument must lie in [-1, 1].
template <bool cosine, bool degrees>
void F_ArcSinCos(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginReal(result);
    // A refused arccos gives 0, while a refused arcsin leaves the payload as the caller prepared
    // it.
    if (cosine) result->real = 0.0;
    const float x = FloatNumber(args, 0);
    // The negated test also catches NaN. It is made on the float, so 1.00000001, which rounds to
    // 1, is accepted.
    if (!(x >= -1.0f && x <= 1.0f)) {
        Error_ShowAction(cosine ? "Error in function arccos()." : "Error in function arcsin().", false);
        return;
    }
    float a = cosine ? std::acos(x) : std::asin(x);
    if (degrees) a = RadiansToDegreesF(a);
    result->real = SnapTrig(a);
}

template <bool degrees>
void F_Arctan2(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The vertical part comes first, as in std::atan2: darctan2(1, 0) is 90.
    float a = std::atan2(FloatNumber(args, 0), FloatNumber(args, 1));
    if (degrees) a = RadiansToDegreesF(a);
    SetReal(result, SnapTrig(a));
}

// ---- statistics ----

template <bool greatest>
void F_MinMax(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // All arguments are checked before any is compared, because the comparison below reads the
    // real field directly. The kind must be exactly VALUE_REAL.
    for (int i = 0; i < argc; ++i) {
        if (args[i].kind != VALUE_REAL) {
            Error_ShowAction(greatest ? "Error max(): illegal argument; strings not permitted"
                                      : "Error min(): illegal argument; strings not permitted",
                             false);
            SetReal(result, 0.0);
            return;
        }
    }
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    int best = 0;
    // The strict comparison keeps the first of equal values, so max(3, 7, 7) picks the second
    // argument. NaN never wins a comparison, but one in first place is never beaten either.
    for (int i = 1; i < argc; ++i)
        if (greatest ? args[i].real > args[best].real : args[i].real < args[best].real) best = i;
    Value_Copy(result, &args[best]);
}
void F_Min3(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    F_MinMax<false>(result, self, other, argc, args);
}
void F_Max3(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    F_MinMax<true>(result, self, other, argc, args);
}

void F_Mean(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    double sum = 0;
    // Each argument is converted by Number, where min and max refuse kinds other than real.
    for (int i = 0; i < argc; ++i) sum += Number(args, i);
    SetReal(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    // Works on a copy because the selection below reorders its elements, and the arguments should
    // stay in place.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Number(args, i);
    // Only the middle element is needed, not the whole order. NaN has no
    // order, so it is placed last to keep the comparison a strict weak one.
    auto less = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
    // For an even count this is the upper of the two middle values, not their average: median(1,
    // 2, 3, 4) takes index 2 and gives 3.
    auto middle = values.begin() + argc / 2;
    std::nth_element(values.begin(), middle, values.end(), less);
    SetReal(result, *middle);
}

void F_Clamp(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc < 3) {
        SetReal(result, 0.0);
        return;
    }
    double r = Number(args, 0);
    const double lo = Number(args, 1), hi = Number(args, 2);
    if (lo > r) r = lo;
    // The upper limit is applied last and wins when the limits are swapped: clamp(5, 10, 3) goes
    // to 10 and then to 3.
    if (r > hi) r = hi;
    SetReal(result, r);
}

void F_Lerp(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc != 3) {
        SetReal(result, 0.0);
        return;
    }
    const double a = Number(args, 0), b = Number(args, 1), t = Number(args, 2);
    // The amount is not limited to 0..1, so lerp(0, 10, 1.5) gives 15.
    SetReal(result, (b - a) * t + a);
}

// ---- geometry ----

// Coordinates rounded to floats, differences in double, the sum of squares and
// its root rounded to floats.
template <int dims>
void F_PointDistanceN(Value* result, CInstance*, CInstance*, int, Value* args) {
    double sum = 0;
    for (int k = 0; k < dims; ++k) {
        // The arguments hold all coordinates of the first point and then all of the second, so the
        // partner of k is dims + k. For (0, 0, 3, 4) the sum is 25 and the distance 5.
        const double d = static_cast<double>(FloatNumber(args, dims + k)) - static_cast<double>(FloatNumber(args, k));
        sum += d * d;
    }
    SetReal(result, static_cast<double>(std::sqrt(static_cast<float>(sum))));
}

void F_PointDirection(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_PointDirection(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2),
                                        FloatNumber(args, 3)));
}
void F_LengthdirX(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_LengthdirX(FloatNumber(args, 0), FloatNumber(args, 1)));
}
void F_LengthdirY(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Math_LengthdirY(FloatNumber(args, 0), FloatNumber(args, 1)));
}

template <int dims>
void F_DotProductN(Value* result, CInstance*, CInstance*, int, Value* args) {
    double sum = 0;
    // Stays in double throughout, unlike the normalised form. The second vector starts at argument
    // dims.
    for (int k = 0; k < dims; ++k) sum += Number(args, k) * Number(args, dims + k);
    SetReal(result, sum);
}

// Lengths as float roots of float sums; a zero vector gives inf or NaN.
template <int dims>
void F_DotProductNormalisedN(Value* result, CInstance*, CInstance*, int, Value* args) {
    float dot = 0, square1 = 0, square2 = 0;
    for (int k = 0; k < dims; ++k) {
        const float a = FloatNumber(args, k), b = FloatNumber(args, dims + k);
        dot += a * b;
        square1 += a * a;
        square2 += b * b;
    }
    // The product of both lengths scales the result to the cosine of the angle between the
    // vectors: (3, 4) with itself gives 25 / (5 * 5) = 1.
    SetReal(result, static_cast<double>(dot / (std::sqrt(square2) * std::sqrt(square1))));
}

void F_AngleDifference(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    BeginReal(result);
    if (argc != 2 || args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL) {
        Error_Raise("angle_difference: illegal argument or argument count");
        return;
    }
    float d = static_cast<float>(args[0].real) - static_cast<float>(args[1].real);
    d = std::fmod(d, 360.0f);
    // The first fmod leaves a value between -360 and 360, and adding 540 makes it positive so the
    // second one lands in 0..360. For 10 and 350: -340, then 200, then 20 after the final
    // subtraction. Exactly opposite angles give -180, not 180.
    d = std::fmod(d + 540.0f, 360.0f);
    result->real = static_cast<double>(d - 180.0f);
}

// ---- epsilon ----

void F_MathSetEpsilon(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // A wrong count or kind is ignored silently, while a real outside the range raises an error
    // below. In both cases the stored epsilon is unchanged.
    if (argc != 1 || args[0].Kind() != VALUE_REAL) return;
    const double e = args[0].real;
    // The negated form refuses NaN as well.
    if (!(e >= 0 && e < 1)) {
        Error_Raise("math_set_epsilon :: value should be greater than or equal to 0 and less than 1");
        return;
    }
    g_MathEpsilon = e;
}

void F_MathGetEpsilon(Value* result, CInstance*, CInstance*, int, Value*) { SetReal(result, g_MathEpsilon); }

// v when its fractional part is at least the threshold, else its whole part.
float SnapLengthdir(float v) {
    // Cutting toward zero means only values just beyond a whole number, seen from zero, are
    // snapped: 5.00005 becomes 5 and -5.00005 becomes -5, but 4.99999 stays.
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < LENGTHDIR_SNAP ? whole : v;
}

}  // namespace

// ---- direct entry points ----

double Math_Random(double x) { return Random_Real(1.0) * x; }

// The step away from zero puts n itself within reach: 5 draws below 6, and -5 passes -6. Widening
// to 64 bits first keeps the largest int32 from overflowing.
int64_t Math_Irandom(int32_t n) { return Random_Int64Below(static_cast<int64_t>(n) + (n < 0 ? -1 : 1)); }

double Math_Abs(double x) { return std::fabs(x); }

double Math_Sign(double x) {
    // NaN counts as negative here. Both zeros give 0.
    if (x < 0 || std::isnan(x)) return -1.0;
    return x == 0 ? 0.0 : 1.0;
}

double Math_IrandomReal(double x) {
    // One is added away from zero before the cut to a whole number, so the bound itself can be
    // drawn: 5 and 5.9 both give 6, and -5 gives -6.
    const double s = x < 0 ? -1.0 : 1.0;
    return static_cast<double>(Random_Int64Below(Common_TruncToInt64(x + s)));
}

// Runs in single precision like the script's sin, whereas Math_Cos below computes in double and
// can differ from the script's cos in the last digits.
double Math_Sin(double radians) { return SnapTrig(SinF(static_cast<float>(radians))); }

double Math_Cos(double radians) {
    const double c = std::cos(radians);
    return std::fabs(c) < COS_SNAP ? 0.0 : c;
}

double Math_DegToRad(double degrees) { return degrees * MATH_PI_F / 180.0; }

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    // Vertical lines are answered exactly, without the arctangent. Y grows downward, so a larger
    // y2 is 270 and a smaller one 90. Two equal points give 0.
    if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const float a = RadiansToDegreesF(std::atan2(dy, dx));
    // Flips the sense of rotation for the downward y axis: from (0, 0) to (1, 1) the arctangent is
    // 45 and the direction 315, while to (1, -1) it is -45 and the direction 45.
    return a > 0 ? 360.0f - a : -a;
}

float Math_LengthdirX(float length, float direction) {
    // The snap comes after the scaling, so its threshold applies to the final distance. For length
    // 100 at 90 degrees the product is about -0.000004 and becomes 0; at length 10000 the same
    // error is too large to be snapped.
    return SnapLengthdir(std::cos(DegreesToRadiansF(direction)) * length);
}

float Math_LengthdirY(float length, float direction) {
    // Negated because y grows downward: length 10 at 90 degrees gives -10.
    return SnapLengthdir(-(std::sin(DegreesToRadiansF(direction)) * length));
}

// Takes an array of pointers to Values, where the script handler gets the Values themselves in a
// row. Otherwise it follows F_Choose, including the 0 for an empty list.
Value* Math_Choose(Value* result, int32_t argc, Value** args) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return result;
    }
    Value_Copy(result, args[Random_Int(argc)]);
    return result;
}

Value* Math_Max(Value* result, int32_t argc, Value** args) {
    if (argc <= 0) {
        SetReal(result, 0.0);
        return result;
    }
    int32_t best = 0;
    // Each pointer is treated as an argument list of one, hence the index 0.
    double bestValue = Number(args[0], 0);
    for (int32_t i = 1; i < argc; ++i) {
        const double v = Code_GetArgReal(args[i], 0);
        if (v > bestValue) {
            best = i;
            bestValue = v;
        }
    }
    // The comparison uses converted numbers, but the winning argument is copied in its original
    // form. Equal values keep the earliest one.
    Value_Copy(result, args[best]);
    return result;
}

void InitMathFunctions() {
    // A count of -1 marks a built-in that takes any number of arguments. Their handlers must cope
    // with an empty list on their own, and each of them returns 0 for it.
    Function_Register({
        Function_Row<F_IsKind<VALUE_REAL>, 1>("is_real"),
        Function_Row<F_IsKind<VALUE_STRING>, 1>("is_string"),
        Function_Row<F_IsKind<VALUE_ARRAY>, 1>("is_array"),
        Function_Row<F_IsKind<VALUE_UNDEFINED>, 1>("is_undefined"),
        Function_Row<F_IsKind<VALUE_INT32>, 1>("is_int32"),
        Function_Row<F_IsKind<VALUE_INT64>, 1>("is_int64"),
        Function_Row<F_IsKind<VALUE_PTR>, 1>("is_ptr"),
        Function_Row<F_IsKind<VALUE_VEC3>, 1>("is_vec3"),
        Function_Row<F_IsKind<VALUE_VEC3>, 1>("is_vec4"),  // there is no four-component kind
        Function_Row<F_IsKind<VALUE_MATRIX>, 1>("is_matrix"),
        Function_Row<F_ArrayLength1d, 1>("array_length_1d"),
        Function_Row<F_ArrayLength2d, 2>("array_length_2d"),
        Function_Row<F_ArrayHeight2d, 1>("array_height_2d"),
        Function_Row<F_ArrayGet, 2>("array_get"),
        Function_Row<F_ArraySetAt<false, false>, 3>("array_set"),
        Function_Row<F_ArraySetAt<false, true>, 3>("array_set_pre"),
        Function_Row<F_ArraySetPost, 3>("array_set_post"),
        Function_Row<F_ArrayGet2D, 3>("array_get_2D"),
        Function_Row<F_ArraySetAt<true, false>, 4>("array_set_2D"),
        Function_Row<F_ArraySetAt<true, true>, 4>("array_set_2D_pre"),
        Function_Row<F_ArraySet2DPost, 4>("array_set_2D_post"),
        Function_Row<F_Random, 1>("random"),
        Function_Row<F_RandomRange, 2>("random_range"),
        Function_Row<F_Irandom, 1>("irandom"),
        Function_Row<F_IrandomRange, 2>("irandom_range"),
        Function_Row<F_RandomSetSeed, 1>("random_set_seed"),
        Function_Row<F_RandomGetSeed, 0>("random_get_seed"),
        Function_Row<F_Randomize, 0>("randomize"),
        Function_Row<F_Abs, 1>("abs"),
        Function_Row<F_Round, 1>("round"),
        Function_Row<F_Floor, 1>("floor"),
        Function_Row<F_Ceil, 1>("ceil"),
        Function_Row<F_Sign, 1>("sign"),
        Function_Row<F_Frac, 1>("frac"),
        Function_Row<F_Sqrt, 1>("sqrt"),
        Function_Row<F_Sqr, 1>("sqr"),
        Function_Row<F_Exp, 1>("exp"),
        Function_Row<F_Ln, 1>("ln"),
        Function_Row<F_Log2, 1>("log2"),
        Function_Row<F_Log10, 1>("log10"),
        Function_Row<F_TrigRadians<SinF>, 1>("sin"),
        Function_Row<F_TrigRadians<CosF>, 1>("cos"),
        Function_Row<F_TrigRadians<TanF>, 1>("tan"),
        Function_Row<F_ArcSinCos<false, false>, 1>("arcsin"),
        Function_Row<F_ArcSinCos<true, false>, 1>("arccos"),
        Function_Row<F_TrigRadians<AtanF>, 1>("arctan"),
        Function_Row<F_Arctan2<false>, 2>("arctan2"),
        Function_Row<F_TrigDegrees<SinF>, 1>("dsin"),
        Function_Row<F_TrigDegrees<CosF>, 1>("dcos"),
        Function_Row<F_TrigDegrees<TanF>, 1>("dtan"),
        Function_Row<F_ArcSinCos<false, true>, 1>("darcsin"),
        Function_Row<F_ArcSinCos<true, true>, 1>("darccos"),
        Function_Row<F_TrigRadians<AtanDegreesF>, 1>("darctan"),
        Function_Row<F_Arctan2<true>, 2>("darctan2"),
        Function_Row<F_Degtorad, 1>("degtorad"),
        Function_Row<F_Radtodeg, 1>("radtodeg"),
        Function_Row<F_Power, 2>("power"),
        Function_Row<F_Logn, 2>("logn"),
        Function_Row<F_MinMax<false>, -1>("min"),
        Function_Row<F_MinMax<true>, -1>("max"),
        Function_Row<F_Min3, 3>("min3"),
        Function_Row<F_Max3, 3>("max3"),
        Function_Row<F_Mean, -1>("mean"),
        Function_Row<F_Median, -1>("median"),
        Function_Row<F_Choose, -1>("choose"),
        Function_Row<F_Clamp, 3>("clamp"),
        Function_Row<F_Lerp, 3>("lerp"),
    });
    // The string built-ins are registered between the two lists, after lerp and before
    // point_distance, so a new row's place depends on which list it joins.
    InitStringFunctions();  // real ... string_count
    // The templated rows take two points or vectors, so their argument count must be twice the
    // dimension: 4 for two dimensions and 6 for three.
    Function_Register({
        Function_Row<F_PointDistanceN<2>, 4>("point_distance"),
        Function_Row<F_PointDirection, 4>("point_direction"),
        Function_Row<F_LengthdirX, 2>("lengthdir_x"),
        Function_Row<F_LengthdirY, 2>("lengthdir_y"),
        Function_Row<F_PointDistanceN<3>, 6>("point_distance_3d"),
        Function_Row<F_DotProductN<2>, 4>("dot_product"),
        Function_Row<F_DotProductNormalisedN<2>, 4>("dot_product_normalised"),
        Function_Row<F_DotProductN<3>, 6>("dot_product_3d"),
        Function_Row<F_DotProductNormalisedN<3>, 6>("dot_product_3d_normalised"),
        Function_Row<F_MathSetEpsilon, 1>("math_set_epsilon"),
        Function_Row<F_MathGetEpsilon, 0>("math_get_epsilon"),
        Function_Row<F_AngleDifference, 2>("angle_difference"),
    });
}
