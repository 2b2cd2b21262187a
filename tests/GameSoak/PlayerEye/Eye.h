// The adapter between the running game and the player's-eye bot: what the screen shows in one
// step, as a Sight (Sight.h), read from the runner's state as the drawing reads it. The camera's
// view; every instance whose box lies in it, with its object's name, its box, the sprite and frame
// it draws and whether it is drawn (an invisible wall or plank stays: its tiles show it; any other
// invisible instance is left out, as nothing of it is on screen); and the texts the game drew in
// the step (the draw_text family, tapped on its way to the runner's text drawing).
//
// Nothing else is read: no variable of any instance, no alarm, no global. What an instance is to
// a player (a wall, a plank, something that kills, a light) is what its look tells, and the look
// is its object's family (Sight.h's Look).
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Files/Function/Function_Args.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Function.h"
#include "Sight.h"
#include "game_index.h"

namespace playereye {

// The texts drawn since the last Look().
inline std::vector<Text>& DrawnTexts() {
    static std::vector<Text> texts;
    return texts;
}

// A tap on one routine of the draw_text family (its x, y and text are its first three
// arguments): the text noted, then drawn as before.
template <int N>
struct TextTap {
    static inline TRoutine original = nullptr;
    static void Routine(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
        if (argc >= 3) {
            fnarg::TextArg text(&args[2]);
            const double x = args[0].Kind() == VALUE_REAL ? args[0].real : 0;
            const double y = args[1].Kind() == VALUE_REAL ? args[1].real : 0;
            DrawnTexts().push_back({x, y, text.Get()});
        }
        if (original) original(result, self, other, argc, args);
    }
    static void Install(const char* name) {
        int32_t id = -1;
        if (!Code_Function_Find(name, &id) || id < 0) return;
        if (g_BuiltinFunctions[id].routine == &Routine) return;
        original = g_BuiltinFunctions[id].routine;
        Code_Function_Replace(name, &Routine);
    }
};

// Taps the text drawing of the game started last (its functions are registered at each start).
inline void TapTexts() {
    TextTap<0>::Install("draw_text");
    TextTap<1>::Install("draw_text_ext");
    TextTap<2>::Install("draw_text_transformed");
    TextTap<3>::Install("draw_text_ext_transformed");
    TextTap<4>::Install("draw_text_colour");
    TextTap<5>::Install("draw_text_transformed_colour");
    TextTap<6>::Install("draw_text_ext_colour");
    DrawnTexts().clear();
}

inline Look LookOf(int32_t object) {
    CObject* o = Object_Lookup(object);
    if (!o) return Look::Other;
    auto is = [&](int32_t family) { return object == family || o->HasAncestor(family); };
    if (is(o_wall)) return Look::Wall;
    if (is(o_platform)) return Look::Plank;
    if (is(o_enemy) || is(o_killer_death) || object == o_vampire) return Look::Deadly;
    if (is(o_light)) return Look::Light;
    return Look::Other;
}

// What the screen shows after the step just run (`step` counts the program's steps).
inline Sight LookAtScreen(int step) {
    Sight s;
    s.step = step;
    const char* room = Room_GetName(g_RunState.room);
    s.screen = room ? room : "";
    s.texts.swap(DrawnTexts());
    DrawnTexts().clear();
    if (!Run_Room) return s;
    const RoomView* v = Run_Room->m_pViews[0];
    if (v && v->visible) s.view = {v->xview, v->yview, v->xview + v->wview, v->yview + v->hview};
    else s.view = {0, 0, 360, 180};
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        if (!i->IsLive()) continue;
        CollisionBox b;
        Instance_CurrentBox(i, &b);
        const Box box{static_cast<double>(b.left), static_cast<double>(b.top), static_cast<double>(b.right),
                      static_cast<double>(b.bottom)};
        const bool inView = box.Meets(s.view) || (i->m_x >= s.view.left && i->m_x <= s.view.right &&
                                                  i->m_y >= s.view.top && i->m_y <= s.view.bottom);
        if (!inView) continue;
        const Look look = LookOf(i->m_objectIndex);
        if (!i->m_visible && look != Look::Wall && look != Look::Plank) continue;
        Seen t;
        const char* name = Object_GetName(i->m_objectIndex);
        t.object = name ? name : "";
        t.look = look;
        t.x = i->m_x;
        t.y = i->m_y;
        t.box = box;
        const char* sprite = i->m_spriteIndex >= 0 ? Sprite_GetName(i->m_spriteIndex) : nullptr;
        t.sprite = sprite ? sprite : "";
        t.frame = static_cast<int>(std::floor(i->m_imageIndex));
        t.visible = i->m_visible;
        s.things.push_back(std::move(t));
    }
    return s;
}

// The keys a bot wants held through the next step, given to the game as key messages: each key
// whose state changed since `held` goes down or up through `press(code, down)`.
template <class Press>
void HoldKeys(const Keys& want, Keys* held, Press press) {
    static const std::pair<bool Keys::*, int> kCodes[] = {{&Keys::left, 37},  {&Keys::right, 39}, {&Keys::up, 38},
                                                          {&Keys::down, 40},  {&Keys::jump, 'Z'}, {&Keys::action, 'X'},
                                                          {&Keys::enter, 13}, {&Keys::escape, 27}};
    for (const auto& [key, code] : kCodes)
        if (want.*key != held->*key) press(code, want.*key);
    *held = want;
}

}  // namespace playereye
