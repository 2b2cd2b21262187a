// The operator routines of the tree interpreter and constant folding, and the
// value arithmetic of compiled game code.
#include "Files/Value/Value_Operator.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

// Operands of the operator routines must be exactly a real or a string, markers included.
bool IsReal(const Value* v) { return v->kind == VALUE_REAL; }
bool IsString(const Value* v) { return v->kind == VALUE_STRING; }
// One half is the border: 0.5 counts as true, while 0.49, 0, NaN and each negative number count as
// false.
bool IsTrue(double d) { return d >= 0.5; }

// A string value may hold a null str, which stands for the empty text; going through here keeps
// null away from strcmp, strlen and the join.
const char* TextOf(const Value* v) { return v->str ? v->str : ""; }

// Reserves one byte more than length and sets the terminator at once; the caller fills the first
// length bytes. With length 0 the result is still an allocated, empty string.
char* NewString(size_t length) {
    char* s = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    s[length] = 0;
    return s;
}

// target := a new string of the texts of strings a and b joined.
void SetJoined(Value* target, const Value* a, const Value* b) {
    // The joined text is built before target gives up its old one, so the order stays right even
    // if target is a or b.
    char* s = String_Join(TextOf(a), String_Length(a->str), TextOf(b), String_Length(b->str));
    Value_Release(target);
    target->str = s;
    target->kind = VALUE_STRING;
}

// A payload read as a number for the exact comparison of two equal kinds.
double PayloadAsReal(const Value* v) {
    // Arrays compare by address: two values are equal when they share one ValueArray, whatever the
    // elements hold.
    if (v->Kind() == VALUE_ARRAY) return static_cast<double>(reinterpret_cast<uintptr_t>(v->arr));
    double d;
    Value_GetNumber(v, &d);
    return d;
}

// Gives back false so that an operator can report its error and leave in a single return
// statement.
bool Fail(CCode* code, int position, const char* message) {
    Code_ReportError(code, position, message);
    return false;
}

// The raw kinds must match, so a real against a string is an error even for == and !=. Both kinds
// of operand are reduced to the sign of one difference, which the switch then tests, and the
// answer replaces left as 1 or 0.
bool Compare(CCode* code, int position, int op, Value* left, const Value* right) {
    if (left->kind != right->kind) return Fail(code, position, "Cannot compare arguments.");
    double difference;
    if (left->Kind() == VALUE_STRING) {
        // Texts are ordered by their bytes, so "Z" (90) comes before "a" (97), and a null str
        // equals the empty text.
        int c = std::strcmp(TextOf(left), TextOf(right));
        difference = c < 0 ? -1.0 : (c > 0 ? 1.0 : 0.0);
    } else {
        // No tolerance is applied: 0.1 + 0.2 against 0.3 leaves about 5.6e-17, so == gives 0 and >
        // gives 1.
        difference = PayloadAsReal(left) - PayloadAsReal(right);
    }
    bool result = false;
    switch (op) {
        // The assignment token shares the equality case, so a single = that reaches this operator
        // compares.
        case OPERATOR_ASSIGN:
        case OPERATOR_EQUAL: result = difference == 0; break;
        case OPERATOR_LESS: result = difference < 0; break;
        case OPERATOR_LESS_EQUAL: result = difference <= 0; break;
        case OPERATOR_NOT_EQUAL: result = difference != 0; break;
        case OPERATOR_GREATER_EQUAL: result = difference >= 0; break;
        case OPERATOR_GREATER: result = difference > 0; break;
    }
    // This overwrites left, so it has to come after the difference has been taken from it.
    Value_SetReal(left, result ? 1.0 : 0.0);
    return true;
}

// count * text into left, count being the left number.
bool Repeat(CCode* code, int position, Value* left, const Value* right) {
    // The count is rounded, not cut: 2.7 repeats the text three times.
    const int32_t count = Common_RoundToInt32(left->real);
    const char* text = TextOf(right);
    const size_t length = std::strlen(text);
    // A count below 1, negative ones included, is no error and makes the empty text.
    const int64_t times = count < 1 ? 0 : count;
    // Dividing the limit avoids a product that could overflow. With a text of 3 bytes, 67108864 /
    // 3 allows 22369621 repeats and refuses one more. The length test comes first because an empty
    // text would divide by 0.
    if (length > 0 && times > OPERATOR_MAX_REPEAT_LENGTH / static_cast<int64_t>(length))
        return Fail(code, position, "Wrong type of arguments to *.");
    const size_t total = length * static_cast<size_t>(times);
    char* s = NewString(total);
    // Without the length test an empty text with a huge count would go round the loop up to two
    // billion times to copy nothing.
    for (int64_t i = 0; i < times && length > 0; ++i) std::memcpy(s + static_cast<size_t>(i) * length, text, length);
    // left is first touched here, after the length check, so a refused repetition leaves the
    // operand as it was.
    Value_Release(left);
    left->str = s;
    left->kind = VALUE_STRING;
    return true;
}

}  // namespace

// Works in place on a value whose raw kind is exactly a real; any other kind is refused before the
// operator code is even looked at.
bool Operator_Unary(CCode* code, int position, int op, Value* operand) {
    if (!IsReal(operand)) return Fail(code, position, "Wrong type of arguments to unary operator.");
    const double d = operand->real;
    switch (op) {
        case OPERATOR_NOT: operand->real = IsTrue(d) ? 0.0 : 1.0; return true;
        case OPERATOR_PLUS: return true;
        // Subtracting from -0.0 keeps the sign of zero right: 0 becomes -0, where 0.0 - d would
        // give +0.
        case OPERATOR_MINUS: operand->real = -0.0 - d; return true;
        // The number is rounded to a signed 32-bit integer first, so ~5 gives -6.
        case OPERATOR_BIT_NOT: operand->real = ~Common_RoundToInt32(d); return true;
        default: return Fail(code, position, "Internal error: unknown unary operator.");
    }
}

// The result is written into left, and each case checks the operand kinds before it writes, which
// is what keeps the operands unchanged on failure. A new case has to keep that order.
bool Operator_Binary(CCode* code, int position, int op, Value* left, const Value* right) {
    const bool reals = IsReal(left) && IsReal(right);
    // Read before the kinds are known: a and b mean something just when reals holds, so each case
    // tests that before it uses them.
    const double a = left->real, b = right->real;
    switch (op) {
        case OPERATOR_ASSIGN:
        case OPERATOR_EQUAL:
        case OPERATOR_LESS:
        case OPERATOR_LESS_EQUAL:
        case OPERATOR_NOT_EQUAL:
        case OPERATOR_GREATER_EQUAL:
        // Compare makes its own check of the kinds, since equal kinds other than reals are allowed
        // there.
        case OPERATOR_GREATER: return Compare(code, position, op, left, right);

        case OPERATOR_AND:
            if (!reals) return Fail(code, position, "Wrong type of arguments for &&.");
            // Both operands have been evaluated by now; nothing is short-circuited at this level.
            left->real = (IsTrue(a) && IsTrue(b)) ? 1.0 : 0.0;
            return true;
        case OPERATOR_OR:
            if (!reals) return Fail(code, position, "Wrong type of arguments for ||.");
            left->real = (IsTrue(a) || IsTrue(b)) ? 1.0 : 0.0;
            return true;
        case OPERATOR_XOR:
            if (!reals) return Fail(code, position, "Wrong type of arguments for ^^.");
            // Works on truth values, not bits: 3 ^^ 5 is 0 because both sides are true.
            left->real = (IsTrue(a) != IsTrue(b)) ? 1.0 : 0.0;
            return true;

        case OPERATOR_PLUS:
            if (reals) {
                left->real = a + b;
                return true;
            }
            if (IsString(left) && IsString(right)) {
                Value_AppendString(left, TextOf(right), String_Length(right->str));
                return true;
            }
            return Fail(code, position, "Wrong type of arguments to +.");
        case OPERATOR_MINUS:
            if (!reals) return Fail(code, position, "Wrong type of arguments to -.");
            left->real = a - b;
            return true;
        case OPERATOR_TIMES:
            if (reals) {
                left->real = a * b;
                return true;
            }
            // The number has to stand on the left: 3 * "ab" gives "ababab", while "ab" * 3 falls
            // through to the error.
            if (IsReal(left) && IsString(right)) return Repeat(code, position, left, right);
            return Fail(code, position, "Wrong type of arguments to *.");
        case OPERATOR_DIVIDE:
            if (!reals) return Fail(code, position, "Wrong type of arguments to /.");
            if (b == 0) return Fail(code, position, "Division by 0.");
            left->real = a / b;
            return true;
        case OPERATOR_DIV: {
            if (!reals) return Fail(code, position, "Wrong type of arguments to div.");
            // Each operand is cut to an integer before the division: 7.9 div 2.9 is 7 / 2 = 3,
            // although 7.9 / 2.9 is about 2.72.
            const int32_t x = Common_TruncToInt32(a), y = Common_TruncToInt32(b);
            // The test on y catches divisors such as 0.5, which are not 0 themselves but are cut
            // to 0.
            if (b == 0 || y == 0) return Fail(code, position, "Division by 0.");
            // In 64 bits, so the smallest int32 divided by -1 gives 2147483648
            // instead of trapping.
            left->real = static_cast<double>(static_cast<int64_t>(x) / static_cast<int64_t>(y));
            return true;
        }
        case OPERATOR_MOD:
            if (!reals) return Fail(code, position, "Wrong type of arguments to mod.");
            // Fractions are kept and the remainder takes the sign of the left operand: 5.5 mod 2
            // is 1.5, and -7 mod 3 is -7 - 3 * -2 = -1.
            if (b == 0) return Fail(code, position, "Modulo by 0.");
            // The quotient truncated towards zero; cutting it to 32 bits would
            // give wrong remainders once it leaves that range.
            left->real = a - b * std::trunc(a / b);
            return true;

        case OPERATOR_BIT_OR:
        case OPERATOR_BIT_AND:
        case OPERATOR_BIT_XOR: {
            if (!reals) {
                return Fail(code, position,
                            op == OPERATOR_BIT_OR    ? "Wrong type of arguments for |."
                            : op == OPERATOR_BIT_AND ? "Wrong type of arguments for &."
                                                     : "Wrong type of arguments for ^.");
            }
            // Rounded rather than cut, unlike div: 2.7 & 1 is 3 & 1 = 1.
            const int32_t x = Common_RoundToInt32(a), y = Common_RoundToInt32(b);
            left->real = op == OPERATOR_BIT_OR ? (x | y) : op == OPERATOR_BIT_AND ? (x & y) : (x ^ y);
            return true;
        }
        case OPERATOR_SHIFT_LEFT:
        case OPERATOR_SHIFT_RIGHT: {
            if (!reals) {
                return Fail(code, position,
                            op == OPERATOR_SHIFT_LEFT ? "Wrong type of arguments for <<."
                                                      : "Wrong type of arguments for >>.");
            }
            const int32_t x = Common_RoundToInt32(a);
            // Keeps the shift within 0..31, as a wider or negative shift of a 32-bit integer is
            // undefined in C++: 33 shifts by 1 and -1 by 31.
            const int shift = Common_RoundToInt32(b) & 31;
            // The left shift goes through unsigned so that bits may run into the sign: 1 << 31
            // gives -2147483648. The right shift works on the signed number and keeps its sign, so
            // -8 >> 1 is -4.
            left->real = op == OPERATOR_SHIFT_LEFT ? static_cast<int32_t>(static_cast<uint32_t>(x) << shift)
                                                   : (x >> shift);
            return true;
        }
        default: return Fail(code, position, "Internal error: unknown binary operator.");
    }
}

// The caller provides holder, storage and list, the last two with room for count entries. The
// result points into them, so all three must live as long as the argument list is in use.
ValueArgumentList* Value_CopyArgumentList(ValueArgumentList* holder, int count, Value* const* sources,
                                          Value* storage, Value** list) {
    for (int i = 0; i < count; ++i) {
        Value_Copy(&storage[i], sources[i]);
        list[i] = &storage[i];
    }
    holder->count = count;
    holder->list = list;
    return holder;
}

// One index carries both subscripts, as row * ARRAY_ROW_STRIDE + column. The pointer handed back
// leads into the array itself, so a write through it changes the element.
Value* Value_ArrayElementPtr(Value* arrayValue, int32_t index) {
    if (arrayValue->Kind() != VALUE_ARRAY || !arrayValue->arr) {
        Error_Raise("trying to index variable that is not an array");
        return arrayValue;
    }
    ValueArray* a = arrayValue->arr;
    // An array without an owner is claimed by the value it is reached through, so even a plain
    // read can change the ValueArray.
    if (!a->owner) a->owner = arrayValue;
    // Division rounds towards zero, so index -1 gives row 0 and column -1; the column test below
    // is what refuses it.
    const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    if (row < 0 || row >= a->rowCount) {
        Error_Raise("first index out of bounds request %d maximum size is %d", row, a->rowCount);
        return nullptr;
    }
    // Rows have their own lengths, so a column that is valid in one row may be out of bounds in
    // the next.
    const ValueArrayRow& r = a->rows[row];
    if (column < 0 || column >= r.length) {
        Error_Raise("second index out of bounds request %d,%d maximum size is %d", row, column, r.length);
        return nullptr;
    }
    return &r.elements[column];
}

// ---- game-side arithmetic ----
//
// Each works on a temporary copy of the left operand and moves it into out at
// the end, so out may be one of the operands.

namespace {

enum class GameOp { Add, Sub, Mul, Div };

// left (a Value) OP a number, with the messages of compound assignment.
Value* ValueWithNumber(Value* out, const Value* left, GameOp op, double number) {
    // A real gets the number applied. Any other kind passes through as a plain copy: multiplying
    // and dividing raise an error for it, adding does so just for a string, and subtracting raises
    // nothing.
    Value tmp;
    Value_Copy(&tmp, left);
    if (IsReal(&tmp)) {
        switch (op) {
            case GameOp::Add: tmp.real += number; break;
            case GameOp::Sub: tmp.real -= number; break;
            case GameOp::Mul: tmp.real *= number; break;
            // No zero test as in Operator_Binary: a divisor of 0 gives an infinity or NaN under
            // the usual floating-point rules.
            case GameOp::Div: tmp.real /= number; break;
        }
    } else if (op == GameOp::Add && IsString(&tmp)) {
        Error_Raise("unable to add a number to string");
    } else if (op == GameOp::Mul) {
        Error_Raise("invalid type for *=");
    } else if (op == GameOp::Div) {
        Error_Raise("invalid type for /=");
    }
    Value_Copy(out, &tmp);
    Value_Free(&tmp);
    return out;
}

}  // namespace

Value* Value_Add(Value* out, const Value* left, const Value* right) {
    if (IsString(left)) {
        // A string joins only with a string; a number is refused as in "+=".
        if (right->Kind() == VALUE_STRING) {
            Value tmp;
            SetJoined(&tmp, left, right);
            Value_Copy(out, &tmp);
            Value_Free(&tmp);
            return out;
        }
        // The 0.0 is a filler: the string on the left leads to the error branch, and out receives
        // the left text unchanged.
        return ValueWithNumber(out, left, GameOp::Add, 0.0);
    }
    double d;
    Value_GetNumber(right, &d);  // 0 when the right holds no number
    return ValueWithNumber(out, left, GameOp::Add, d);
}

Value* Value_Sub(Value* out, const Value* left, const Value* right) {
    // Just a real counts on the right; other kinds subtract 0, whereas Value_Add and Value_Mul
    // accept whatever Value_GetNumber can read.
    return ValueWithNumber(out, left, GameOp::Sub, right->Kind() == VALUE_REAL ? right->real : 0.0);
}

Value* Value_Mul(Value* out, const Value* left, const Value* right) {
    double d = 0.0;
    // A left operand that is not a real goes on to ValueWithNumber for its error message, and d is
    // not used on that path.
    if (!Value_GetNumber(right, &d)) {
        // Nothing to multiply by: the left stays as it is (its own kind still checked).
        if (IsReal(left)) {
            Value_Copy(out, left);
            return out;
        }
    }
    return ValueWithNumber(out, left, GameOp::Mul, d);
}

Value* Value_AddValueReal(Value* out, const Value* left, double right) {
    return ValueWithNumber(out, left, GameOp::Add, right);
}
// An int32 converts to double without loss, so the integer forms can share the real path.
Value* Value_AddValueInt(Value* out, const Value* left, int32_t right) {
    return ValueWithNumber(out, left, GameOp::Add, right);
}
Value* Value_SubValueReal(Value* out, const Value* left, double right) {
    return ValueWithNumber(out, left, GameOp::Sub, right);
}
Value* Value_SubValueInt(Value* out, const Value* left, int32_t right) {
    return ValueWithNumber(out, left, GameOp::Sub, right);
}
Value* Value_MulValueReal(Value* out, const Value* left, double right) {
    return ValueWithNumber(out, left, GameOp::Mul, right);
}
Value* Value_MulValueInt(Value* out, const Value* left, int32_t right) {
    return ValueWithNumber(out, left, GameOp::Mul, right);
}
Value* Value_DivValueReal(Value* out, const Value* left, double right) {
    return ValueWithNumber(out, left, GameOp::Div, right);
}

namespace {

// A number OP right; a right operand that holds no number leaves the number.
Value* NumberWithValue(Value* out, double number, GameOp op, const Value* right) {
    // d is set just when usable holds, and it is read under that same condition.
    double d;
    const bool usable = op == GameOp::Sub ? right->Kind() == VALUE_REAL : Value_GetNumber(right, &d);
    if (op == GameOp::Sub && usable) d = right->real;
    double result = number;
    // Whatever is neither Add nor Sub multiplies here; the callers pass Add, Sub and Mul, so Div
    // would need a branch of its own.
    if (usable) result = op == GameOp::Add ? number + d : op == GameOp::Sub ? number - d : number * d;
    // right has been read completely by now, so out may be the same value.
    Value_SetReal(out, result);
    return out;
}

}  // namespace

Value* Value_AddRealValue(Value* out, double left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Add, right);
}
Value* Value_AddIntValue(Value* out, int32_t left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Add, right);
}
Value* Value_SubRealValue(Value* out, double left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Sub, right);
}
Value* Value_SubIntValue(Value* out, int32_t left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Sub, right);
}
Value* Value_MulRealValue(Value* out, double left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Mul, right);
}
Value* Value_MulIntValue(Value* out, int32_t left, const Value* right) {
    return NumberWithValue(out, left, GameOp::Mul, right);
}
