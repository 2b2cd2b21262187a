// The general built-ins (type tests, arrays, random numbers, rounding,
// trigonometry, statistics, geometry, the comparison epsilon) and the direct
// entry points that compiled game code calls with plain numbers instead of
// argument values. Each entry point gives exactly what its built-in gives.
#pragma once

#include <cstdint>

struct Value;

// pi rounded to a float: every degree conversion uses it.
constexpr double MATH_PI_F = 3.1415927410125732;

double Math_Random(double x);
// irandom(n), n = 0 counting as positive: 0 .. n for n >= 0, n .. 0 below.
int64_t Math_Irandom(int32_t n);
// irandom(x) of a real, as the built-in draws it: an integer from 0 to x (from x to 0 for a negative x).
double Math_IrandomReal(double x);
double Math_Abs(double x);
double Math_Sign(double x);
// cos in double precision, 0 when its magnitude is below 1e-5 (as a float).
double Math_Cos(double radians);
double Math_DegToRad(double degrees);
// sin of radians as the built-in takes it: in single precision, 0 when below 1e-5 in magnitude.
double Math_Sin(double radians);
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthdirX(float length, float direction);
float Math_LengthdirY(float length, float direction);
// result := a copy of one of the arguments, chosen at random; 0 with none.
Value* Math_Choose(Value* result, int32_t argc, Value** args);
// result := a copy of the greatest argument by its number (the first of equals).
Value* Math_Max(Value* result, int32_t argc, Value** args);

// Registers the math and string built-ins, in their fixed order.
void InitMathFunctions();
