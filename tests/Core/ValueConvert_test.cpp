// Tests of value text, conversions, equality and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_String.h"
#include "ValueTestUtil.h"

namespace {

// Checks how values become text, numbers and pointers, when two values are equal, and how they are
// written to a buffer and read back. The fixture clears the error state around each test, and
// names a current built-in because conversion errors begin with that name. It also restores the
// comparison epsilon, so a test may change it freely. The stored-form tests build on the same
// fixture and add a growing buffer: they write a value, rewind, read it into another value and
// compare the two.
class ValueConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        // The expected messages below start with this word, as in "real argument incorrect type".
        g_CurrentBuiltinName = "real";
    }
    void TearDown() override {
        ResetErrors();
        g_CurrentBuiltinName = "";
        // Done here rather than in the test that changes it, so it also happens when an ASSERT
        // ends a test early.
        g_MathEpsilon = 1e-10;
    }
};

// Fills in kind and raw payload without allocating anything. For a real the bits are the double's
// pattern, not its value, so callers wanting a nonzero real set the real field afterwards. For a
// string or an array, 0 is a null pointer.
Value Make(uint32_t kind, int64_t bits) {
    Value v;
    v.kind = kind;
    v.v64 = bits;
    return v;
}

TEST_F(ValueConvertTest, TextOfScalars) {
    struct Case {
        Value v;
        const char* text;
    };
    const Case cases[] = {
        {Make(VALUE_REAL, 0), "0"},
        {Make(VALUE_UNDEFINED, 0), "undefined"},
        {Make(VALUE_INT64, -9000000000LL), "-9000000000"},
        {Make(VALUE_INT32, -7), "-7"},
        {Make(VALUE_VEC3, 0), ""},
        {Make(VALUE_STRING, 0), ""},  // a null string is an empty text
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(&c.v), c.text);

    const std::pair<double, const char*> reals[] = {
        {3.0, "3"},  {-2.5, "-2.50"},       {0.5, "0.50"},       {1e20, "100000000000000000000.00"},
        {-0.0, "0"}, {std::nan(""), "NaN"}, {1.0 / 3.0, "0.33"},
    };
    for (const auto& [d, text] : reals) {
        ScopedValue v(d);
        EXPECT_EQ(TextOf(&v.v), text) << d;
    }
    // Quotes inside a string come out as they are, without escapes.
    ScopedValue s("as \"is\"");
    EXPECT_EQ(TextOf(&s.v), "as \"is\"");
}

// The text of numbers at the edges, pinned as the formatting gives it: whole
// numbers inside the 64-bit range as integers, everything else (fractions,
// wholes past that range, infinities) with two decimals rounded from the exact
// binary value, NaN as a word, negative zero as 0 but a small negative
// fraction keeping its sign. Checked through the appending path, the one text
// string() makes (whose recorded length must match), and inside an array.
TEST_F(ValueConvertTest, TextOfNumberEdgeCases) {
    const double inf = std::numeric_limits<double>::infinity();
    const double dmax = std::numeric_limits<double>::max();
    // 2^63 is one more than the largest int64, while -2^63 is the smallest, so only the negative
    // one prints as an integer. Doubles are 1024 apart just below 2^63 and 2048 apart above it,
    // which makes two63 - 1024 and -two63 - 2048 the nearest neighbours on each side of the
    // limits.
    const double two63 = 9223372036854775808.0;
    // Rounding follows the stored binary value: 0.005 is stored slightly high and gives 0.01,
    // 0.995 slightly low and gives 0.99. 0.125 and 0.375 are exact halves and go to the even
    // digit, 0.12 and 0.38.
    const std::pair<double, const char*> reals[] = {
        {inf, "inf"},
        {-inf, "-inf"},
        {-std::nan(""), "NaN"},
        {0.005, "0.01"},
        {-0.005, "-0.01"},
        {-0.001, "-0.00"},
        {0.125, "0.12"},  // an exact half rounds to even
        {0.375, "0.38"},
        {2.675, "2.67"},  // just below the half in binary
        {0.995, "0.99"},
        {9.999, "10.00"},
        {-9.995, "-9.99"},
        {123456.785, "123456.79"},
        {1e15 + 0.5, "1000000000000000.50"},
        {4503599627370495.5, "4503599627370495.50"},
        {9007199254740994.0, "9007199254740994"},
        {two63 - 1024, "9223372036854774784"},
        {two63, "9223372036854775808.00"},
        {-two63, "-9223372036854775808"},
        {-two63 - 2048, "-9223372036854777856.00"},
        {1e22, "10000000000000000000000.00"},
        {1e23, "99999999999999991611392.00"},
        {dmax,
         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171"
         "540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508"
         "455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858"
         "368.00"},
        {std::numeric_limits<double>::min(), "0.00"},
        {-std::numeric_limits<double>::denorm_min(), "-0.00"},
        {1.0, "1"},
        {-1.0, "-1"},
        {1e-300, "0.00"},
    };
    for (const auto& [d, text] : reals) {
        ScopedValue v(d);
        EXPECT_EQ(TextOf(&v.v), text) << d;
        char* made = Value_ToString(&v.v);
        // ASSERT, because the lines below would read through a null pointer.
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made, text) << d;
        EXPECT_EQ(String_Length(made), std::strlen(text)) << d;
        // The caller owns the text made by Value_ToString and must free it.
        MemoryManager_Free(made);
        ScopedValue row;
        Value_SetRealArray(&row.v, 2, d, d);
        // Each row is followed by a comma and a blank, the last one too, and the closing brace
        // brings its own blank. For 1.0 the text is "{ { 1,1 },  }".
        EXPECT_EQ(TextOf(&row.v), std::string("{ { ") + text + "," + text + " },  }") << d;
    }
    const std::pair<Value, const char*> integers[] = {
        {Make(VALUE_INT64, std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Make(VALUE_INT64, std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {Make(VALUE_INT32, static_cast<uint32_t>(std::numeric_limits<int32_t>::min())), "-2147483648"},
        {Make(VALUE_INT32, std::numeric_limits<int32_t>::max()), "2147483647"},
        {Make(VALUE_INT32, 0), "0"},
    };
    for (const auto& [v, text] : integers) {
        EXPECT_EQ(TextOf(&v), text);
        char* made = Value_ToString(&v);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made, text);
        MemoryManager_Free(made);
    }
}

TEST_F(ValueConvertTest, TextOfArrays) {
    ScopedValue empty, grid;
    empty.v.kind = VALUE_ARRAY;
    // The array is given the value that holds it, which is recorded as its owner.
    empty.v.arr = Array_Create(&empty.v);
    EXPECT_EQ(TextOf(&empty.v), "{  }");
    Value_SetRealArray(&grid.v, 3, 1.0, 2.0, 3.0);
    ScopedValue word("a");
    // Row 1, column 1 of a grid that has only row 0. The write creates the row and fills the
    // skipped column 0 with a real 0, hence "{ 0,a }".
    Value_SetIndexed(&grid.v, &word.v, ARRAY_ROW_STRIDE + 1);
    EXPECT_EQ(TextOf(&grid.v), "{ { 1,2,3 }, { 0,a },  }");
}

// Starts from a null buffer with capacity 0, so the first append has to allocate. Growing may move
// the block, and the cursor must then move with it.
TEST_F(ValueConvertTest, TextBufferGrowsAndKeepsItsCursor) {
    char* buffer = nullptr;
    char* cursor = nullptr;
    size_t capacity = 0;
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        TextBuffer_Append(&cursor, &buffer, &capacity, "0123456789");
        expected += "0123456789";
    }
    // A null text appends nothing and leaves the cursor in place.
    TextBuffer_Append(&cursor, &buffer, &capacity, nullptr);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(cursor, buffer + expected.size());
    // The extra byte is the terminator, which the capacity has to include.
    EXPECT_GE(capacity, expected.size() + 1);
    MemoryManager_Free(buffer);
}

TEST_F(ValueConvertTest, Conversions) {
    // Number parsing skips the leading blank and stops at the first character that doesn't fit: "
    // 12.5abc" gives 12.5, and "0x10" stops at the x and gives 0. As a pointer, text is read as
    // hexadecimal, so "ff" is 255. Reals are cut towards zero, -2.7 to -2.
    ScopedValue blankNumber(" 12.5abc"), hex("0x10"), ff("ff"), negative(-2.7);
    EXPECT_EQ(Value_ToReal(&blankNumber.v), 12.5);
    EXPECT_EQ(Value_ToInt64(&hex.v), 0);
    EXPECT_EQ(Value_ToPointer(&ff.v), 255);
    EXPECT_EQ(Value_ToInt64(&negative.v), -2);
    EXPECT_EQ(Value_ToPointer(&negative.v), -2);
    Value nullString = Make(VALUE_STRING, 0);
    EXPECT_EQ(Value_ToReal(&nullString), 0.0);
    Value i32 = Make(VALUE_INT32, 0);
    // Set through the 32-bit field, so the upper half stays 0 and the conversion has to extend the
    // sign itself.
    i32.v32 = -5;
    EXPECT_EQ(Value_ToInt64(&i32), -5);
    Value bigPointer = Make(VALUE_PTR, 0x123456789ALL);
    EXPECT_EQ(Value_ToPointer(&bigPointer), 0x123456789A);  // all 64 bits kept
    EXPECT_FALSE(g_ErrorOccurred);

    ScopedValue huge(1e300);
    EXPECT_EQ(Value_ToInt64(&huge.v), INT64_MIN);  // out of range: no undefined behaviour

    // 2^53 + 1 is the first whole number a double can't hold. It becomes 9007199254740992, and the
    // lost 1 must be reported.
    Value lossy = Make(VALUE_INT64, (1LL << 53) + 1);
    EXPECT_EQ(Value_ToReal(&lossy), 9007199254740992.0);
    EXPECT_EQ(LastRaised(), "real conversion results in loss of data");
    ResetErrors();
    // Becomes 2^63 as a double, which no longer fits an int64, so a loss check that simply cast
    // back would itself overflow.
    Value top = Make(VALUE_INT64, INT64_MAX);
    Value_ToReal(&top);
    EXPECT_EQ(LastRaised(), "real conversion results in loss of data");

    for (uint32_t kind : {VALUE_UNDEFINED, VALUE_ARRAY, VALUE_VEC3}) {
        ResetErrors();
        Value v = Make(kind, 0);
        EXPECT_EQ(Value_ToReal(&v), 0.0);
        EXPECT_EQ(LastRaised(), "real argument incorrect type");
        // Both conversions raise the same text, so without this reset the message from
        // Value_ToReal could satisfy the check further down.
        ResetErrors();
        EXPECT_EQ(Value_ToInt64(&v), 0);
        EXPECT_EQ(Value_ToPointer(&v), 0);
        EXPECT_EQ(LastRaised(), "real argument incorrect type");
    }
}

TEST_F(ValueConvertTest, Equality) {
    ScopedValue one(1.0), nearlyOne(1.0 + 1e-12), two(2.0), ab("ab"), ab2("ab"), empty(""), array;
    Value_SetRealArray(&array.v, 1, 1.0);
    Value undefinedA = Make(VALUE_UNDEFINED, 0), undefinedB = Make(VALUE_UNDEFINED, 0);
    Value i32 = Make(VALUE_INT32, 1), nullA = Make(VALUE_STRING, 0), nullB = Make(VALUE_STRING, 0);
    // Carries a mark bit in its kind word, and must still equal a plain 1.0, since marks don't
    // take part in the comparison.
    Value markedOne = Make(VALUE_REAL | VALUE_MARK_MAP, 0);
    markedOne.real = 1.0;
    Value vecA = Make(VALUE_VEC3, 0), vecB = Make(VALUE_VEC3, 0);
    struct Case {
        const Value* a;
        const Value* b;
        bool equal;
    };
    // Numbers of different kinds differ even when both are 1. A null string equals another null
    // string but not the empty text, an array doesn't equal even itself, and two VEC3 values with
    // the same payload are unequal.
    const Case cases[] = {
        {&one.v, &nearlyOne.v, true}, {&one.v, &two.v, false},
        {&ab.v, &ab2.v, true},        {&ab.v, &empty.v, false},
        {&nullA, &nullB, true},       {&nullA, &empty.v, false},
        {&array.v, &array.v, false},  {&undefinedA, &undefinedB, true},
        {&one.v, &i32, false},        {&markedOne, &one.v, true},
        {&vecA, &vecB, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Value_Equals(c.a, c.b), c.equal) << TextOf(c.a) << " / " << TextOf(c.b);

    g_MathEpsilon = 0.0;
    // The difference has to be strictly below the epsilon, and 0 < 0 is false, so with epsilon 0 a
    // real doesn't equal itself.
    EXPECT_FALSE(Value_Equals(&one.v, &one.v));
}

// ---- stored form ----

class SerialiseTest : public ValueConvertTest {
protected:
    // Starts with 16 bytes, fewer than some of the values below need, so writing also exercises
    // growth.
    Buffer_Standard buffer{16, BUFFER_GROW, 1};

    // Writes and reads one value from position 0. The reader must stop exactly where the writer
    // did, or the next value in a longer stream would be read from the wrong place.
    void RoundTrip(const Value* in, Value* out) {
        buffer.Seek(0, 0);
        Value_Serialise(in, &buffer);
        const int written = buffer.m_Position;
        buffer.Seek(0, 0);
        EXPECT_TRUE(Value_Deserialise(out, &buffer));
        EXPECT_EQ(buffer.m_Position, written);
    }
};

TEST_F(SerialiseTest, PlainLayoutIsUnchanged) {
    ScopedValue real(2.5);
    Value_Serialise(&real.v, &buffer);
    ASSERT_EQ(buffer.m_Position, 12);
    int32_t kind;
    double d;
    std::memcpy(&kind, buffer.m_pData, 4);
    // Copied rather than read through a pointer, as a double at offset 4 may not be aligned.
    std::memcpy(&d, buffer.m_pData + 4, 8);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(d, 2.5);

    buffer.Seek(0, 0);
    Value nullString = Make(VALUE_STRING, 0);
    Value_Serialise(&nullString, &buffer);
    const unsigned char expected[] = {1, 0, 0, 0, 4, 0};
    // Compares just these six bytes, because the rest of the longer real record is still in the
    // buffer after the rewind.
    EXPECT_EQ(std::memcmp(buffer.m_pData, expected, sizeof expected), 0);
}

TEST_F(SerialiseTest, RoundTrips) {
    ScopedValue real(-3.25), text("words"), nullString, ragged;
    Value_SetString(&nullString.v, nullptr);
    Value_SetRealArray(&ragged.v, 1, 8.0);
    // Asking for row 2 for writing creates it and leaves an empty row 1 in between.
    Value_GetArrayElementForWrite(&ragged.v, ARRAY_ROW_STRIDE * 2);  // rows of lengths 1, 0 and 1
    Value i32 = Make(VALUE_INT32, 0);
    i32.v32 = -123456;
    Value i64 = Make(VALUE_INT64, INT64_MIN + 7);
    Value ptr = Make(VALUE_PTR, 0x7FFF12345678LL);
    Value markedList = Make(VALUE_REAL | VALUE_MARK_LIST, 0);
    markedList.real = 3.0;
    Value undefinedValue = Make(VALUE_UNDEFINED, 0);
    ScopedValue markedMap("key");
    markedMap.v.kind |= VALUE_MARK_MAP;  // the top bit of the stored kind word
    const Value* cases[] = {&real.v, &text.v, &nullString.v, &ragged.v,    &i32,
                            &i64,    &ptr,    &markedList,   &markedMap.v, &undefinedValue};
    for (const Value* in : cases) {
        SCOPED_TRACE(TextOf(in));
        // Starts out holding a string, so reading has to replace existing contents rather than
        // fill a blank value.
        ScopedValue out("previous contents are released");
        RoundTrip(in, &out.v);
        // Compares the whole kind word, marks included; the branches below use Kind(), which
        // leaves the marks out.
        EXPECT_EQ(out.v.kind, in->kind);
        if (in->Kind() == VALUE_ARRAY) {
            EXPECT_EQ(TextOf(&out.v), TextOf(in));
            // The array must belong to the value it was read into, not to some temporary used
            // while reading.
            EXPECT_EQ(out.v.arr->owner, &out.v);
        } else if (in->Kind() == VALUE_STRING) {
            // Null and empty text are stored differently, so null must come back as null.
            EXPECT_EQ(out.v.str == nullptr, in->str == nullptr);
            if (in->str) {
                EXPECT_STREQ(out.v.str, in->str);
            }
        } else if (in->Kind() != VALUE_UNDEFINED) {
            EXPECT_EQ(out.v.v64, in->v64);  // integers, pointers and marked values keep their payload
        }
    }
}

TEST_F(SerialiseTest, TwoRowsOfLengthsOneAndZero) {
    ScopedValue a, out;
    Value_SetRealArray(&a.v, 1, 5.0);
    ValueArray* arr = a.v.arr;
    arr->rows = static_cast<ValueArrayRow*>(
        MemoryManager_ReAlloc(arr->rows, 2 * sizeof(ValueArrayRow), __FILE__, __LINE__));  // row 1 cleared
    // Raised only after the second row exists, so the count doesn't cover memory that isn't there.
    // Here the empty row comes last, unlike in RoundTrips, where it lies in the middle.
    arr->rowCount = 2;
    RoundTrip(&a.v, &out.v);
    ASSERT_EQ(out.v.arr->rowCount, 2);
    EXPECT_EQ(out.v.arr->rows[0].length, 1);
    EXPECT_EQ(out.v.arr->rows[0].elements[0].real, 5.0);
    EXPECT_EQ(out.v.arr->rows[1].length, 0);
    EXPECT_EQ(out.v.arr->rows[1].elements, nullptr);
}

TEST_F(SerialiseTest, OldIntegerRecordsStillRead) {
    // Integers stored by the plain layout (kind only) come back without a payload.
    for (int32_t kind : {int32_t(VALUE_INT32), int32_t(VALUE_INT64), int32_t(VALUE_PTR), int32_t(VALUE_MARK_LIST)}) {
        buffer.Seek(0, 0);
        Value_SetReal(&buffer.m_Scratch, kind);
        // Writes the kind word alone. RoundTrips reads the same kinds with a payload, so the
        // reader must be able to tell the two forms apart.
        buffer.Write(BUFFER_S32, &buffer.m_Scratch);
        ScopedValue next(1.5);
        // A second record follows directly. If the reader took a payload for the bare kind, it
        // would eat into this one and 1.5 wouldn't come back.
        Value_Serialise(&next.v, &buffer);
        buffer.Seek(0, 0);
        ScopedValue out, after;
        EXPECT_TRUE(Value_Deserialise(&out.v, &buffer));
        EXPECT_EQ(out.v.kind, static_cast<uint32_t>(kind));
        EXPECT_EQ(out.v.v64, 0);
        EXPECT_TRUE(Value_Deserialise(&after.v, &buffer));
        EXPECT_EQ(after.v.real, 1.5);
    }
}

// A null array pointer is written as an array without rows and comes back as a real array object
// with rowCount 0, not as null.
TEST_F(SerialiseTest, NullArrayStoresAnEmptyArray) {
    Value nullArray = Make(VALUE_ARRAY, 0);
    ScopedValue out;
    RoundTrip(&nullArray, &out.v);
    ASSERT_EQ(out.v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(out.v.arr->rowCount, 0);
}

TEST_F(SerialiseTest, TruncatedOrCorruptDataIsRefused) {
    ScopedValue a;
    Value_SetRealArray(&a.v, 3, 1.0, 2.0, 3.0);
    Value_Serialise(&a.v, &buffer);
    const int full = buffer.m_Position;
    // Tries each length short of the full record, so the data ends once at every possible byte,
    // inside the kind, the counts and the elements.
    for (int cut = 0; cut < full; ++cut) {
        // A fixed buffer holding only the first `cut` bytes.
        Buffer_Standard part(cut, BUFFER_FIXED, 1);
        // At 0 there is nothing to copy, and memcpy mustn't be given a null pointer even for zero
        // bytes.
        if (cut > 0) std::memcpy(part.m_pData, buffer.m_pData, static_cast<size_t>(cut));
        ScopedValue out;
        EXPECT_FALSE(Value_Deserialise(&out.v, &part)) << cut;
    }
    // A row count far beyond the data is refused before anything is allocated.
    Buffer_Standard corrupt(8, BUFFER_FIXED, 1);
    // An array kind followed by a row count of 2147483647, with no bytes left for even one row.
    const int32_t words[] = {VALUE_ARRAY, 0x7FFFFFFF};
    std::memcpy(corrupt.m_pData, words, sizeof words);
    ScopedValue out;
    const int64_t before = MemoryManager_GetTotal();
    EXPECT_FALSE(Value_Deserialise(&out.v, &corrupt));
    // Allows a small array object but not memory in proportion to the claimed row count.
    EXPECT_LT(MemoryManager_GetTotal() - before, 1024);
}

}  // namespace
