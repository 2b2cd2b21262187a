// Tests of variables: built-in rows, user names, variable lists, globals,
// access by target and the debug print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "ValueTestUtil.h"
#include "WorldTestUtil.h"

namespace {

// Collects console output.
struct StringConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
};

std::string DebugPrinted(const Value* v) {
    StringConsole c;
    Value_DebugPrint(&c, v);
    return c.text;
}

class VariableTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        g_GameOptions = GameOptions();
        Variable_InitGlobals();
    }
    void TearDown() override {
        delete g_GlobalVariables;
        g_GlobalVariables = nullptr;
    }
};

TEST_F(VariableTest, UserNamesGetStableIds) {
    int32_t first = Code_Variable_Find("test_unique_name_a");
    EXPECT_GE(first, VARIABLE_USER_BASE);
    EXPECT_EQ(Code_Variable_Find("test_unique_name_a"), first);
    EXPECT_EQ(Code_Variable_FindOrAdd("test_unique_name_b"), first + 1);
    EXPECT_EQ(Code_Variable_FindUser("never_mentioned_name"), -1);
    EXPECT_STREQ(Code_Variable_GetName(first), "test_unique_name_a");
    EXPECT_STREQ(Code_Variable_GetName(VARIABLE_USER_BASE + 999999), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(4999), "<unknown built-in variable>");
}

// Many names: each keeps the id of its first mention, in order, and is found
// again (through a hash: the table once searched every name for each lookup).
TEST_F(VariableTest, HundredThousandNamesKeepIdsAndOrder) {
    constexpr int kNames = 100000;
    const int32_t first = Code_Variable_FindOrAdd("many_names_0");
    for (int k = 1; k < kNames; ++k)
        ASSERT_EQ(Code_Variable_FindOrAdd(("many_names_" + std::to_string(k)).c_str()), first + k) << k;
    for (int k = 0; k < kNames; k += 997) {
        const std::string name = "many_names_" + std::to_string(k);
        EXPECT_EQ(Code_Variable_FindUser(name.c_str()), first + k);
        EXPECT_EQ(Code_Variable_Find(name.c_str()), first + k);
        EXPECT_EQ(Code_Variable_GetName(first + k), name);
    }
    EXPECT_EQ(Code_Variable_FindUser("many_names_"), -1);
    EXPECT_EQ(Code_Variable_FindOrAdd("many_names_after"), first + kNames);
}

TEST_F(VariableTest, BuiltInTableOrderAndLimits) {
    Variable_InitBuiltIns();
    EXPECT_EQ(g_BuiltinVariableCount, 206);
    EXPECT_EQ(Variable_FindBuiltIn("x"), 0);
    EXPECT_EQ(Variable_FindBuiltIn("webgl_enabled"), 83);
    EXPECT_EQ(Variable_FindBuiltIn("argument_relative"), 84);
    EXPECT_EQ(Variable_FindBuiltIn("application_surface"), 199);
    EXPECT_EQ(Variable_FindBuiltIn("browser_height"), 205);
    EXPECT_EQ(Code_Variable_Find("x"), 0);  // a built-in name is no user variable
    // The colour rows come in the order color, showcolor, colour, showcolour.
    EXPECT_EQ(Variable_FindBuiltIn("background_colour"), Variable_FindBuiltIn("background_color") + 2);

    CInstance self;
    Value v;
    Value_SetReal(&v, 5);
    EXPECT_FALSE(Variable_SetValue(&self, Variable_FindBuiltIn("object_index"), ARRAY_INDEX_NONE, &v));
    // alarm takes an index; an index outside 0..11 reaches alarm 0.
    int32_t alarm = Variable_FindBuiltIn("alarm");
    EXPECT_TRUE(Variable_SetValue(&self, alarm, 15, &v));
    EXPECT_EQ(self.m_alarm[0], 5);
    // Instance flags: -1 is true, 0.4 false.
    int32_t visible = Variable_FindBuiltIn("visible");
    Value_SetReal(&v, 0.4);
    Variable_SetValue(&self, visible, ARRAY_INDEX_NONE, &v);
    EXPECT_FALSE(self.m_visible);
    Value_SetReal(&v, -1);
    Variable_SetValue(&self, visible, ARRAY_INDEX_NONE, &v);
    EXPECT_TRUE(self.m_visible);
    // timeline_running: -1 stops the timeline.
    self.m_timelineRunning = true;
    Variable_SetValue(&self, Variable_FindBuiltIn("timeline_running"), ARRAY_INDEX_NONE, &v);
    EXPECT_FALSE(self.m_timelineRunning);

    // image_single: below 0 runs the animation, else stops it on that frame.
    int32_t single = Variable_FindBuiltIn("image_single");
    Value_SetReal(&v, -3);
    self.m_imageIndex = 1;
    self.m_imageSpeed = 0;
    Variable_SetValue(&self, single, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(self.m_imageSpeed, 1);
    EXPECT_EQ(self.m_imageIndex, 1);
    Value_SetReal(&v, 2);
    Variable_SetValue(&self, single, ARRAY_INDEX_NONE, &v);
    Value out;
    Variable_GetValue(&self, single, ARRAY_INDEX_NONE, &out);
    EXPECT_EQ(out.real, 2);
    EXPECT_EQ(self.m_imageSpeed, 0);
    // depth: only a changed depth waits for the re-sort.
    int32_t depth = Variable_FindBuiltIn("depth");
    Value_SetReal(&v, self.m_depth);
    Variable_SetValue(&self, depth, ARRAY_INDEX_NONE, &v);
    EXPECT_FALSE(PendingDepthChanges.Contains(&self));
    Value_SetReal(&v, 7);
    Variable_SetValue(&self, depth, ARRAY_INDEX_NONE, &v);
    Variable_SetValue(&self, depth, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(self.m_depth, 7);
    EXPECT_TRUE(PendingDepthChanges.Contains(&self));
    PendingDepthChanges.Clear();
    // x goes through SetPosition: the bounding box is out of date.
    self.m_bboxDirty = false;
    Value_SetReal(&v, 12.5);
    Variable_SetValue(&self, 0, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(self.m_x, 12.5f);
    EXPECT_TRUE(self.m_bboxDirty);

    for (int i = g_BuiltinVariableCount; i < BUILTIN_VARIABLE_ROWS; ++i) Variable_AddBuiltIn("filler", nullptr, nullptr);
    testing::internal::CaptureStderr();
    Variable_AddBuiltIn("one_too_many", nullptr, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("INTERNAL ERROR: Adding too many variables"),
              std::string::npos);
    EXPECT_EQ(g_BuiltinVariableCount, BUILTIN_VARIABLE_ROWS);
    Variable_FreeAll();
    EXPECT_EQ(g_BuiltinVariableCount, 0);
}

TEST_F(VariableTest, ListSetWithIndexMakesAnArray) {
    CVariableList list;
    int32_t id = Code_Variable_Find("list_array_var");
    ScopedValue seven(7.0), out;
    list.Set(id, 3, &seven.v);
    ASSERT_TRUE(list.Exists(id));
    EXPECT_TRUE(list.Get(id, 3, &out.v));
    EXPECT_EQ(out.v.real, 7.0);
    EXPECT_TRUE(list.Get(id, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_ARRAY);
}

TEST_F(VariableTest, MissingVariableReadsByOption) {
    CVariableList list;
    ScopedValue out("stale");
    EXPECT_TRUE(list.Get(VARIABLE_USER_BASE + 123456, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.Kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 0.0);
    g_GameOptions.unsetVariableOption = true;
    EXPECT_FALSE(list.Get(VARIABLE_USER_BASE + 123456, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.real, 12345678.9);
}

TEST_F(VariableTest, SerialiseKeepsChainOrderAndSkipsUnknownNames) {
    // Two ids 64 apart share a bucket; the later added comes first in its chain.
    int32_t base = Code_Variable_Find("serial_base");
    while ((base - VARIABLE_USER_BASE) % 64 != 5) base = Code_Variable_Find(("serial_pad_" + std::to_string(base)).c_str());
    std::string nameA = Code_Variable_GetName(base);
    for (int i = 0; i < 64; ++i) Code_Variable_Find(("serial_fill_" + std::to_string(i)).c_str());
    int32_t other = base + 64;
    ASSERT_STREQ(Code_Variable_GetName(other), "serial_fill_63");

    CVariableList list;
    ScopedValue one(1.0), two("two");
    list.Set(base, ARRAY_INDEX_NONE, &one.v);
    list.Set(other, ARRAY_INDEX_NONE, &two.v);
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    list.Serialise(&buffer);
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.m_Size >= 4, true);
    Value count;
    buffer.Read(BUFFER_S32, &count);
    EXPECT_EQ(count.real, 2);
    char* firstName = buffer.ReadString();
    EXPECT_STREQ(firstName, "serial_fill_63");
    MemoryManager_Free(firstName);

    // Reading back into a fresh list; a name nobody mentions is skipped.
    Buffer_Standard stored(64, BUFFER_GROW, 1);
    Value n;
    Value_SetReal(&n, 2);
    stored.Write(BUFFER_S32, &n);
    stored.WriteString("no_such_variable_ever");
    Value_Serialise(&one.v, &stored);
    stored.WriteString(nameA.c_str());
    Value_Serialise(&two.v, &stored);
    stored.Seek(0, 0);
    CVariableList loaded;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loaded.Deserialise(&stored));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "WARNING: Load game failed to find variable \"no_such_variable_ever\""),
              std::string::npos);
    ASSERT_EQ(loaded.Count(), 1);
    ScopedValue out;
    loaded.Get(base, ARRAY_INDEX_NONE, &out.v);
    EXPECT_STREQ(out.v.str, "two");
}

// The order that saves, copies and dumps walk is by id modulo 64, the newest
// first among ids alike, whatever the list's size (a small list keeps fewer
// chains and takes the 64 as it grows): checked against that rule for lists of
// 1 to 40 variables whose ids crowd a few residues, with the values found again.
TEST_F(VariableTest, ListOrderIsByIdModulo64AtEverySize) {
    std::vector<int32_t> ids;
    for (int i = 0; ids.size() < 40; ++i) {
        const int32_t id = Code_Variable_Find(("order_" + std::to_string(i)).c_str());
        const int32_t r = (id - VARIABLE_USER_BASE) % 64;
        if (r == 3 || r == 11 || r == 19 || r == 40 || i % 5 == 0) ids.push_back(id);  // many share a small chain
    }
    auto savedNames = [](const CVariableList& list) {
        Buffer_Standard buffer(64, BUFFER_GROW, 1);
        list.Serialise(&buffer);
        buffer.Seek(0, 0);
        Value count;
        buffer.Read(BUFFER_S32, &count);
        std::vector<std::string> names;
        for (int k = 0; k < static_cast<int>(count.real); ++k) {
            char* name = buffer.ReadString();
            names.push_back(name ? name : "");
            MemoryManager_Free(name);
            Value v;
            EXPECT_TRUE(Value_Deserialise(&v, &buffer));
            Value_Free(&v);
        }
        return names;
    };
    // The rule: the ids in the order they were added, ordered by id modulo 64,
    // the later added first.
    auto rule = [](std::vector<int32_t> added) {
        std::vector<std::pair<int32_t, size_t>> model;  // (id, when added)
        for (size_t k = 0; k < added.size(); ++k) model.push_back({added[k], k});
        std::stable_sort(model.begin(), model.end(), [](auto& a, auto& b) {
            const uint32_t ra = static_cast<uint32_t>(a.first) % 64, rb = static_cast<uint32_t>(b.first) % 64;
            return ra != rb ? ra < rb : a.second > b.second;
        });
        std::vector<int32_t> order;
        for (auto& entry : model) order.push_back(entry.first);
        return order;
    };
    auto names = [](const std::vector<int32_t>& order) {
        std::vector<std::string> out;
        for (int32_t id : order) out.push_back(Code_Variable_GetName(id));
        return out;
    };
    for (size_t size = 1; size <= ids.size(); ++size) {
        CVariableList list;
        for (size_t k = 0; k < size; ++k) {
            ScopedValue v(static_cast<double>(k));
            list.Set(ids[k], ARRAY_INDEX_NONE, &v.v);
        }
        const std::vector<int32_t> order = rule({ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(size)});
        const std::vector<std::string> expected = names(order);
        EXPECT_EQ(savedNames(list), expected) << size << " variables";
        // A copy adds the variables in the list's order: ids alike come out reversed.
        CVariableList copy;
        copy.CopyFrom(&list);
        EXPECT_EQ(savedNames(copy), names(rule(order))) << "the copy of " << size;
        StringConsole dump;
        list.Dump(&dump);
        EXPECT_EQ(dump.text.rfind(expected.front() + "(", 0), 0u) << dump.text;
        for (size_t k = 0; k < size; ++k) {
            ASSERT_NE(list.Find(ids[k]), nullptr) << k << " of " << size;
            EXPECT_EQ(list.Find(ids[k])->real, static_cast<double>(k));
            EXPECT_EQ(copy.Find(ids[k])->real, static_cast<double>(k));
        }
        list.Clear();
        EXPECT_EQ(list.Find(ids[0]), nullptr);
        EXPECT_EQ(savedNames(list), std::vector<std::string>{});
    }
}

// A list that never held a variable (its chains are not made yet) answers
// every question as an emptied one does.
TEST_F(VariableTest, ListsWithoutVariablesAnswerAsEmpty) {
    const int32_t id = Code_Variable_Find("never_set_here");
    CVariableList fresh, emptied, copy;
    ScopedValue one(1.0);
    emptied.Set(id, ARRAY_INDEX_NONE, &one.v);
    emptied.Clear();
    for (CVariableList* list : {&fresh, &emptied}) {
        EXPECT_EQ(list->Find(id), nullptr);
        EXPECT_FALSE(list->Exists(id));
        ScopedValue out;
        EXPECT_TRUE(list->Get(id, ARRAY_INDEX_NONE, &out.v));  // unset reads as 0 by default
        EXPECT_EQ(out.v.real, 0.0);
        Buffer_Standard buffer(16, BUFFER_GROW, 1);
        list->Serialise(&buffer);
        buffer.Seek(0, 0);
        CVariableList back;
        back.Set(id, ARRAY_INDEX_NONE, &one.v);
        EXPECT_TRUE(back.Deserialise(&buffer));  // a count of 0 and nothing else
        EXPECT_EQ(back.Count(), 0);
        copy.Set(id, ARRAY_INDEX_NONE, &one.v);
        copy.CopyFrom(list);
        EXPECT_EQ(copy.Count(), 0);
        EXPECT_EQ(copy.Find(id), nullptr);
    }
    // And takes its first variable.
    fresh.Set(id, ARRAY_INDEX_NONE, &one.v);
    ASSERT_NE(fresh.Find(id), nullptr);
    EXPECT_EQ(fresh.Find(id)->real, 1.0);
    fresh.Add(id + 1);
    EXPECT_EQ(fresh.Count(), 2);
}

TEST_F(VariableTest, CorruptSavedListsAreRefused) {
    Buffer_Standard huge(16, BUFFER_GROW, 1);
    Value n;
    Value_SetReal(&n, 1000000);
    huge.Write(BUFFER_S32, &n);
    huge.Seek(0, 0);
    CVariableList list;
    EXPECT_FALSE(list.Deserialise(&huge));

    // A globalvar flag count larger than the data holds is refused, not allocated.
    Buffer_Standard globals(16, BUFFER_GROW, 1);
    Value zero;
    globals.Write(BUFFER_S32, &zero);
    Value_SetReal(&n, 2000000000);
    globals.Write(BUFFER_S32, &n);
    globals.Seek(0, 0);
    EXPECT_FALSE(Variable_DeserialiseGlobals(&globals));
}

TEST_F(VariableTest, GlobalsAndGlobalVarRoundTrip) {
    int32_t g = Code_Variable_Find("global_round_trip");
    Variable_DeclareGlobalVar(g);
    Variable_DeclareGlobalVar(VARIABLE_USER_BASE + 12345);  // past the first 10000 flags
    EXPECT_TRUE(Variable_IsGlobalVar(g));
    EXPECT_TRUE(Variable_IsGlobalVar(VARIABLE_USER_BASE + 12345));
    EXPECT_FALSE(Variable_IsGlobalVar(5));
    ScopedValue five(5.0), out;
    Variable_GlobalSet(g, ARRAY_INDEX_NONE, &five.v);
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    Variable_SerialiseGlobals(&buffer);
    Variable_InitGlobals();
    EXPECT_FALSE(Variable_IsGlobalVar(g));
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_DeserialiseGlobals(&buffer));
    EXPECT_TRUE(Variable_IsGlobalVar(g));
    Variable_GlobalGet(g, ARRAY_INDEX_NONE, &out.v);
    EXPECT_EQ(out.v.real, 5.0);
}

// Hundreds of thousands of globalvar flags declared in ascending order: every
// flag is set where it was declared and nowhere else, also after a round trip.
TEST_F(VariableTest, ManyGlobalVarFlagsDeclaredInOrderRoundTrip) {
    const int32_t kLast = 200000;
    for (int32_t i = 0; i <= kLast; i += 4) Variable_DeclareGlobalVar(VARIABLE_USER_BASE + i);
    auto expectFlags = [&] {
        for (int32_t i = 0; i <= kLast + 2000; ++i)
            ASSERT_EQ(Variable_IsGlobalVar(VARIABLE_USER_BASE + i), i % 4 == 0 && i <= kLast) << i;
    };
    expectFlags();
    Buffer_Standard buffer(64, BUFFER_GROW, 1);
    Variable_SerialiseGlobals(&buffer);
    Variable_InitGlobals();
    EXPECT_FALSE(Variable_IsGlobalVar(VARIABLE_USER_BASE + kLast));
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_DeserialiseGlobals(&buffer));
    expectFlags();
}

class TargetTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        instances_[0].m_marked = true;  // dead: skipped everywhere
        id_ = Code_Variable_Find("target_var");
    }
    TestWorld world_{true};
    CInstance* instances_ = world_.instances;
    int32_t id_ = 0;
};

TEST_F(TargetTest, WritesReachEveryLiveInstanceAndReadsTheFirst) {
    ScopedValue v(3.0), out;
    struct {
        int32_t target;
        bool result;
    } writes[] = {{-3, true}, {7, true}, {100002, true}};
    for (auto w : writes) EXPECT_EQ(Variable_SetByTarget(w.target, id_, ARRAY_INDEX_NONE, &v.v), w.result) << w.target;
    EXPECT_FALSE(instances_[0].m_pVariables->Exists(id_));
    EXPECT_TRUE(instances_[1].m_pVariables->Exists(id_));
    EXPECT_TRUE(instances_[2].m_pVariables->Exists(id_));

    Value_SetReal(&v.v, 9.0);
    Variable_SetByTarget(100003, id_, ARRAY_INDEX_NONE, &v.v);
    EXPECT_TRUE(Variable_GetByTarget(7, id_, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.real, 3.0);  // the first live instance of the object
    EXPECT_TRUE(Variable_GetByTarget(100003, id_, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.real, 9.0);
    EXPECT_FALSE(Variable_GetByTarget(100001, id_, ARRAY_INDEX_NONE, &out.v));  // marked
    EXPECT_TRUE(ArrayAccessError.variableMissing);
    EXPECT_FALSE(Variable_SetByTarget(-4, id_, ARRAY_INDEX_NONE, &v.v));  // no message
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_TRUE(Variable_SetSlotByTarget(8, 0, ARRAY_INDEX_NONE, &v.v));  // nothing written, no error
    EXPECT_FALSE(g_ErrorOccurred);
    Variable_SetByTarget(8, id_, ARRAY_INDEX_NONE, &v.v);
    EXPECT_EQ(LastRaised(), "Unable to find any instance for object index '8'");
}

// Slot access by target stays inside each instance's slot array: a slot past
// its end (or before it) reads nothing and writes nothing.
TEST_F(TargetTest, SlotsOutsideTheArrayAreNotTouched) {
    constexpr int32_t kSlots = 2;
    for (int k = 0; k < 3; ++k) {
        instances_[k].m_pSlots =
            static_cast<Value*>(MemoryManager_Alloc(sizeof(Value) * kSlots, __FILE__, __LINE__, true));
        instances_[k].m_slotCount = kSlots;
    }
    ScopedValue v(6.0), out;
    struct {
        int32_t slot;
        bool inside;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {1000000, false}, {INT32_MAX, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_TRUE(Variable_SetSlotByTarget(TestWorld::OBJECT, c.slot, ARRAY_INDEX_NONE, &v.v));
        EXPECT_EQ(Variable_GetSlotByTarget(TestWorld::OBJECT, c.slot, ARRAY_INDEX_NONE, &out.v), c.inside);
        if (c.inside) {
            EXPECT_EQ(out.v.real, 6.0);
        }
    }
    EXPECT_EQ(instances_[2].m_pSlots[1].real, 6.0);
}

TEST_F(TargetTest, PendingObjectChangesAreReached) {
    CInstance changed;
    changed.m_id = 100050;
    changed.m_objectIndex = 9;
    changed.m_pVariables = new CVariableList();
    PendingObjectChanges.AddUnique(&changed);
    ScopedValue v(4.0), out;
    EXPECT_TRUE(Variable_SetByTarget(9, id_, ARRAY_INDEX_NONE, &v.v));
    EXPECT_TRUE(Variable_GetByTarget(9, id_, ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.real, 4.0);
    PendingObjectChanges.Remove(&changed);
}

TEST_F(VariableTest, SetValueWithoutAListReportsFailure) {
    CInstance slotted;  // keeps its variables in slots: there is no list to write
    ScopedValue v(1.0), out;
    EXPECT_FALSE(Variable_SetValue(&slotted, Code_Variable_Find("nowhere"), ARRAY_INDEX_NONE, &v.v));
    EXPECT_TRUE(Variable_GetValue(&slotted, Code_Variable_Find("nowhere"), ARRAY_INDEX_NONE, &out.v));
    EXPECT_EQ(out.v.real, 0.0);
}

TEST(ValueDebugPrint, Forms) {
    ScopedValue integer(3.0), fraction(2.5), text("hi"), array;
    Value_SetRealArray(&array.v, 2, 1.0, 2.5);
    Value big;
    big.kind = VALUE_INT64;
    big.v64 = 0x123456789LL;
    Value small;
    small.kind = VALUE_INT32;
    small.v32 = -7;
    Value undefinedValue;
    undefinedValue.kind = VALUE_UNDEFINED;
    EXPECT_EQ(DebugPrinted(&integer.v), "3");
    EXPECT_EQ(DebugPrinted(&fraction.v), "2.500000");
    EXPECT_EQ(DebugPrinted(&text.v), "\"hi\"");
    EXPECT_EQ(DebugPrinted(&array.v), "{ { 1 ,2.500000},   }");
    EXPECT_EQ(DebugPrinted(&big), "4886718345");  // all 64 bits
    EXPECT_EQ(DebugPrinted(&small), "-7");
    EXPECT_EQ(DebugPrinted(&undefinedValue), "undefined");
}

}  // namespace

namespace {

// Arrays that hold each other: the debug print (what every error report with
// error dialogs dumps for the variables) ends at the nesting bound and within
// its element budget, one element per array or two.
TEST(ValueDebugPrint, ArraysHoldingEachOtherEnd) {
    for (int32_t width : {1, 2}) {
        SCOPED_TRACE(width);
        ScopedValue a, b, zero(0.0);
        Value_SetIndexed(&a.v, &zero.v, 0);
        Value_SetIndexed(&b.v, &zero.v, 0);
        for (int32_t k = 0; k < width; ++k) Value_SetIndexed(&a.v, &b.v, k);
        for (int32_t k = 0; k < width; ++k) Value_SetIndexed(&b.v, &a.v, k);
        ASSERT_EQ(a.v.arr->rows[0].elements[0].arr, b.v.arr);
        ASSERT_EQ(b.v.arr->rows[0].elements[0].arr, a.v.arr);

        const std::string text = DebugPrinted(&a.v);
        EXPECT_NE(text.find("..."), std::string::npos);
        EXPECT_LT(text.size(), 200000u);
        EXPECT_EQ(text.substr(0, 8), "{ { { { ");

        CVariableList list;
        list.Set(Code_Variable_Find("debug_cycle"), ARRAY_INDEX_NONE, &a.v);
        StringConsole dump;
        list.Dump(&dump);
        EXPECT_EQ(dump.text.substr(0, std::strlen("debug_cycle(")), "debug_cycle(");
        list.Clear();

        // Reference counts never free such a pair: the test breaks the cycle.
        for (int32_t k = 0; k < width; ++k) Value_SetIndexed(&b.v, &zero.v, k);
    }
}

}  // namespace
