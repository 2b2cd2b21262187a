// The ds tables, ds_exists, the comparison and precision, the registration.
#include <cmath>
#include <limits>

#include "DSTestUtil.h"
#include "Files/Run/Run_State.h"

namespace {

// Tests what the ds kinds have in common by calling built-ins by name and reading back the result,
// the error text or the table itself. Every test starts from empty tables and freshly registered
// functions, which the base fixture sets up, so ids can be written as literals counting from 0.
// Some tests change shared state, such as the comparison precision or the installed grid access
// forms; the fixture puts the precision back afterwards.
class DsCore : public DSTest {};

// A new structure takes the lowest free slot. With 0 and 1 destroyed and 2 still live, the next
// three lists get 0, 1 and then 3.
TEST_F(DsCore, IdsAreReusedLowestFirst) {
    EXPECT_EQ(Id("ds_list_create"), 0);
    EXPECT_EQ(Id("ds_list_create"), 1);
    EXPECT_EQ(Id("ds_list_create"), 2);
    EXPECT_EQ(Call("ds_exists", {1, ds_type_list}).real(), 1);
    Call("ds_list_destroy", {0});
    Call("ds_list_destroy", {1});
    EXPECT_EQ(Call("ds_exists", {1, ds_type_list}).real(), 0);
    EXPECT_EQ(Id("ds_list_create"), 0);
    EXPECT_EQ(Id("ds_list_create"), 1);
    EXPECT_EQ(Id("ds_list_create"), 3);
    // Kinds have their own tables.
    EXPECT_EQ(Id("ds_map_create"), 0);
    EXPECT_EQ(Call("ds_exists", {0, ds_type_map}).real(), 1);
    EXPECT_EQ(Call("ds_exists", {0, ds_type_stack}).real(), 0);
}

// The 17th stack is the first that does not fit in 16 slots, so capacity goes to 32; the second
// loop brings the count to 33, one past 32, which gives 48.
TEST_F(DsCore, TablesGrowSixteenSlotsAtATime) {
    for (int i = 0; i < 16; ++i) Id("ds_stack_create");
    EXPECT_EQ(g_DSStacks.capacity, 16);
    Id("ds_stack_create");
    EXPECT_EQ(g_DSStacks.capacity, 32);
    for (int i = 0; i < 16; ++i) Id("ds_stack_create");
    EXPECT_EQ(g_DSStacks.capacity, 48);
}

// Five maps get ids 0 to 4 and 3 is destroyed, leaving a hole inside the table to test apart from
// ids beyond its end.
TEST_F(DsCore, ExistsChecksKindAndRange) {
    Id("ds_map_create");
    Id("ds_map_create");
    Id("ds_map_create");
    Id("ds_map_create");
    Id("ds_map_create");
    Call("ds_map_destroy", {3});
    struct {
        // Fractional ids round with ties to even: 2.5 reads as 2 and 4.5 as 4, both live, where
        // rounding 4.5 up would give the unused 5. Huge and NaN ids must answer 0 like any other
        // id out of range.
        double id, kind, expected;
    } cases[] = {{0, 1, 1}, {0, 7, 0}, {0, 0, 0}, {-1, 1, 0}, {2.5, 1, 1}, {3.5, 1, 1}, {3, 1, 0}, {4.5, 1, 1},
                 {5, 1, 0}, {1e300, 1, 0}, {std::nan(""), 1, 0}};
    for (auto& c : cases) EXPECT_EQ(Call("ds_exists", {c.id, c.kind}).real(), c.expected) << c.id << " " << c.kind;
    // 3.5 rounds to 4 (ties to even), not to the destroyed 3.
    EXPECT_EQ(Call("ds_map_size", {3.5}).real(), 0);
    EXPECT_EQ(TakeError(), "");
    Call("ds_map_size", {3});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

// Sets the number alone, because a default Value is already of the real kind.
Value Real(double d) {
    Value v;
    v.real = d;
    return v;
}

// Reals order before strings, and 0.1 equals 0.1000000001 because they differ by 1e-10, under the
// default precision of 1e-08. Pairs without a defined order give 1, even a value against itself,
// so 1 does not prove that the first is greater and swapping the arguments need not flip the sign.
TEST_F(DsCore, CompareValuesTable) {
    Arg one(1.0), two(2.0), a("a"), b("b"), p1(0.1), p2(0.1000000001), i1 = Int64(7), i2 = Int64(7), u = Undefined();
    Value nullString;
    nullString.kind = VALUE_STRING;
    nullString.str = nullptr;
    Value marked = Real(3);
    // The mark is a bit inside the kind, so a marked 3 no longer compares as a real: it gives 1
    // even against itself.
    marked.kind |= DS_MARK_LIST;
    Value ptrA, ptrB;
    ptrA.kind = ptrB.kind = VALUE_PTR;
    ptrA.ptr = ptrB.ptr = 42;
    struct {
        const Value* x;
        const Value* y;
        int expected;
    } cases[] = {
        {&p1.v, &p2.v, 0},  {&one.v, &two.v, -1}, {&two.v, &one.v, 1},      {&one.v, &a.v, -1},
        {&a.v, &one.v, 1},  {&a.v, &b.v, -1},     {&b.v, &a.v, 1},          {&a.v, &a.v, 0},
        {&i1.v, &i2.v, 1},  {&u.v, &u.v, 1},      {&nullString, &a.v, 1},   {&a.v, &nullString, 1},
        {&marked, &marked, 1}, {&one.v, &marked, -1}, {&ptrA, &ptrB, 0},
    };
    for (auto& c : cases) EXPECT_EQ(DS_CompareValues(c.x, c.y), c.expected) << Show(c.x) << " vs " << Show(c.y);
}

TEST_F(DsCore, PrecisionTakesTheAbsoluteValue) {
    Value x = Real(1.0), y = Real(1.4), z = Real(1.6);
    Call("ds_set_precision", {-0.5});
    EXPECT_DOUBLE_EQ(DS_Precision, 0.5);
    // With precision 0.5, 1.0 and 1.4 are 0.4 apart and tie, while 1.0 and 1.6 are 0.6 apart and
    // do not.
    EXPECT_EQ(DS_CompareValues(&x, &y), 0);
    EXPECT_EQ(DS_CompareValues(&x, &z), -1);
    Call("ds_set_precision", {0});
    EXPECT_EQ(DS_CompareValues(&x, &x), 1);  // no two reals are equal
}

// Every id check in one table: the message, and the result left as handed over.
TEST_F(DsCore, InvalidIdsReportAndChangeNothing) {
    const char* names[] = {"ds_stack_size", "ds_stack_pop",  "ds_queue_size",  "ds_queue_head", "ds_list_size",
                           "ds_list_clear", "ds_map_size",   "ds_map_find_first", "ds_priority_size",
                           "ds_priority_find_min", "ds_grid_clear", "ds_stack_destroy", "ds_queue_destroy",
                           "ds_priority_destroy", "ds_grid_destroy"};
    for (const char* name : names) {
        // No structure exists yet, so id 5 is invalid for each kind. A 0 here shows that the
        // handed-over real was left alone, since real() gives -12345.678 for any other kind of
        // value.
        Result r = Call(name, {5, 1});
        EXPECT_EQ(r.real(), 0) << name;
        // Taking the error also clears it, so each name has to raise its own message.
        EXPECT_EQ(TakeError(), "Data structure with index does not exist.") << name;
    }
    // ds_grid_width gives 0 as well; the map adds give 0 before the check.
    EXPECT_EQ(Call("ds_grid_width", {9}).real(), 0);
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    // Destroying an already destroyed list or map (inside the table) is quiet.
    int l = Id("ds_list_create"), m = Id("ds_map_create");
    Call("ds_list_destroy", {l});
    Call("ds_list_destroy", {l});
    Call("ds_map_destroy", {m});
    Call("ds_map_destroy", {m});
    EXPECT_EQ(TakeError(), "");
    // A stack, unlike a list or map, reports the second destroy even though its id lies inside the
    // table.
    int s = Id("ds_stack_create");
    Call("ds_stack_destroy", {s});
    Call("ds_stack_destroy", {s});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

// A copy that emptied its target before reading the source would lose everything here, as both are
// the same structure.
TEST_F(DsCore, CopyOntoItselfKeepsTheStructure) {
    int l = Id("ds_list_create"), s = Id("ds_stack_create"), q = Id("ds_queue_create"), m = Id("ds_map_create"),
        p = Id("ds_priority_create"), g = Id("ds_grid_create", {2, 2});
    Call("ds_list_add", {l, 1, "x"});
    Call("ds_stack_push", {s, 1, "x"});
    Call("ds_queue_enqueue", {q, 1, "x"});
    Call("ds_map_add", {m, "k", "v"});
    Call("ds_priority_add", {p, "x", 1});
    Call("ds_grid_set", {g, 1, 1, "x"});
    const char* kinds[][2] = {{"ds_list_copy", "ds_list_write"},   {"ds_stack_copy", "ds_stack_write"},
                              {"ds_queue_copy", "ds_queue_write"}, {"ds_map_copy", "ds_map_write"},
                              {"ds_priority_copy", "ds_priority_write"}, {"ds_grid_copy", "ds_grid_write"}};
    // Must stay in the order of the rows in kinds, since one index picks both the functions and
    // the id.
    int ids[] = {l, s, q, m, p, g};
    for (int i = 0; i < 6; ++i) {
        std::string before = Call(kinds[i][1], {ids[i]}).str();
        Call(kinds[i][0], {ids[i], ids[i]});
        EXPECT_EQ(Call(kinds[i][1], {ids[i]}).str(), before) << kinds[i][0];
    }
}

TEST_F(DsCore, RegistersTheBuiltinsInOrder) {
    // Stops the test on a wrong count, because the checks below index the table up to 127.
    ASSERT_EQ(g_BuiltinFunctionCount, 128);
    EXPECT_STREQ(g_BuiltinFunctions[0].name, "ds_set_precision");
    EXPECT_STREQ(g_BuiltinFunctions[8].name, "ds_stack_push");
    EXPECT_EQ(g_BuiltinFunctions[8].argumentCount, -1);
    EXPECT_STREQ(g_BuiltinFunctions[46].name, "ds_map_create");
    EXPECT_EQ(g_BuiltinFunctions[46].argumentCount, 0);
    EXPECT_STREQ(g_BuiltinFunctions[72].name, "ds_priority_create");
    EXPECT_STREQ(g_BuiltinFunctions[88].name, "ds_grid_create");
    EXPECT_STREQ(g_BuiltinFunctions[127].name, "ds_grid_sort");
    EXPECT_EQ(g_BuiltinFunctions[127].argumentCount, 3);
}

TEST_F(DsCore, GridAccessSwitchesBetweenCheckedAndQuietForms) {
    int g = Id("ds_grid_create", {2, 2});
    // Call looks the routine up by name each time, so the quiet forms take effect from the next
    // call.
    DS_InitGridAccessFunctions(false);
    testing::internal::CaptureStdout();
    // One write misses the cells of a live grid, the other names a grid that does not exist; the
    // quiet form drops both without printing or raising anything.
    Call("ds_grid_set", {g, 5, 5, 1});
    Call("ds_grid_set", {9, 0, 0, 1});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(TakeError(), "");
    Call("ds_grid_set", {g, 1, 1, 7});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).real(), 7);
    EXPECT_EQ(Call("ds_grid_get", {g, 9, 9}).real(), 0);
    DS_InitGridAccessFunctions(true);
    Call("ds_grid_get", {9, 0, 0});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    // The release-mode switch installs the same forms and keeps its flag.
    Main_SetReleaseMode(false);
    EXPECT_FALSE(Main_GetReleaseMode());
    Call("ds_grid_get", {9, 0, 0});
    EXPECT_EQ(TakeError(), "");
    Main_SetReleaseMode(true);
    EXPECT_TRUE(Main_GetReleaseMode());
    Call("ds_grid_get", {9, 0, 0});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

}  // namespace
