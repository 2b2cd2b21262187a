// Tests of the operator routines and of the game-side value arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Value/Value_Operator.h"
#include "ValueTestUtil.h"

namespace {

// An operand or expected result: a real, a string, or (for results) an error text.
struct Operand {
    enum Kind { Real, String, Error } kind;
    double number;
    // Holds the string itself or the message of an expected error; null for a real.
    const char* text;
};
Operand R(double d) { return {Operand::Real, d, nullptr}; }
Operand S(const char* t) { return {Operand::String, 0, t}; }
Operand E(const char* message) { return {Operand::Error, 0, message}; }

// Anything that is not a string is written as a real, so an error operand makes sense only as an
// expected result.
void Set(Value* v, const Operand& o) {
    if (o.kind == Operand::String) Value_SetString(v, o.text);
    else Value_SetReal(v, o.number);
}

std::string Describe(const Operand& o) {
    return o.kind == Operand::String ? "\"" + std::string(o.text) + "\"" : std::to_string(o.number);
}

// The result (or the reported error) matches the expectation; on an error the
// operand is left unchanged.
void ExpectResult(const Value* result, const Operand& before, const Operand& expected, bool ok,
                  const std::string& reported) {
    // A refused operation must do three things: return false, report its message and leave the
    // left operand as it was, because that operand is also where a result would go.
    if (expected.kind == Operand::Error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(reported, expected.text);
        if (before.kind == Operand::String) {
            EXPECT_STREQ(result->str, before.text);
        }
        else EXPECT_EQ(result->real, before.number);
        return;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(reported, "");
    if (expected.kind == Operand::String) {
        ASSERT_EQ(result->kind, VALUE_STRING);
        // A string value may hold a null pointer, which counts as the empty string here.
        EXPECT_STREQ(result->str ? result->str : "", expected.text);
    } else {
        // The kind must be exactly real, with no mark bit set.
        ASSERT_EQ(result->kind, VALUE_REAL);
        // Compared without tolerance, so rounding differences in the routines show up.
        EXPECT_EQ(result->real, expected.number);
    }
}

// One row for an operator, given by its token kind. The unary test uses the same type and leaves
// right empty.
struct BinaryCase {
    int op;
    Operand left, right, expected;
};

class OperatorTest : public ::testing::Test {
protected:
    // Errors are cleared on both sides, so nothing reported earlier reaches a test and nothing it
    // reports reaches the next.
    void SetUp() override { ResetErrors(); }
    void TearDown() override { ResetErrors(); }
};

TEST_F(OperatorTest, Binary) {
    // The smallest int32. Dividing it by -1 gives 2147483648, which does not fit in an int32, so
    // the rows using it fail if the quotient is computed in 32 bits.
    const double intMin = -2147483648.0;
    // Operators convert reals differently. Logical ones treat 0.5 as true and 0.49 as false. div
    // truncates both operands: 7.9 div -2.2 is 7 / -2, so -3, and 5 div 0.5 divides by 0. mod
    // keeps fractions, so 7.5 mod 2 is 1.5, and it takes 1e10 at full value. Bitwise operators and
    // string repetition round, with 2.5 going to 2. Shift counts wrap at 32, so 1 << 33 shifts by
    // 1 and gives 2, and >> keeps the sign.
    const BinaryCase cases[] = {
        // comparisons: exact, kinds must match
        {206, S("ab"), S("ab"), R(1)},
        {101, R(2), R(2), R(1)},
        {206, R(0.1 + 0.2), R(0.3), R(0)},
        {204, S("a"), S("b"), R(1)},
        {205, R(2), R(2), R(1)},
        {207, R(1), R(2), R(1)},
        {208, R(1), R(2), R(0)},
        {209, S("b"), S("a"), R(1)},
        {206, R(1), S("a"), E("Cannot compare arguments.")},
        // logical
        {201, R(0.5), R(1), R(1)},
        {201, R(0.49), R(1), R(0)},
        {202, R(0), R(0.5), R(1)},
        {216, R(1), R(1), R(0)},
        {216, R(1), R(0), R(1)},
        {201, S("a"), R(1), E("Wrong type of arguments for &&.")},
        {202, R(1), S("a"), E("Wrong type of arguments for ||.")},
        {216, S("a"), S("b"), E("Wrong type of arguments for ^^.")},
        // arithmetic
        {210, R(1.5), R(2), R(3.5)},
        {210, S("ab"), S("cd"), S("abcd")},
        {210, R(1), S("a"), E("Wrong type of arguments to +.")},
        {211, R(1), R(3), R(-2)},
        {211, S("a"), S("a"), E("Wrong type of arguments to -.")},
        {212, R(3), R(4), R(12)},
        {212, R(3), S("ab"), S("ababab")},
        {212, R(0), S("ab"), S("")},
        {212, R(2.5), S("x"), S("xx")},  // 2.5 rounds to 2
        {212, R(1e9), S("ab"), E("Wrong type of arguments to *.")},  // refused, not "Out of Memory!"
        {212, R(1e9), S(""), S("")},
        {212, S("ab"), R(3), E("Wrong type of arguments to *.")},
        {213, R(1), R(4), R(0.25)},
        {213, R(1), R(0), E("Division by 0.")},
        {213, S("a"), R(1), E("Wrong type of arguments to /.")},
        {214, R(7.9), R(-2.2), R(-3)},
        {214, R(5), R(0.5), E("Division by 0.")},
        {214, R(intMin), R(-1), R(2147483648.0)},  // no trap
        {214, R(1e10), R(-1), R(2147483648.0)},    // 1e10 truncates to the smallest int32
        {214, R(1), S("a"), E("Wrong type of arguments to div.")},
        {215, R(-7), R(3), R(-1)},
        {215, R(7.5), R(2), R(1.5)},
        {215, R(intMin), R(-1), R(0)},
        {215, R(1e10), R(3), R(1)},
        {215, R(5), R(0), E("Modulo by 0.")},
        {215, S("a"), R(1), E("Wrong type of arguments to mod.")},
        // bitwise
        {217, R(5), R(2), R(7)},
        {218, R(6), R(2.5), R(2)},  // 2.5 rounds to 2
        {219, R(7), R(2), R(5)},
        {217, S("a"), R(1), E("Wrong type of arguments for |.")},
        {218, S("a"), R(1), E("Wrong type of arguments for &.")},
        {219, S("a"), R(1), E("Wrong type of arguments for ^.")},
        {221, R(1), R(33), R(2)},
        {221, R(-1), R(31), R(intMin)},
        {222, R(-8), R(1), R(-4)},
        {221, S("a"), R(1), E("Wrong type of arguments for <<.")},
        {222, S("a"), R(1), E("Wrong type of arguments for >>.")},
        {999, R(1), R(1), E("Internal error: unknown binary operator.")},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " " + Describe(c.left) + " " + Describe(c.right));
        // Needed for every row: the first reported error is kept, so a message left from the
        // previous row would hide this one's.
        ResetErrors();
        ScopedValue left, right;
        Set(&left.v, c.left);
        Set(&right.v, c.right);
        // The result replaces the left operand, which is why left.v is checked below against both
        // the expected value and its original content.
        bool ok = Operator_Binary(nullptr, 0, c.op, &left.v, &right.v);
        ExpectResult(&left.v, c.left, c.expected, ok, LastReported());
    }
}

TEST_F(OperatorTest, Unary) {
    // ! uses the same limit of 0.5 as the binary logical operators. ~ rounds first: 2.5 becomes 2,
    // and ~2 is -3.
    const BinaryCase cases[] = {
        {203, R(0.5), {}, R(0)},
        {203, R(0.4), {}, R(1)},
        {210, R(-2), {}, R(-2)},
        {211, R(2), {}, R(-2)},
        {220, R(2.5), {}, R(-3)},
        {220, R(0), {}, R(-1)},
        {211, S("a"), {}, E("Wrong type of arguments to unary operator.")},
        {999, R(1), {}, E("Internal error: unknown unary operator.")},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.op);
        ResetErrors();
        ScopedValue v;
        Set(&v.v, c.left);
        // Works in place, so v.v is operand and result at once.
        bool ok = Operator_Unary(nullptr, 0, c.op, &v.v);
        ExpectResult(&v.v, c.left, c.expected, ok, LastReported());
    }
    ScopedValue zero(0.0);
    ASSERT_TRUE(Operator_Unary(nullptr, 0, 211, &zero.v));
    // The sign bit is checked because -0.0 and 0.0 compare equal. Subtracting from 0.0 would give
    // +0.0 instead.
    EXPECT_TRUE(std::signbit(zero.v.real));  // subtracted from -0.0

    ScopedValue marked(1.0);
    marked.v.kind |= VALUE_MARK_LIST;  // not exactly a real
    // The number inside is a normal 1, yet even unary plus refuses it because the kind has an
    // extra bit set.
    EXPECT_FALSE(Operator_Unary(nullptr, 0, 210, &marked.v));
}

TEST_F(OperatorTest, FirstReportedErrorIsKept) {
    ScopedValue a("a"), one(1.0);
    EXPECT_FALSE(Operator_Binary(nullptr, 3, 211, &a.v, &one.v));
    EXPECT_FALSE(Operator_Binary(nullptr, 4, 213, &one.v, &a.v));
    // Both calls fail, but the message is that of the subtraction; the later one for / does not
    // replace it.
    EXPECT_EQ(LastReported(), "Wrong type of arguments to -.");
}

// ---- game-side arithmetic ----

struct GameCase {
    const char* name;
    // One common signature lets the table hold helpers that take a plain number next to those that
    // take two values.
    Value* (*run)(Value* out, const Value* left, const Value* right);
    Operand left, right, expected;
    const char* raised;  // "" when nothing is raised
};

TEST_F(OperatorTest, GameSideHelpers) {
    using F = Value* (*)(Value*, const Value*, const Value*);
    // The number forms take the right (or left) operand's number.
    const F addValueReal = [](Value* o, const Value* l, const Value* r) { return Value_AddValueReal(o, l, r->real); };
    // The number is cut to an int32, so rows for the Int forms use whole numbers only.
    const F addValueInt = [](Value* o, const Value* l, const Value* r) { return Value_AddValueInt(o, l, int32_t(r->real)); };
    const F subValueReal = [](Value* o, const Value* l, const Value* r) { return Value_SubValueReal(o, l, r->real); };
    const F subValueInt = [](Value* o, const Value* l, const Value* r) { return Value_SubValueInt(o, l, int32_t(r->real)); };
    const F mulValueReal = [](Value* o, const Value* l, const Value* r) { return Value_MulValueReal(o, l, r->real); };
    const F mulValueInt = [](Value* o, const Value* l, const Value* r) { return Value_MulValueInt(o, l, int32_t(r->real)); };
    const F divValueReal = [](Value* o, const Value* l, const Value* r) { return Value_DivValueReal(o, l, r->real); };
    // Here the left operand supplies the number, so it must be a real in these rows; in the forms
    // above that holds for the right one.
    const F addRealValue = [](Value* o, const Value* l, const Value* r) { return Value_AddRealValue(o, l->real, r); };
    const F addIntValue = [](Value* o, const Value* l, const Value* r) { return Value_AddIntValue(o, int32_t(l->real), r); };
    const F subRealValue = [](Value* o, const Value* l, const Value* r) { return Value_SubRealValue(o, l->real, r); };
    const F subIntValue = [](Value* o, const Value* l, const Value* r) { return Value_SubIntValue(o, int32_t(l->real), r); };
    const F mulRealValue = [](Value* o, const Value* l, const Value* r) { return Value_MulRealValue(o, l->real, r); };
    const F mulIntValue = [](Value* o, const Value* l, const Value* r) { return Value_MulIntValue(o, int32_t(l->real), r); };
    // Unlike the operator routines, these helpers always produce a result: with unsuitable kinds
    // the output becomes a copy of the left operand. Adding, multiplying and dividing also raise a
    // message, while subtracting stays silent, so 5 - "x" is 5 with nothing raised.
    const GameCase cases[] = {
        {"Add", Value_Add, S("ab"), S("cd"), S("abcd"), ""},
        {"Add", Value_Add, R(1), R(2), R(3), ""},
        {"Add", Value_Add, S("ab"), R(1), S("ab"), "unable to add a number to string"},
        {"Sub", Value_Sub, R(5), R(2), R(3), ""},
        {"Sub", Value_Sub, R(5), S("x"), R(5), ""},
        {"Sub", Value_Sub, S("x"), R(1), S("x"), ""},
        {"Mul", Value_Mul, R(3), R(2), R(6), ""},
        {"Mul", Value_Mul, S("x"), R(2), S("x"), "invalid type for *="},
        {"AddValueReal", addValueReal, R(1), R(0.5), R(1.5), ""},
        {"AddValueReal", addValueReal, S("x"), R(1), S("x"), "unable to add a number to string"},
        {"AddValueInt", addValueInt, R(1), R(2), R(3), ""},
        {"SubValueReal", subValueReal, R(1), R(0.5), R(0.5), ""},
        {"SubValueReal", subValueReal, S("x"), R(1), S("x"), ""},
        {"SubValueInt", subValueInt, R(1), R(2), R(-1), ""},
        {"MulValueReal", mulValueReal, R(2), R(4), R(8), ""},
        {"MulValueReal", mulValueReal, S("x"), R(4), S("x"), "invalid type for *="},
        {"MulValueInt", mulValueInt, R(2), R(4), R(8), ""},
        {"DivValueReal", divValueReal, R(6), R(4), R(1.5), ""},
        {"DivValueReal", divValueReal, S("x"), R(4), S("x"), "invalid type for /="},
        {"AddRealValue", addRealValue, R(1), R(2), R(3), ""},
        {"AddIntValue", addIntValue, R(1), R(2), R(3), ""},
        {"SubRealValue", subRealValue, R(5), S("x"), R(5), ""},
        {"SubRealValue", subRealValue, R(5), R(1), R(4), ""},
        {"SubIntValue", subIntValue, R(5), R(1), R(4), ""},
        {"MulRealValue", mulRealValue, R(5), R(2), R(10), ""},
        {"MulIntValue", mulIntValue, R(5), R(2), R(10), ""},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + Describe(c.left) + " " + Describe(c.right));
        ResetErrors();
        // The output starts as a string, so a helper that writes nothing, or sets a number without
        // changing the kind, is noticed.
        ScopedValue left, right, out("stale");
        Set(&left.v, c.left);
        Set(&right.v, c.right);
        EXPECT_EQ(c.run(&out.v, &left.v, &right.v), &out.v);
        // The helpers return the output pointer and no success flag, so true and an empty report
        // are passed in; raised messages are checked separately on the next line.
        ExpectResult(&out.v, c.left, c.expected, true, "");
        EXPECT_EQ(LastRaised(), c.raised);
        // The operands are untouched.
        if (c.left.kind == Operand::String) {
            EXPECT_STREQ(left.v.str, c.left.text);
        }
    }
}

TEST_F(OperatorTest, GameSideResultMayBeAnOperand) {
    ScopedValue a("ab"), b("cd"), n(2.0);
    Value_Add(&a.v, &a.v, &b.v);
    EXPECT_STREQ(a.v.str, "abcd");
    // Here the output is the right operand, so its text must be read before the output is
    // overwritten: "abcd" + "cd" gives "abcdcd".
    Value_Add(&b.v, &a.v, &b.v);
    EXPECT_STREQ(b.v.str, "abcdcd");
    Value_MulValueReal(&n.v, &n.v, 3);
    EXPECT_EQ(n.v.real, 6.0);

    Value undefinedValue;
    undefinedValue.kind = VALUE_UNDEFINED;
    ScopedValue out;
    Value_AddValueInt(&out.v, &undefinedValue, 1);  // another kind: a copy of the left
    EXPECT_EQ(out.v.kind, VALUE_UNDEFINED);
}

TEST_F(OperatorTest, ArrayElementPtr) {
    ScopedValue a, number(1.0);
    Value_SetRealArray(&a.v, 3, 1.0, 2.0, 3.0);
    // The pointer leads into the array itself, not to a copy, so writing through it changes the
    // element.
    EXPECT_EQ(Value_ArrayElementPtr(&a.v, 2), &a.v.arr->rows[0].elements[2]);

    struct Case {
        int32_t index;
        const char* message;
    };
    // One index carries row and column as row * 32000 + column. 32005 is therefore row 1, column
    // 5, and fails on the row, as there is only one. 5 is row 0, column 5, past the 3 elements. -1
    // stays in row 0 with column -1, because the division truncates toward zero.
    const Case cases[] = {
        {32005, "first index out of bounds request 1 maximum size is 1"},
        {-32000, "first index out of bounds request -1 maximum size is 1"},
        {5, "second index out of bounds request 0,5 maximum size is 3"},
        {-1, "second index out of bounds request 0,-1 maximum size is 3"},
    };
    for (const Case& c : cases) {
        ResetErrors();
        EXPECT_EQ(Value_ArrayElementPtr(&a.v, c.index), nullptr);
        EXPECT_EQ(LastRaised(), c.message);
    }
    ResetErrors();
    // For a value that is no array the call raises a message but returns the value itself, not
    // null as for a bad index.
    EXPECT_EQ(Value_ArrayElementPtr(&number.v, 0), &number.v);
    EXPECT_EQ(LastRaised(), "trying to index variable that is not an array");
}

TEST_F(OperatorTest, CopyArgumentList) {
    ScopedValue text("arg"), array;
    Value_SetRealArray(&array.v, 1, 1.0);
    array.v.arr->owner = nullptr;  // as after its owner was released
    Value* sources[] = {&text.v, &array.v};
    // The caller supplies both the slots for the copies and the pointer list, so they must live as
    // long as the holder is used.
    Value storageValues[2];
    Value* list[2];
    ValueArgumentList holder;
    EXPECT_EQ(Value_CopyArgumentList(&holder, 2, sources, storageValues, list), &holder);
    EXPECT_EQ(holder.count, 2);
    // The holder refers to the caller's list and does not make one of its own.
    EXPECT_EQ(holder.list, list);
    EXPECT_EQ(list[0], &storageValues[0]);
    // The string gets its own buffer, so changing or freeing the copy leaves the source alone.
    EXPECT_NE(storageValues[0].str, text.v.str);
    EXPECT_STREQ(storageValues[0].str, "arg");
    EXPECT_EQ(storageValues[1].arr->owner, &storageValues[1]);  // the slot claims it
    // The slots are plain Values, so what the copies hold has to be released by hand.
    for (Value& v : storageValues) Value_Free(&v);
}

}  // namespace
