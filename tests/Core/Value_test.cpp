// Tests of values and arrays: ownership, copy on write, growth, element access.
#include <gtest/gtest.h>

#include <cstring>

#include "ValueTestUtil.h"

namespace {

// Checks how values hold arrays: several values may hold one ValueArray, which counts its holders
// in refCount and names at most one of them as owner. The tests build arrays through the same
// write path that is under test, then look at the shared block directly to see whether a write
// stayed in place, took a copy or grew a row. Others cover failed access, writes whose source lies
// inside the target, and release. SetUp must run first, because the error state and
// ArrayAccessError are globals that outlive a test.
class ValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        // ResetErrors does not touch this record, so a failure left by an earlier test would
        // otherwise still show here.
        ArrayAccessError = {};
    }
    void TearDown() override { ResetErrors(); }

    // Writing to an unset value turns it into an array. The source is freed on return, so the
    // element has to stand on its own.
    static void SetElement(Value* target, int32_t index, double d) {
        ScopedValue source(d);
        Value_SetIndexed(target, &source.v, index);
    }
    // A failed read is reported but does not stop the test; the number in out is returned either
    // way. Use it only for elements that hold a real.
    static double ElementOf(Value* array, int32_t index) {
        ScopedValue out;
        EXPECT_TRUE(Value_GetIndexed(&out.v, array, index));
        return out.v.real;
    }
};

TEST_F(ValueTest, CopyOnWriteByOwner) {
    ScopedValue a, b;
    SetElement(&a.v, 0, 1.0);
    // ARRAY_INDEX_NONE addresses the value as a whole, so b becomes a second holder of a's array
    // instead of getting it as an element.
    Value_SetIndexed(&b.v, &a.v, ARRAY_INDEX_NONE);
    ASSERT_EQ(a.v.arr, b.v.arr);
    EXPECT_EQ(a.v.arr->refCount, 2);
    EXPECT_EQ(a.v.arr->owner, &a.v);

    // The owner writes in place: b sees it.
    SetElement(&a.v, 0, 2.0);
    EXPECT_EQ(a.v.arr, b.v.arr);
    EXPECT_EQ(ElementOf(&b.v, 0), 2.0);

    // A non-owner takes a private copy: a is unchanged.
    SetElement(&b.v, 0, 3.0);
    // b's write moves its reference to a fresh array, which takes a's count from 2 back to 1 and
    // makes b the owner of the copy.
    EXPECT_NE(a.v.arr, b.v.arr);
    EXPECT_EQ(ElementOf(&a.v, 0), 2.0);
    EXPECT_EQ(ElementOf(&b.v, 0), 3.0);
    EXPECT_EQ(a.v.arr->refCount, 1);
    EXPECT_EQ(b.v.arr->owner, &b.v);
}

TEST_F(ValueTest, ReleasedOwnerLetsTheOnlyHolderWriteInPlace) {
    ScopedValue a, b;
    SetElement(&a.v, 0, 1.0);
    Value_Copy(&b.v, &a.v);
    ValueArray* shared = a.v.arr;
    // Freeing the owner must clear the owner pointer as well as drop the count from 2 to 1, or the
    // array would go on naming a value that no longer holds it. The next writer, as sole holder,
    // then takes ownership without copying.
    Value_Free(&a.v);
    EXPECT_EQ(shared->owner, nullptr);
    EXPECT_EQ(shared->refCount, 1);
    SetElement(&b.v, 0, 5.0);
    EXPECT_EQ(b.v.arr, shared);
    EXPECT_EQ(shared->owner, &b.v);
}

TEST_F(ValueTest, ShareWithoutOwnerIsNotWrittenInPlace) {
    // Three holders, the owner gone: a writer that is not the only holder must
    // not change what the others see.
    ScopedValue a, b, c;
    SetElement(&a.v, 0, 1.0);
    Value_Copy(&b.v, &a.v);
    Value_Copy(&c.v, &a.v);
    // This leaves b and c as holders, a count of 2 with no owner, so b's write has to copy.
    Value_Free(&a.v);
    SetElement(&b.v, 0, 9.0);
    EXPECT_EQ(ElementOf(&c.v, 0), 1.0);
    EXPECT_EQ(ElementOf(&b.v, 0), 9.0);
}

TEST_F(ValueTest, WritingGrowsRaggedRows) {
    ScopedValue a;
    // An index is row * ARRAY_ROW_STRIDE + column. This one is row 2, column 5, so three rows must
    // exist and the last needs six elements, while rows 0 and 1 stay without storage.
    SetElement(&a.v, 2 * ARRAY_ROW_STRIDE + 5, 7.0);
    ValueArray* arr = a.v.arr;
    ASSERT_EQ(arr->rowCount, 3);
    EXPECT_EQ(arr->rows[0].length, 0);
    EXPECT_EQ(arr->rows[0].elements, nullptr);
    EXPECT_EQ(arr->rows[1].length, 0);
    ASSERT_EQ(arr->rows[2].length, 6);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(arr->rows[2].elements[c].kind, VALUE_REAL);
        EXPECT_EQ(arr->rows[2].elements[c].real, 0.0);
        EXPECT_EQ(arr->rows[2].elements[c].flags, 0u);
    }
    EXPECT_EQ(arr->rows[2].elements[5].real, 7.0);
}

TEST_F(ValueTest, GrowingIntoSpareRoomReadsZeroAndEmptyRows) {
    // Filling one element (and one row) at a time leaves spare room in the
    // blocks; a later write that lands inside it must still see the skipped
    // elements as 0 and the skipped rows as empty, whatever the room held.
    ScopedValue a;
    for (int32_t i = 0; i < 100; ++i) SetElement(&a.v, i, 1.0 + i);
    // Row 0 goes from length 100 to 121, so elements 100 to 119 are skipped and must be filled in.
    SetElement(&a.v, 120, 5.0);
    for (int32_t r = 1; r < 5; ++r) SetElement(&a.v, r * ARRAY_ROW_STRIDE, 2.0);
    // Rows 0 to 4 exist by now; writing to row 7 skips rows 5 and 6 and gives row 7 four elements.
    SetElement(&a.v, 7 * ARRAY_ROW_STRIDE + 3, 9.0);
    ValueArray* arr = a.v.arr;
    ASSERT_EQ(arr->rowCount, 8);
    ASSERT_EQ(arr->rows[0].length, 121);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(ElementOf(&a.v, i), 1.0 + i) << i;
    for (int32_t i = 100; i < 120; ++i) {
        EXPECT_EQ(arr->rows[0].elements[i].kind, VALUE_REAL) << i;
        EXPECT_EQ(arr->rows[0].elements[i].real, 0.0) << i;
        EXPECT_EQ(arr->rows[0].elements[i].flags, 0u) << i;
    }
    EXPECT_EQ(ElementOf(&a.v, 120), 5.0);
    for (int32_t r = 5; r < 7; ++r) {
        EXPECT_EQ(arr->rows[r].length, 0) << r;
        EXPECT_EQ(arr->rows[r].elements, nullptr) << r;
    }
    ASSERT_EQ(arr->rows[7].length, 4);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(ElementOf(&a.v, 7 * ARRAY_ROW_STRIDE + c), 0.0);
    EXPECT_EQ(ElementOf(&a.v, 7 * ARRAY_ROW_STRIDE + 3), 9.0);
}

// An index to try and what ArrayAccessError must then hold. A rowLength of -1 means the row itself
// does not exist.
struct AccessCase {
    int32_t index;
    int32_t row, column, rowLength;
};

TEST_F(ValueTest, OutOfRangeAccessFillsTheRecord) {
    // One row of two elements.
    const AccessCase cases[] = {
        {-1, 0, -1, 2},                      // row 0, column -1
        {-ARRAY_ROW_STRIDE, -1, 0, -1},      // row -1
        {2, 0, 2, 2},                        // past the row's end (reads only)
        {ARRAY_ROW_STRIDE, 1, 0, -1},        // a missing row (reads only)
    };
    for (const AccessCase& k : cases) {
        SCOPED_TRACE(k.index);
        ScopedValue a;
        // Writing column 1 also creates column 0, which gives the row its two elements.
        SetElement(&a.v, 1, 4.0);
        ArrayAccessError = {};
        // Starts as a string to show that a failed read overwrites the output rather than leaving
        // the old value in it.
        ScopedValue out("stale");
        EXPECT_FALSE(Value_GetIndexed(&out.v, &a.v, k.index));
        EXPECT_EQ(out.v.kind, 0u);
        EXPECT_EQ(out.v.real, 0.0);
        EXPECT_TRUE(ArrayAccessError.failed);
        EXPECT_EQ(ArrayAccessError.row, k.row);
        EXPECT_EQ(ArrayAccessError.column, k.column);
        EXPECT_EQ(ArrayAccessError.rowCount, 1);
        EXPECT_EQ(ArrayAccessError.rowLength, k.rowLength);
        // A write past the end grows the array, so only a negative row or column can make a write
        // fail. Such a write must leave the array's shape as it was.
        if (k.row < 0 || k.column < 0) {
            ArrayAccessError = {};
            SetElement(&a.v, k.index, 9.0);
            EXPECT_TRUE(ArrayAccessError.failed);
            EXPECT_EQ(Value_GetArrayElementForWrite(&a.v, k.index), nullptr);
            EXPECT_EQ(a.v.arr->rowCount, 1);
            EXPECT_EQ(a.v.arr->rows[0].length, 2);
        }
    }
}

TEST_F(ValueTest, ReadingTheWholeArrayShares) {
    ScopedValue a, out;
    SetElement(&a.v, 0, 1.0);
    EXPECT_TRUE(Value_GetIndexed(&out.v, &a.v, ARRAY_INDEX_NONE));
    EXPECT_EQ(out.v.arr, a.v.arr);
    EXPECT_EQ(a.v.arr->refCount, 2);
}

TEST_F(ValueTest, IndexingANonArrayRaisesAndReadsTheValue) {
    ScopedValue a(3.0), out;
    // The read still succeeds: the index is ignored and the number itself comes back, although an
    // error is raised.
    EXPECT_TRUE(Value_GetIndexed(&out.v, &a.v, 4));
    EXPECT_EQ(LastRaised(), "trying to index a variable which is not an array");
    EXPECT_EQ(out.v.real, 3.0);
}

TEST_F(ValueTest, FreeKeepsFlagsAndHandlesNullString) {
    Value v;
    // The mark is combined with the kind in one field, so freeing must see the string beneath it
    // and clear both.
    v.kind = VALUE_STRING | VALUE_MARK_LIST;
    v.str = nullptr;
    v.flags = 0x1234;
    Value_Free(&v);
    EXPECT_EQ(v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(v.v32, 0);
    EXPECT_EQ(v.flags, 0x1234u);
}

TEST_F(ValueTest, NestedArrayIsReleasedOnce) {
    ScopedValue inner, outer;
    SetElement(&inner.v, 0, 1.0);
    Value_SetIndexed(&outer.v, &inner.v, 0);
    EXPECT_EQ(inner.v.arr->refCount, 2);
    // Releasing the outer array gives up only its element's reference; inner still holds the
    // nested array and frees it at the end of the scope.
    Value_Free(&outer.v);
    EXPECT_EQ(inner.v.arr->refCount, 1);
}

TEST_F(ValueTest, SelfAssignmentKeepsTheValue) {
    ScopedValue s("text"), a;
    SetElement(&a.v, 0, 1.0);
    // Source and target are the same value here, so releasing the target before reading the source
    // would destroy the text. The array below must likewise keep its count of 1 and its owner.
    Value_Copy(&s.v, &s.v);
    Value_SetIndexed(&s.v, &s.v, ARRAY_INDEX_NONE);
    EXPECT_STREQ(s.v.str, "text");
    Value_Copy(&a.v, &a.v);
    Value_SetIndexed(&a.v, &a.v, ARRAY_INDEX_NONE);
    ASSERT_EQ(a.v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(a.v.arr->refCount, 1);
    EXPECT_EQ(a.v.arr->owner, &a.v);
    EXPECT_EQ(ElementOf(&a.v, 0), 1.0);
}

TEST_F(ValueTest, CopyOverAnArrayReleasesIt) {
    ScopedValue a, b, text("x");
    SetElement(&a.v, 0, 1.0);
    Value_Copy(&b.v, &a.v);
    EXPECT_EQ(a.v.arr->refCount, 2);
    Value_Copy(&b.v, &text.v);
    EXPECT_EQ(a.v.arr->refCount, 1);
    Value_CopyInto(&a.v, &text.v);  // the array's last holder: freed (LeakSanitizer checks)
    EXPECT_STREQ(a.v.str, "x");
}

TEST_F(ValueTest, SourceInsideTheTargetSurvivesTheWrite) {
    // a[0][1] = a[0][0] grows row 0, which moves the source; a = a[0] frees
    // the array that holds the source.
    ScopedValue a, b;
    Value_SetString(Value_GetArrayElementForWrite(&a.v, 0), "first");
    Value_SetIndexed(&a.v, &a.v.arr->rows[0].elements[0], 1);
    EXPECT_STREQ(a.v.arr->rows[0].elements[1].str, "first");
    Value_SetIndexed(&a.v, &a.v.arr->rows[0].elements[0], ARRAY_INDEX_NONE);
    EXPECT_STREQ(a.v.str, "first");

    SetElement(&b.v, 0, 2.0);
    // The same hazard through Value_Copy: releasing b's array first would free the element being
    // copied.
    Value_Copy(&b.v, &b.v.arr->rows[0].elements[0]);
    EXPECT_EQ(b.v.real, 2.0);
}

TEST_F(ValueTest, ArrayStoredIntoItselfHoldsASnapshot) {
    ScopedValue a;
    SetElement(&a.v, 0, 1.0);
    // Sharing the array here would make it hold itself, a cycle that reference counts never free,
    // so the element gets a copy.
    Value_SetIndexed(&a.v, &a.v, 1);
    const Value& inner = a.v.arr->rows[0].elements[1];
    ASSERT_EQ(inner.Kind(), VALUE_ARRAY);
    EXPECT_NE(inner.arr, a.v.arr);
    // The copy shows the array before element 1 was added, hence one element and not two.
    EXPECT_EQ(inner.arr->rows[0].length, 1);
    EXPECT_EQ(TextOf(&a.v), "{ { 1,{ { 1 },  } },  }");
}

TEST_F(ValueTest, NestedOwnerFollowsItsElementWhenTheRowMoves) {
    ScopedValue a;
    Value* element = Value_GetArrayElementForWrite(&a.v, 0);
    Value_GetArrayElementForWrite(element, 0);
    ASSERT_EQ(element->arr->owner, element);
    // From here on element points at storage the row may have left, so the test fetches the
    // address again. The nested array's owner pointer has to be updated with the move, since it
    // holds the element's address.
    Value_GetArrayElementForWrite(&a.v, 100);  // the row's storage moves
    Value* moved = &a.v.arr->rows[0].elements[0];
    EXPECT_EQ(moved->arr->owner, moved);
}

TEST_F(ValueTest, CopyIntoReusesStringsAndCopiesArrays) {
    ScopedValue dest("a much longer text"), source("short"), array;
    char* block = dest.v.str;
    Value_CopyInto(&dest.v, &source.v);
    // The shorter text fits the block already there, so the address stays the same.
    EXPECT_EQ(dest.v.str, block);
    EXPECT_STREQ(dest.v.str, "short");

    SetElement(&array.v, 0, 1.0);
    Value_CopyInto(&dest.v, &array.v);
    ASSERT_EQ(dest.v.Kind(), VALUE_ARRAY);
    // Unlike Value_Copy, this does not share: the source's count stays at 1 and dest owns its own
    // array.
    EXPECT_NE(dest.v.arr, array.v.arr);
    EXPECT_EQ(dest.v.arr->owner, &dest.v);
    EXPECT_EQ(array.v.arr->refCount, 1);

    ScopedValue number(4.0);
    Value_CopyInto(&dest.v, &number.v);  // the copied array is released
    EXPECT_EQ(dest.v.real, 4.0);
}

TEST_F(ValueTest, ArrayCopyIsOneLevelDeep) {
    ScopedValue a, inner;
    SetElement(&inner.v, 0, 1.0);
    Value_SetString(Value_GetArrayElementForWrite(&a.v, 0), "s");
    Value_SetIndexed(&a.v, &inner.v, 1);
    // A plain Value has no scope guard, so the test frees it by hand below.
    Value copy;
    copy.kind = VALUE_ARRAY;
    copy.arr = Array_Copy(a.v.arr, &copy);
    const Value* e = copy.arr->rows[0].elements;
    EXPECT_NE(e[0].str, a.v.arr->rows[0].elements[0].str);
    EXPECT_STREQ(e[0].str, "s");
    EXPECT_EQ(e[1].arr, inner.v.arr);
    // Strings are duplicated but nested arrays are shared: the three holders are inner, a's
    // element 1 and the copy's element 1.
    EXPECT_EQ(inner.v.arr->refCount, 3);
    Value_Free(&copy);
    EXPECT_EQ(Array_Copy(nullptr, nullptr), nullptr);
}

TEST_F(ValueTest, SetRealArrayMakesOneRow) {
    ScopedValue result;
    // The count comes first, then that many numbers, which fill columns 0 to 2 of row 0.
    Value_SetRealArray(&result.v, 3, 1.0, 2.0, 3.0);
    EXPECT_EQ(result.v.arr->owner, &result.v);
    EXPECT_EQ(TextOf(&result.v), "{ { 1,2,3 },  }");
}

}  // namespace
