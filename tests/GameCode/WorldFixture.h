// The game started and held in its first room with the room's own step logic out of the way (the
// start-up object that would move on to the menu is removed; the persistent controllers stay), the
// start-up globals the shared world scripts read set as the game's loader sets them, and helpers to
// make instances, read their variables and call built-ins and scripts.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Code/Code_VM.h"
#include "Files/Run/Run_Command.h"
#include "Files/Value/Code_Function.h"
#include "GameCode/GameFixture.h"

namespace gametest {

class WorldTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Start();
        for (CInstance* loader : InstancesOf(o_loader)) Command_InstanceDestroy(loader);
        Frames(1);  // the first step takes no live input
        game::SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
        game::SetGlobal(GLOBAL_CHECKPOINT, "");
        game::SetGlobal(GLOBAL_IS_REFLECTOR, 0);
        Run(twl_Script_Q_init);
        const game::Val names = Builtin("ds_map_create");
        game::SetGlobal(GLOBAL_BOSS_NAMES, names);
        for (auto [key, title] : {std::pair{"vampire", "VAMPIRE"}, {"death", "DEATH?"}, {"helevator", "HELLEVATOR"},
                                  {"refake", "TELEMONSTER"}, {"seller", "SHOPMAN"}, {"medusa", "CONCENTRATOR"},
                                  {"smileface", "E8ALN1K"}})
            Builtin("ds_map_add", {names, key, title});
    }

    // One of the game's scripts, called on `self`.
    static game::Val Run(NativeScript script, std::initializer_list<game::Val> args = {}, CInstance* self = nullptr) {
        return game::Script(script, self, self, args);
    }

    static CInstance* Make(int32_t object, double x = 0, double y = 0) {
        CInstance* i = Command_InstanceCreate(object, static_cast<float>(x), static_cast<float>(y));
        EXPECT_NE(i, nullptr) << "object " << object;
        return i;
    }
    static double Var(CInstance* i, int row) { return game::Real(i, row); }
    static std::string Text(CInstance* i, int row) {
        const game::Val v = game::Get(i, row);
        return v.IsString() ? v.Text() : "<not a string>";
    }
    static int Count(int32_t object) { return static_cast<int>(InstancesOf(object).size()); }
    static double Id(CInstance* i) { return i->m_id; }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }

    // The elements of a one-row array value as text ("3", "a", ...) or reals.
    static std::vector<std::string> Elements(const game::Val& array) {
        std::vector<std::string> out;
        const auto n = static_cast<int32_t>(Builtin("array_length_1d", {array}).Real());
        for (int32_t i = 0; i < n; ++i) {
            game::Val e;
            Value_GetIndexed(e.Raw(), const_cast<Value*>(array.Raw()), i);
            out.push_back(e.IsString() ? e.Text() : std::to_string(e.Real()));
        }
        return out;
    }
};

}  // namespace gametest
