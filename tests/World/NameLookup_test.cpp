// Finding resources, built-ins and constants by name: each table answers as a
// search of the table in its own order would (first or last of a repeated
// name, exact or without case), after every change of the table.
#include <cstring>
#include <string>

#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

using namespace world;

namespace {

class NameLookupTest : public WorldTest {};

// Objects are walked bucket by bucket (index AND 511): of two objects with one
// name, object 512 (bucket 0) comes before object 1 (bucket 1).
TEST_F(NameLookupTest, ObjectsFollowTheTableOrderAndEveryChange) {
    for (int i = 0; i < 514; ++i) {
        std::string name = "o" + std::to_string(i);
        if (i == 1 || i == 512) name = "o_twice";
        if (i == 2 || i == 3) name = "o_pair";  // one bucket each, 2 first
        form_.addObject({.name = name});
    }
    Load();
    EXPECT_EQ(Object_Find("o_twice"), 512);
    EXPECT_EQ(Object_Find("o_pair"), 2);
    EXPECT_EQ(Object_Find("o513"), 513);
    EXPECT_EQ(Object_Find("O513"), -1);  // names differing in case are other names
    EXPECT_EQ(Object_Find("o_twice "), -1);
    EXPECT_EQ(Object_Find(""), -1);
    EXPECT_EQ(Object_Find(nullptr), -1);

    EXPECT_EQ(Object_Add(), 514);
    EXPECT_EQ(Object_Find("__newobject514"), 514);
    Object_Lookup(514)->SetName("o_twice");  // bucket 2: after 512 and 1
    EXPECT_EQ(Object_Find("o_twice"), 512);
    EXPECT_EQ(Object_Find("__newobject514"), -1);
    Object_Lookup(512)->SetName("o_renamed");
    EXPECT_EQ(Object_Find("o_renamed"), 512);
    EXPECT_EQ(Object_Find("o_twice"), 1);
    EXPECT_TRUE(Object_Delete(1));
    EXPECT_EQ(Object_Find("o_twice"), 514);
    EXPECT_EQ(Object_Add(), 515);
    Object_Lookup(515)->SetName("o_pair");  // bucket 3, added last: 2 keeps the name
    EXPECT_EQ(Object_Find("o_pair"), 2);
    Object_Free();
    EXPECT_EQ(Object_Find("o_pair"), -1);
}

TEST_F(NameLookupTest, RoomsScriptsAndTimeLinesTakeTheFirstIndex) {
    form_.addRoom({.name = "room_a"});
    form_.addRoom({.name = "room_twice"});
    form_.addRoom({.name = "room_twice"});
    form_.addScript({.name = "scr_twice", .code = 0});
    form_.addScript({.name = "scr_twice", .code = 0});
    form_.addTimeline({.name = "tl_first"});
    form_.addTimeline({.name = "tl_twice"});
    form_.addTimeline({.name = "tl_twice"});
    Load();
    EXPECT_EQ(Room_Find("room_twice"), 1);
    EXPECT_EQ(Room_Find("ROOM_A"), -1);
    EXPECT_EQ(Script_Find("scr_twice"), 0);
    EXPECT_EQ(Script_Find("Scr_twice"), -1);
    EXPECT_EQ(TimeLine_Find("tl_twice"), 1);

    int32_t added = Room_Add();
    EXPECT_EQ(Room_Find(("__newroom" + std::to_string(added)).c_str()), added);
    int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(Room_Find(("__newroom" + std::to_string(copy)).c_str()), copy);
    EXPECT_EQ(Room_Find("room_a"), 0);

    // A deleted time line moves the later ones down one index.
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_EQ(TimeLine_Find("tl_first"), -1);
    EXPECT_EQ(TimeLine_Find("tl_twice"), 0);
    int32_t timeline = TimeLine_Add();
    EXPECT_EQ(TimeLine_Find(("__newtimeline" + std::to_string(timeline)).c_str()), timeline);

    Room_Free();
    Script_Free();
    TimeLine_Free();
    EXPECT_EQ(Room_Find("room_a"), -1);
    EXPECT_EQ(Script_Find("scr_twice"), -1);
    EXPECT_EQ(TimeLine_Find("tl_twice"), -1);
}

// Every registered built-in function and variable is found at the first row
// of its name, as a search from the front finds it; a script of a built-in's
// name is found before the built-in.
TEST_F(NameLookupTest, BuiltInsAreFoundAtTheFirstRowOfTheirName) {
    Code_Function_Free();
    InitTWLFunctions();
    Variable_InitBuiltIns();
    ASSERT_GT(g_BuiltinFunctionCount, 500);
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        const char* name = g_BuiltinFunctions[i].name;
        if (!*name) continue;
        int32_t first = 0;
        while (std::strcmp(g_BuiltinFunctions[first].name, name) != 0) ++first;
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // An interpreted game's script_execute is the interpreter's own call.
        const bool own = !g_CodeIsNative && std::strcmp(name, "script_execute") == 0;
        ASSERT_EQ(id, own ? FUNCTION_SCRIPT_EXECUTE : first) << name;
    }
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const char* name = g_BuiltinVariables[i].name;
        int32_t first = 0;
        while (std::strcmp(g_BuiltinVariables[first].name, name) != 0) ++first;
        ASSERT_EQ(Variable_FindBuiltIn(name), first) << name;
    }
    int32_t id = -1;
    EXPECT_FALSE(Code_Function_Find("Instance_create", &id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Variable_FindBuiltIn("X"), -1);

    form_.addScript({.name = "instance_create", .code = 0});
    Load();
    EXPECT_TRUE(Code_Function_Find("instance_create", &id));
    EXPECT_EQ(id, FUNCTION_SCRIPT_BASE + 0);

    // A row added after the table was searched is found too.
    Code_Function_Add("a_late_builtin", nullptr, 0);
    EXPECT_TRUE(Code_Function_Find("a_late_builtin", &id));
    EXPECT_EQ(id, g_BuiltinFunctionCount - 1);
    Code_Function_Free();
    EXPECT_FALSE(Code_Function_Find("a_late_builtin", &id));
    InitTWLFunctions();
}

// Constants: the newest of a name wins; the resource lookup of source text
// compares exactly, Code_Constant_Find without case.
TEST_F(NameLookupTest, ConstantsNewestWinsWithTheirCaseRules) {
    Code_Constant_Free();
    Code_Constant_Init();
    ASSERT_NE(Code_Constant_Find("PI"), nullptr);
    Value out;
    EXPECT_TRUE(Code_Constant_LookupResource("pi", &out));
    EXPECT_FALSE(Code_Constant_LookupResource("PI", &out));
    Code_Constant_AddReal("k_value", 1);
    Code_Constant_AddReal("K_Value", 2);
    Code_Constant_AddReal("k_value", 3);
    EXPECT_EQ(Code_Constant_Find("K_VALUE")->real, 3);
    EXPECT_TRUE(Code_Constant_LookupResource("K_Value", &out));
    EXPECT_EQ(out.real, 2);
    EXPECT_TRUE(Code_Constant_LookupResource("k_value", &out));
    EXPECT_EQ(out.real, 3);
    Code_Constant_AddReal("K_VALUE", 4);
    EXPECT_EQ(Code_Constant_Find("k_value")->real, 4);
    // Many constants: each still found, the table grown without losing one.
    for (int i = 0; i < 5000; ++i) Code_Constant_AddReal(("many_" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 5000; i += 7) {
        const Value* v = Code_Constant_Find(("MANY_" + std::to_string(i)).c_str());
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->real, i);
    }
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Find("pi"), nullptr);
    EXPECT_FALSE(Code_Constant_LookupResource("k_value", &out));
    Code_Constant_Init();
}

}  // namespace
