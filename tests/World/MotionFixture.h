// A running game for the motion, path and planning tests: built-ins
// registered, a room started, helpers to call built-ins and set variables.
#pragma once

#include <string>
#include <vector>

#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

namespace world {

class MotionWorld : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Variable_InitBuiltIns();
    }
    void TearDown() override {
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        Path_Free();
        Grid_FreeAll();
        WorldTest::TearDown();
    }
    // Loads the form and starts the game in its first room.
    void Start() {
        Load();
        StartGame();
        Calls().clear();
    }
    std::vector<std::string> Ran() const { return Calls(); }
    CInstance* First() const { return Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; }
    CInstance* Nth(int n) const {
        CInstance* i = First();
        while (i && n-- > 0) i = i->m_pNext;
        return i;
    }
    static Value Call(const char* name, CInstance* self, std::vector<double> args = {}) {
        int32_t id = -1;
        Value result;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return result;
        EXPECT_EQ(Code_Function_GetArgCount(id), static_cast<int32_t>(args.size())) << name;
        std::vector<Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_SetReal(&values[i], args[i]);
        g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(values.size()), values.data());
        return result;
    }
    static double CallReal(const char* name, CInstance* self, std::vector<double> args = {}) {
        Value v = Call(name, self, std::move(args));
        double d = -999;
        Value_GetNumber(&v, &d);
        Value_Free(&v);
        return d;
    }
    static void Set(CInstance* self, const char* name, double value) {
        Value v;
        Value_SetReal(&v, value);
        EXPECT_TRUE(Variable_SetValue(self, Variable_FindBuiltIn(name), ARRAY_INDEX_NONE, &v)) << name;
    }
    static double Get(CInstance* self, const char* name) {
        Value v;
        EXPECT_TRUE(Variable_GetValue(self, Variable_FindBuiltIn(name), ARRAY_INDEX_NONE, &v)) << name;
        double d = 0;
        Value_GetNumber(&v, &d);
        Value_Free(&v);
        return d;
    }
    // Adds sprite `index` to the form: one frame of w x h pixels collided by
    // its box (boxes start at the position). Sprites are added in index order.
    void DefineSprite(int32_t index, int32_t w, int32_t h) {
        EXPECT_EQ(form_.addSprite({.name = "s_" + std::to_string(index), .width = w, .height = h, .bboxRight = w - 1,
                                   .bboxBottom = h - 1, .frames = {-1}}),
                  index);
    }
};

}  // namespace world
