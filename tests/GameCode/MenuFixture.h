// The game in process for the front end's screens: sound on OpenAL Soft's loopback device so that
// gains and voices can be read back, instance variables by name, the title menu reached from the
// start, and the recorded draw calls read back as quads in room coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Run/Run_Command.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Support/Support_Data_Structures.h"
#include "GameCode/GameFixture.h"

namespace gametest {

// A quad of the recorded draws: its corners in room coordinates, colour and texture.
struct Quad {
    float x0, y0, x1, y1;
    uint32_t argb;
    const GpuTexture* texture;
    double Alpha() const { return (argb >> 24) / 255.0; }
    uint32_t Rgb() const { return argb & 0xFFFFFF; }  // 0xRRGGBB
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

class MenuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    void TearDown() override {
        GameTest::TearDown();
        AudioDevice_SetMode(AudioDeviceMode::Default);
    }

    // An instance variable by name (one element of it when `index` is given).
    static game::Val Var(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        game::Val out;
        if (i) Variable_GetValue(i, Code_Variable_Find(name), index, out.Raw());
        return out;
    }
    static double VarReal(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        return Var(i, name, index).Real();
    }
    static std::string VarText(CInstance* i, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        game::Val v = Var(i, name, index);
        return v.Text() ? v.Text() : "<not a string>";
    }
    static void SetVar(CInstance* i, const char* name, const game::Val& value, int32_t index = ARRAY_INDEX_NONE) {
        game::Val copy(value);
        Variable_SetValue(i, Code_Variable_Find(name), index, copy.Raw());
    }
    static std::string GlobalText(int32_t slot) {
        Value* v = Code_GlobalSlot(slot);
        return v && v->Kind() == VALUE_STRING && v->str ? v->str : "<not a string>";
    }
    static void SetGlobal(int32_t slot, const game::Val& value) { game::SetGlobal(slot, value); }

    // Starts the game and runs it until the title menu's room has begun (its Create has run).
    // Until the boot hands over to the menu by itself, the test goes there.
    // With `save`, a "save.data" is in the save area when the menu starts.
    void StartInMenu(bool save = false, std::vector<std::string> arguments = {}) {
        Start(std::move(arguments));
        if (save) WriteSaveFile("save.data", "progress");
        if (!FramesUntil([] { return RoomIndex() == menu_room; }, 4)) {
            StandInStartUpTables();
            Command_RoomGoto(menu_room);
            Frames(1);
        }
        ASSERT_EQ(RoomIndex(), menu_room);
        menu_ = First(o_menu_control);
        ASSERT_NE(menu_, nullptr);
    }
    // What the boot's start-up tables give the front end, for a game whose boot does not run yet:
    // MUSIC silent and the progress lists and maps made.
    static void StandInStartUpTables() {
        CInstance* any = First(o_music_player);
        ASSERT_NE(any, nullptr);
        SetGlobal(GLOBAL_MUSIC, -1);
        for (int list : {GLOBAL_QUEST, GLOBAL_PROGRESS, GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS,
                         GLOBAL_MIRROR_SHARDS})
            SetGlobal(list, game::Call(any, any, FUNC_ds_list_create));
        for (int map : {GLOBAL_PORTALS_ACTIVE, GLOBAL_PORTALS_ACTIVE_DS, GLOBAL_BOSS_NAMES})
            SetGlobal(map, game::Call(any, any, FUNC_ds_map_create));
        SetGlobal(GLOBAL_CURRENT_LOCATION, -1);
    }
    // A file of the save area ("save.data", "settings") and whether it is there.
    std::string SavePath(const std::string& name) const { return SaveFolder() + name; }
    void WriteSaveFile(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(SaveFolder());
        std::ofstream(SavePath(name), std::ios::binary) << text;
    }
    bool SaveFileExists(const std::string& name) const { return std::filesystem::exists(SavePath(name)); }
    std::string ReadSaveFile(const std::string& name) const {
        std::ifstream in(SavePath(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Frames until the menu's phase is `act`; whether it came.
    bool UntilAct(double act, int limit) {
        return FramesUntil([&] { return std::fabs(VarReal(menu_, "act") - act) < 1e-9; }, limit);
    }
    // Runs the menu through its intro to the main menu (phase 2).
    void ToMainMenu() { ASSERT_TRUE(UntilAct(2, 200)); }
    // A key pressed for one step: down in the next frame, up after it.
    void Press(int vk) { Tap(vk); }

    // The quads drawn since the device's records were last cleared: triangle lists of the
    // coloured or textured-coloured layouts, two triangles per quad.
    static std::vector<Quad> Quads() {
        std::vector<Quad> out;
        for (const auto& d : Device()->draws) {
            if (d.type != PR_TRIANGLELIST || (d.stride != sizeof(VertexTexColour) && d.stride != sizeof(VertexColour)))
                continue;
            const size_t n = d.bytes.size() / d.stride;
            for (size_t k = 0; k + 6 <= n; k += 6) {
                Quad q{1e9f, 1e9f, -1e9f, -1e9f, 0, d.texture};
                for (size_t j = k; j < k + 6; ++j) {
                    VertexColour v;
                    std::memcpy(&v, d.bytes.data() + j * d.stride, sizeof v);
                    q.x0 = std::min(q.x0, v.x);
                    q.y0 = std::min(q.y0, v.y);
                    q.x1 = std::max(q.x1, v.x);
                    q.y1 = std::max(q.y1, v.y);
                    q.argb = v.colour;
                }
                out.push_back(q);
            }
        }
        return out;
    }
    static void ClearDraws() { Device()->draws.clear(); }

    CInstance* menu_ = nullptr;
};

// The overlays of play (inventory, boss banner, fast-travel map) in the game's first room, held
// there: the start-up object that would move on is removed once its tables are made, and the
// player is an instance made here.
class ScreenTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Start();
        CInstance* any = First(o_music_player);
        ASSERT_NE(any, nullptr);
        const game::Val bosses(*Code_GlobalSlot(GLOBAL_BOSS_NAMES));
        // A global still naming a map of an earlier turn names nothing now.
        if (!DS_GetMap(static_cast<int32_t>(bosses.Real())) ||
            !game::Flag(game::Call(any, any, FUNC_ds_map_exists, {bosses, "vampire"})))
            StandInTables();
        for (CInstance* loader : InstancesOf(o_loader)) Command_InstanceDestroy(loader);
        Frames(1);
    }
    // The start-up tables these screens read, as the game's loader makes them, for a game whose
    // loader does not run yet.
    static void StandInTables() {
        StandInStartUpTables();
        CInstance* any = First(o_music_player);
        game::Script(twl_Script_Q_init, any, any);
        const char* keys[] = {"surface_up", "surface_down", "castle_up", "castle_down", "graveyard", "soulyard",
                              "underworld", "heaven", "bottom", "starfield", "RRR"};
        const char* names[] = {"SURFACE", "SURFACE REFLECTION", "BLOOD CASTLE", "BLOOD CASTLE REFLECTION",
                               "GRAVEYARD", "SOULYARD", "UNDERWORLD", "HEAVEN", "THE BOTTOM", "STARFIELD",
                               "RRR DIMENSION", "CANCEL"};
        const char* areas[] = {"SURFACE", "BLOOD CASTLE", "UNDERWORLD", "GRAVEYARD", "THE BOTTOM",
                               "CLOCKTOWER STATION", "THE AUTUMN", "RRR DIMENSION", "HEAVEN", "SOULYARD",
                               "STARFIELDS"};
        for (int i = 0; i < 12; ++i) {
            if (i < 11) SetGlobalElement(GLOBAL_PORTALS, i, keys[i]);
            if (i < 11) SetGlobalElement(GLOBAL_LOCATION_TXT, i, areas[i]);
            SetGlobalElement(GLOBAL_PORTALS_NAMES, i, names[i]);
        }
        const game::Val bosses(*Code_GlobalSlot(GLOBAL_BOSS_NAMES));
        for (auto [key, title] : {std::pair{"vampire", "VAMPIRE"}, {"death", "DEATH?"}, {"helevator", "HELLEVATOR"},
                                  {"refake", "TELEMONSTER"}, {"seller", "SHOPMAN"}, {"medusa", "CONCENTRATOR"},
                                  {"smileface", "E8ALN1K"}})
            game::Call(any, any, FUNC_ds_map_set, {bosses, key, title});
        for (int flag : {GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR,
                         GLOBAL_IS_SUPERJUMP, GLOBAL_HAVE_TICKET})
            SetGlobal(flag, 0);
    }
    static void SetGlobalElement(int32_t slot, int32_t index, const game::Val& value) {
        if (Value* element = Value_GetArrayElementForWrite(Code_GlobalSlot(slot), index))
            Value_Copy(element, value.Raw());
    }
    // A player with control, as the overlays see one.
    static CInstance* MakePlayer(double x = 100, double y = 100) {
        CInstance* p = Command_InstanceCreate(o_player, static_cast<float>(x), static_cast<float>(y));
        EXPECT_NE(p, nullptr);
        SetVar(p, "control", 1);
        SetVar(p, "die", 0);
        return p;
    }
    static CInstance* Make(int32_t object, double x = 0, double y = 0) {
        CInstance* i = Command_InstanceCreate(object, static_cast<float>(x), static_cast<float>(y));
        EXPECT_NE(i, nullptr) << "object " << object;
        return i;
    }
    static bool Alive(int32_t id) { return Instance_Exists(nullptr, nullptr, id); }
    // Sets view 0's position.
    static void SetView(double x, double y) {
        game::Val vx(x), vy(y);
        Variable_SetValue(nullptr, Variable_FindBuiltIn("view_xview"), 0, vx.Raw());
        Variable_SetValue(nullptr, Variable_FindBuiltIn("view_yview"), 0, vy.Raw());
    }
    void QuestFlag(const char* flag) {
        CInstance* any = First(o_music_player);
        game::Script(twl_Script_Q_set, any, any, {flag});
    }
};

}  // namespace gametest
