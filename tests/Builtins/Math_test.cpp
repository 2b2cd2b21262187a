// Math, random, type and array built-ins and the direct entry points.
#include <cmath>
#include <random>

#include "BuiltinTestUtil.h"
#include "Files/Base/Random.h"

using namespace builtins;

namespace {

// A double, unlike the float pi (3.1415927410125732) in the expected values below. The double sine
// of it is about 1.2e-16, so the tests that want exactly 0 rely on small results being snapped to
// zero.
constexpr double PI = 3.14159265358979323846;

// The tests come at the built-ins from two sides: by name through Real and Call, as a game would,
// and through the direct Math_ and Random_ functions. The random generator, the error flags and
// g_MathEpsilon are global, so a test sets a seed, clears the errors or puts the epsilon back
// where its checks depend on them.
class BuiltinsMath : public BuiltinTest {};

// Positions are measured from is_real, so functions registered before the math block may come and
// go. One added, removed or moved inside the block shifts those after it and fails here. A count
// of -1 marks a function that takes any number of arguments.
TEST_F(BuiltinsMath, RegistrarListsItsNamesInOrder) {
    struct {
        const char* name;
        int32_t position;  // from the first math name
        int32_t count;
    } cases[] = {{"is_real", 0, 1},      {"is_matrix", 9, 1},     {"array_set_2D_post", 20, 4}, {"random", 21, 1},
                 {"min", 58, -1},        {"lerp", 66, 3},         {"real", 67, 1},             {"string_count", 93, 2},
                 {"point_distance", 94, 4}, {"angle_difference", 105, 2}};
    int32_t base = -1;
    ASSERT_TRUE(Code_Function_Find("is_real", &base));
    for (auto c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        EXPECT_EQ(id - base, c.position) << c.name;
        EXPECT_EQ(Code_Function_GetArgCount(id), c.count) << c.name;
    }
    int32_t last = -1;
    Code_Function_Find("angle_difference", &last);
    // Both ends are counted: position 105 for the last name makes 106 names.
    EXPECT_EQ(last - base + 1, 106);
}

TEST_F(BuiltinsMath, TableOfResults) {
    // Some rows fix results that are easy to break. Ties round to even (2.5 gives 2, 3.5 gives 4),
    // and abs passes through a float. An even median takes the upper middle value, 3 of 1 to 4.
    // Clamping 5 between 10 and 1 gives 1: the lower bound is applied first, then the upper.
    // Lengths snap only towards zero, so 3.00004 becomes 3 but 2.99996 stays. Y grows downwards,
    // so a target below lies at 270 degrees.
    struct {
        const char* name;
        std::initializer_list<Arg> args;
        double expected;
    } cases[] = {
        {"round", {2.5}, 2},
        {"round", {-2.5}, -2},
        {"round", {3.5}, 4},
        {"round", {3e9}, -2147483648.0},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"frac", {-1.5}, -0.5},
        {"sign", {-0.1}, -1},
        {"sign", {0.0}, 0},
        {"sign", {NAN}, -1},
        {"sign", {7.0}, 1},
        {"abs", {0.1}, 0.10000000149011612},
        {"abs", {-3.0}, 3},
        {"sqr", {3.0}, 9},
        {"sqrt", {9.0}, 3},
        {"log2", {8.0}, std::log(8.0) / std::log(2.0)},
        {"logn", {10.0, 1000.0}, std::log(1000.0) / std::log(10.0)},
        {"power", {2.0, 10.0}, 1024},
        {"degtorad", {180.0}, 3.1415927410125732},
        {"radtodeg", {3.1415927410125732}, 180},
        {"sin", {PI}, 0},
        {"dcos", {90.0}, 0},
        {"dsin", {90.0}, 1},
        {"cos", {0.0}, 1},
        {"sin", {0.5}, static_cast<double>(std::sin(0.5f))},
        {"darcsin", {1.0}, 90},
        {"darctan2", {1.0, 1.0}, 45},
        {"arctan2", {0.0, -1.0}, static_cast<double>(3.1415927410125732f)},
        {"arccos", {1.0}, 0},
        {"point_direction", {0.0, 0.0, 10.0, 0.0}, 0},
        {"point_direction", {0.0, 0.0, 0.0, 10.0}, 270},
        {"point_direction", {0.0, 0.0, 0.0, -10.0}, 90},
        {"point_direction", {0.0, 0.0, -10.0, 0.0}, 180},
        {"point_direction", {0.0, 0.0, 0.0, 0.0}, 0},
        {"point_direction", {0.0, 0.0, 10.0, 10.0}, 315},
        {"point_distance", {0.0, 0.0, 3.0, 4.0}, 5},
        {"point_distance_3d", {0.0, 0.0, 0.0, 2.0, 3.0, 6.0}, 7},
        {"lengthdir_x", {10.0, 90.0}, 0},
        {"lengthdir_y", {10.0, 90.0}, -10},
        {"lengthdir_x", {10.0, 180.0}, -10},
        {"lengthdir_x", {3.00004, 0.0}, 3},
        {"lengthdir_x", {2.99996, 0.0}, static_cast<double>(2.99996f)},
        {"angle_difference", {10.0, 350.0}, 20},
        {"angle_difference", {350.0, 10.0}, -20},
        {"angle_difference", {180.0, 0.0}, -180},
        {"median", {1.0, 2.0, 3.0, 4.0}, 3},
        {"median", {5.0, 1.0, 3.0}, 3},
        {"median", {}, 0},
        {"mean", {1.0, 2.0, 6.0}, 3},
        {"mean", {}, 0},
        {"clamp", {5.0, 10.0, 1.0}, 1},
        {"clamp", {5.0, 1.0, 10.0}, 5},
        {"clamp", {-5.0, 1.0, 10.0}, 1},
        {"lerp", {10.0, 20.0, 0.25}, 12.5},
        {"min", {3.0, 1.0, 2.0}, 1},
        {"max", {3.0, 1.0, 5.0}, 5},
        {"min3", {3.0, 1.0, 2.0}, 1},
        {"max3", {3.0, 4.0, 2.0}, 4},
        {"min", {}, 0},
        {"dot_product", {1.0, 2.0, 3.0, 4.0}, 11},
        {"dot_product_3d", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, 32},
        {"dot_product_normalised", {2.0, 0.0, 0.0, 5.0}, 0},
        {"dot_product_3d_normalised", {2.0, 0.0, 0.0, 5.0, 0.0, 0.0}, 1},
        {"is_real", {1.0}, 1},
        {"is_string", {1.0}, 0},
        {"is_string", {"x"}, 1},
        {"choose", {}, 0},
    };
    for (auto& c : cases) {
        double got = Real(c.name, c.args);
        // The plain comparison lets a result of -0 stand for an expected 0, which SameBits alone
        // would refuse.
        EXPECT_TRUE(SameBits(got, c.expected) || got == c.expected)
            << c.name << " gave " << got << " wanted " << c.expected;
    }
    // Checked once for the whole table, so a row that raises an error does not belong in it.
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(BuiltinsMath, TypeTestsReadTheWholeKindWord) {
    Value vec;
    vec.kind = VALUE_VEC3;
    vec.v64 = 0;
    EXPECT_EQ(Real("is_vec3", {vec}), 1);
    EXPECT_EQ(Real("is_vec4", {vec}), 1);  // one kind for both
    Value marked;
    // A mark bit added to the kind makes the value fail is_real, because the test compares the
    // word without masking.
    marked.kind = VALUE_REAL | VALUE_MARK_LIST;
    marked.real = 1;
    EXPECT_EQ(Real("is_real", {marked}), 0);
    Value undefined;
    undefined.kind = VALUE_UNDEFINED;
    EXPECT_EQ(Real("is_undefined", {undefined}), 1);
}

// The fatal column tells errors that are shown from those that are only raised and leave a result
// of 0. NaN is refused by sqrt like a negative number, and darcsin reports under the name of
// arcsin.
TEST_F(BuiltinsMath, ErrorsReportedAndNot) {
    struct {
        const char* name;
        std::initializer_list<Arg> args;
        const char* message;
        bool fatal;
    } cases[] = {
        {"sqrt", {-1.0}, "Cannot apply sqrt to negative number.", false},
        {"sqrt", {NAN}, "Cannot apply sqrt to negative number.", false},
        {"arcsin", {1.5}, "Error in function arcsin().", false},
        {"darcsin", {-1.01}, "Error in function arcsin().", false},
        {"arccos", {2.0}, "Error in function arccos().", false},
        {"min", {1.0, "a"}, "Error min(): illegal argument; strings not permitted", false},
        {"max", {"a", 1.0}, "Error max(): illegal argument; strings not permitted", false},
        {"angle_difference", {1.0, "a"}, "angle_difference: illegal argument or argument count", true},
        {"math_set_epsilon", {1.0}, "math_set_epsilon :: value should be greater than or equal to 0 and less than 1",
         true},
        {"math_set_epsilon", {-0.1}, "math_set_epsilon :: value should be greater than or equal to 0 and less than 1",
         true},
    };
    for (auto& c : cases) {
        // Without this, a case that raised nothing would pass on the message or flag of the one
        // before.
        ResetErrors();
        Result& r = Call(c.name, c.args);
        EXPECT_EQ(LastRaised(), c.message) << c.name;
        EXPECT_EQ(g_ErrorShown, c.fatal) << c.name;
        if (std::string(c.name) == "math_set_epsilon") continue;  // sets no result
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.Real(), 0) << c.name;
    }
    // Both refused values, 1 and -0.1, must have left the default in place.
    EXPECT_EQ(g_MathEpsilon, 1e-10);
}

// The accepted range includes 0 but not 1. A string is ignored even when it spells a number.
TEST_F(BuiltinsMath, EpsilonIsTheSharedOne) {
    Call("math_set_epsilon", {0.0});
    EXPECT_EQ(g_MathEpsilon, 0.0);
    EXPECT_EQ(Real("math_get_epsilon", {}), 0.0);
    Call("math_set_epsilon", {0.25});
    EXPECT_EQ(g_MathEpsilon, 0.25);
    Call("math_set_epsilon", {"0.5"});  // wrong kind: nothing
    EXPECT_EQ(g_MathEpsilon, 0.25);
    // Later tests in this process share the global, so the default is put back.
    g_MathEpsilon = 1e-10;
}

// The seed makes each run draw the same numbers. Whole-number draws include the bound, on either
// side of zero: -3 gives -3 to 0, and 5.7 gives at most 5. Fractional ends of irandom_range are
// cut, so 0.5 to 2.3 may give 0 or 1 but not 2. The real-valued draws leave out their upper end.
TEST_F(BuiltinsMath, IrandomBounds) {
    Random_SetSeed(12345);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(Real("irandom", {0.0}), 0);
        double z = Real("irandom", {-0.5});
        EXPECT_EQ(z, 0);
        double n = Real("irandom", {-3.0});
        EXPECT_TRUE(n >= -3 && n <= 0 && n == std::floor(n)) << n;
        double p = Real("irandom", {5.7});
        EXPECT_TRUE(p >= 0 && p <= 5 && p == std::floor(p)) << p;
        double q = Real("irandom_range", {0.5, 2.3});
        EXPECT_TRUE(q == 0 || q == 1) << q;
        double s = Real("irandom_range", {7.0, 3.0});
        EXPECT_TRUE(s >= 3 && s <= 7) << s;
        double r = Real("random_range", {-2.0, 2.0});
        EXPECT_TRUE(r >= -2 && r < 2) << r;
        double x = Real("random", {10.0});
        EXPECT_TRUE(x >= 0 && x < 10) << x;
    }
    // Every value of the range turns up.
    bool seen[4] = {};
    // Negating a draw of -3 to 0 gives the index 0 to 3, so this stays inside the array only while
    // the bounds checked above hold.
    for (int i = 0; i < 400; ++i) seen[static_cast<int>(-Real("irandom", {-3.0}))] = true;
    for (bool s : seen) EXPECT_TRUE(s);
}

TEST_F(BuiltinsMath, SeededSequenceIsFixed) {
    // WELL512a seeded through the LCG: the first outputs for seed 1.
    Call("random_set_seed", {1.0});
    EXPECT_EQ(Real("random_get_seed", {}), 1);
    uint32_t first[4];
    // These words are compared with a second run from the same seed, not with stored constants, so
    // this part proves repeatability only.
    for (uint32_t& w : first) w = Random_Next();
    Call("random_set_seed", {1.0});
    for (uint32_t w : first) EXPECT_EQ(Random_Next(), w);
    // Random_Int64Below draws low word, then high word, bit 63 cleared.
    Random_SetSeed(99);
    // Declarators are evaluated left to right, so low is surely the first word drawn.
    const uint64_t low = Random_Next(), high = Random_Next();
    const uint64_t bits = ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
    Random_SetSeed(99);
    EXPECT_EQ(Random_Int64Below(1000003), static_cast<int64_t>(bits % 1000003));
    Random_SetSeed(99);
    // A negative bound uses the same bits and negates the remainder, so both calls need the same
    // seed.
    EXPECT_EQ(Random_Int64Below(-1000003), -static_cast<int64_t>(bits % 1000003));
    // random_set_seed keeps the low 32 bits; the seed reads back unsigned.
    Call("random_set_seed", {-1.0});
    // The low 32 bits of -1 are all ones, 4294967295 when read unsigned. In the same way 2^32 + 5
    // keeps only the 5.
    EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);
    Call("random_set_seed", {4294967296.0 + 5});
    EXPECT_EQ(Real("random_get_seed", {}), 5);
    // Two runs from one seed give the same game numbers.
    Call("random_set_seed", {42.0});
    // The order of the two draws matters: the second run below must also call random before
    // irandom to meet the same generator states.
    double a = Real("random", {1.0}), b = Real("irandom", {100.0});
    Call("random_set_seed", {42.0});
    EXPECT_TRUE(SameBits(Real("random", {1.0}), a));
    EXPECT_EQ(Real("irandom", {100.0}), b);
    double seed = Real("randomize", {});
    // The returned seed is converted through a signed 32-bit integer, so a negative result is
    // compared by its bits with the unsigned stored seed.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(seed)), Random_GetSeed());
}

// The steps build on one another: each write changes the array that later reads, lengths and error
// messages depend on.
TEST_F(BuiltinsMath, ArraysReadAndWriteInPlace) {
    std::vector<Value> kept;
    Value array;
    Value_SetRealArray(&array, 3, 10.0, 20.0, 30.0);
    EXPECT_EQ(Real("array_length_1d", {array}), 3);
    EXPECT_EQ(Real("array_height_2d", {array}), 1);
    EXPECT_EQ(Real("array_length_2d", {array, 0.0}), 3);
    EXPECT_EQ(Real("array_length_2d", {array, 1.0}), 0);
    EXPECT_EQ(Real("array_length_2d", {array, -1.0}), 0);
    EXPECT_EQ(Real("array_length_1d", {5.0}), 0);
    EXPECT_EQ(Call("array_get", {array, 1.0}).Real(), 20);

    // array_set writes into the record the caller's variable shares.
    Result& set = Call("array_set", {array, 1.0, 99.0}, &kept);
    EXPECT_EQ(set.Kind(), VALUE_UNDEFINED);
    // Read through the test's own value, not the one passed in, which shows that both point to one
    // record.
    EXPECT_EQ(array.arr->rows[0].elements[1].real, 99);
    for (Value& v : kept) Value_Free(&v);
    // The pre form returns the value just stored and the post form the one it replaced: element 2
    // held 30 before 5 went in.
    Result& pre = Call("array_set_pre", {array, 0.0, "x"});
    EXPECT_EQ(pre.Text(), "x");
    Result& post = Call("array_set_post", {array, 2.0, 5.0});
    EXPECT_EQ(post.Real(), 30);
    EXPECT_EQ(array.arr->rows[0].elements[2].real, 5);

    // 2-D: the index packs row * 32000 + column.
    Call("array_set_2D", {array, 1.0, 2.0, 7.0});
    // The array had one row, so writing to row 1 added a second. Column 2 also fixes that row's
    // length at 3, though column 1 was never written.
    ASSERT_EQ(array.arr->rowCount, 2);
    EXPECT_EQ(array.arr->rows[1].elements[2].real, 7);
    EXPECT_EQ(Call("array_get_2D", {array, 1.0, 2.0}).Real(), 7);
    EXPECT_EQ(Call("array_set_2D_post", {array, 1.0, 2.0, 8.0}).Real(), 7);
    EXPECT_EQ(Call("array_set_2D_pre", {array, 1.0, 0.0, 4.0}).Real(), 4);
    EXPECT_EQ(Real("array_length_2d", {array, 1.0}), 3);

    // Out of range: reported, the result stays the caller's.
    Result& bad = Call("array_get", {array, 9.0});
    EXPECT_EQ(LastRaised(), "second index out of bounds request 0,9 maximum size is 3");
    EXPECT_FALSE(g_ErrorShown);
    ResetErrors();
    Call("array_get_2D", {array, 5.0, 0.0});
    EXPECT_EQ(LastRaised(), "first index out of bounds request 5 maximum size is 2");
    EXPECT_EQ(bad.Real(), 0);
    ResetErrors();
    // Wrong counts or a value that is no array: nothing happens.
    EXPECT_EQ(Call("array_get", {5.0, 0.0}).Kind(), VALUE_UNDEFINED);
    // Two arguments where array_set needs three: the call is passed over without a result.
    EXPECT_EQ(Call("array_set", {array, 0.0}).Kind(), VALUE_UNDEFINED);
    Value plain;
    Value_SetReal(&plain, 3);
    Call("array_set_post", {plain, 0.0, 1.0}, &kept);
    EXPECT_EQ(kept[0].Kind(), VALUE_REAL);  // nothing stored into a real
    for (Value& v : kept) Value_Free(&v);
    Value_Free(&array);
}

// The direct entry points give what their built-ins give, bit for bit, over
// random inputs (the random ones from the same generator state).
TEST_F(BuiltinsMath, EntryPointsEqualBuiltins) {
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<double> wide(-1e4, 1e4), angle(-720, 720);
    // Consecutive values of i give different kinds of input: wide reals, whole degrees, multiples
    // of 45 up to 4500 either way, zero and fractions below 1. The a, b, c and d of one round are
    // thus four different kinds, and the exact angles where snapping matters come up often.
    auto pick = [&](int i) {
        switch (i % 5) {
            case 0: return wide(gen);
            case 1: return std::round(angle(gen));
            case 2: return std::round(wide(gen) / 100) * 45;
            case 3: return 0.0;
            default: return angle(gen) / 1000;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        const double a = pick(i), b = pick(i + 1), c = pick(i + 2), d = pick(i + 3);
        // Narrowed before both calls, so the built-in and the direct function start from the same
        // float and a difference can only come from their own steps.
        const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c),
                    fd = static_cast<float>(d);
        ASSERT_TRUE(SameBits(Real("point_direction", {fa, fb, fc, fd}), Math_PointDirection(fa, fb, fc, fd)))
            << fa << " " << fb << " " << fc << " " << fd;
        ASSERT_TRUE(SameBits(Real("lengthdir_x", {fa, fb}), Math_LengthdirX(fa, fb))) << fa << " " << fb;
        ASSERT_TRUE(SameBits(Real("lengthdir_y", {fa, fb}), Math_LengthdirY(fa, fb))) << fa << " " << fb;
        ASSERT_TRUE(SameBits(Real("sign", {a}), Math_Sign(a)));
        ASSERT_TRUE(SameBits(Real("degtorad", {a}), Math_DegToRad(a)));
        ASSERT_TRUE(SameBits(Real("sin", {a}), Math_Sin(a))) << a;
        ASSERT_TRUE(SameBits(Math_Abs(a), std::fabs(a)));  // abs itself rounds to a float
        const double cosine = std::cos(a);
        // The limit is the float 1e-5 widened to a double. A cosine closer to zero than that must
        // come out as 0.
        ASSERT_TRUE(SameBits(Math_Cos(a), std::fabs(cosine) < 9.999999747378752e-06 ? 0.0 : cosine));

        const uint32_t seed = static_cast<uint32_t>(gen());
        // Each side of a pair starts from the same seed. If one of them drew a different number of
        // words or used them otherwise, the results would part.
        Random_SetSeed(seed);
        const double r1 = Real("random", {a});
        Random_SetSeed(seed);
        ASSERT_TRUE(SameBits(r1, Math_Random(a)));

        // Math_Irandom takes an integer, so b is rounded first. It is at most 10000 either way, so
        // the conversion cannot overflow.
        const int32_t n = static_cast<int32_t>(std::round(b));
        Random_SetSeed(seed);
        const double r2 = Real("irandom", {static_cast<double>(n)});
        Random_SetSeed(seed);
        ASSERT_EQ(r2, static_cast<double>(Math_Irandom(n))) << n;

        Value va, vb, vc;
        Value_SetReal(&va, a);
        Value_SetReal(&vb, b);
        Value_SetReal(&vc, c);
        // Math_Choose and Math_Max take an array of pointers to values, while the built-ins get
        // the values themselves.
        Value* ptrs[3] = {&va, &vb, &vc};
        Random_SetSeed(seed);
        Result& chosen = Call("choose", {a, b, c});
        Value direct;
        Random_SetSeed(seed);
        Math_Choose(&direct, 3, ptrs);
        ASSERT_TRUE(SameBits(chosen.Real(), direct.real));
        Result& greatest = Call("max", {a, b, c});
        Math_Max(&direct, 3, ptrs);
        ASSERT_TRUE(SameBits(greatest.Real(), direct.real));
    }
}

// lengthdir_x / lengthdir_y and the degree forms of the trigonometric built-ins
// against their float steps written out ((dir * pi) / 180 with a float division),
// over every float of a sweep of directions and a spread of random lengths.
TEST_F(BuiltinsMath, LengthdirIsItsStatedFloatSteps) {
    constexpr float kPi = 3.1415927410125732f;
    // Truncation makes this one-sided: 3.00004 is within 0.0001 of 3 and becomes 3, but 2.99996 is
    // compared with 2 and stays. Tiny negatives become -0, a sign that SameBits checks. NaN fails
    // the comparison and is returned as it is.
    auto snap = [](float v) {
        const float whole = std::trunc(v);
        return std::fabs(v - whole) < 9.999999747378752e-05f ? whole : v;
    };
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> length(-1e4f, 1e4f);
    // ASSERT_TRUE here leaves only the lambda, so a failing direction does not end the sweep.
    auto check = [&](float dir) {
        const float len = length(gen);
        // The product is divided as a float. Multiplying by a ready-made pi / 180 would round
        // differently and miss the last bit.
        const float r = dir * kPi / 180.0f;
        ASSERT_TRUE(SameBits(Math_LengthdirX(len, dir), snap(std::cos(r) * len))) << len << " " << dir;
        // The product is negated because y grows downwards.
        ASSERT_TRUE(SameBits(Math_LengthdirY(len, dir), snap(-(std::sin(r) * len)))) << len << " " << dir;
    };
    // -720 to 720 every 1/1024 of a degree, 100,000 consecutive floats from 0 and
    // from 89.99, and huge, tiny and non-finite directions.
    for (float dir = -720.0f; dir <= 720.0f; dir += 0.0009765625f) check(dir);
    for (float dir : {89.99f, 0.0f}) {
        float d = dir;
        // Each step moves to the next float that exists. From 0 these are all subnormal numbers.
        // Near 89.99 they lie about 0.0000076 apart, so the run covers some 0.76 degrees and
        // passes through 90.
        for (int i = 0; i < 100000; ++i, d = std::nextafter(d, 1000.0f)) check(d);
    }
    // An infinite direction has no cosine, so here the NaN results must agree in their bits too.
    for (float dir : {1e30f, -3e38f, 1e-40f, -1e-45f, 45.0f, 180.0f, 270.0f, 360.0f, HUGE_VALF, NAN}) check(dir);
}

TEST_F(BuiltinsMath, EntryPointEdges) {
    EXPECT_EQ(Math_Irandom(0), 0);
    Value s;
    Value_SetString(&s, "top");
    Value r;
    Value_SetReal(&r, 1);
    Value* args[2] = {&r, &s};
    Value out;
    // With a count of 0 the pointer is not read, and the result is the real 0.
    Math_Choose(&out, 0, nullptr);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 0);
    // Starting at args + 1 makes the string the first and only argument, so there is nothing to
    // compare it with and no error about strings.
    Math_Max(&out, 1, args + 1);  // the first argument is copied whatever it is
    EXPECT_STREQ(out.str, "top");
    // The result is released apart from s, as a string value of its own.
    Value_Free(&out);
    Value_Free(&s);
    EXPECT_EQ(Math_Cos(PI / 2), 0.0);
    // The float cosine of 90 degrees is not quite zero, but ten times it is still far below
    // 0.0001, so it snaps to 0.
    EXPECT_EQ(Math_LengthdirX(10, 90), 0.0f);
    EXPECT_EQ(Math_LengthdirY(10, 90), -10.0f);
}

}  // namespace
