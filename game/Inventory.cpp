// o_inventory: the overlay the player opens during play. It shows the area's name, the objective
// chosen from the quest flags and the abilities and tickets held, fades in and out, and closes on
// "inventory" again or when the player dies or loses control.
#include <cmath>

#include "MenuCommon.h"
#include "Story.h"

using namespace game;
using namespace menu;

namespace {

// The screen's states (`act`): open, then closing (it fades out and goes).
constexpr double kInventoryOpen = 0, kInventoryClosing = 1;
double Location() { return GlobalReal(GLOBAL_CURRENT_LOCATION); }
constexpr double kSurfaceArea = 0;  // the surface's area number (o_surface_player)

// The objective: every row whose flag is set replaces the text, so the last one set decides.
const char* Objective(CInstance* self) {
    const char* objective = "Find a way to become vampire.";
    const bool ticket = !Eq(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    struct Row {
        const char* flag;
        const char* text;
    };
    const Row rows[] = {
        {"vampire_defeat", Eq(Location(), 0) ? "Dive beneath the Surface." : "Find Reflection somethere."},
        {"immortal_got", "Activate Core at the other side of Underworld."},
        {"cross_terminal", "Return to Death and take Reflection."},
        {"refake_talk", "Confused... Trying to look around for... what?"},
        {"ghost_graveyard", "Reach the Bottom."},
        {"coffin_light", "Find Reflection somethere."},
        {"seller_talk", ticket ? "Ride the train." : "Buy ticket for the train."},
        {"ride_train", "Find Reflection somethere."},
        {"otumn_portal", "Find Fake Reflection and..."},
        {"refake_defeat", Eq(Location(), 6) ? "Open the gateman to the RRR dimension." : "Return to the Autumn."},
        {"rrr_portal", Eq(Location(), 7) ? "Follow green guy. Maybe he knows..." : "Enter the RRR dimension."},
        {"vix_terminal", "Find a control room at the Undreworld."},
        {"vix_jelly", "Help Vix deactivate Medusa shield."},
        {"medusa_activate", "Defeat the Medusa."},
        {"medusa_defeat", "Resotre power at the RRR-base."},
        {"RRR_powerup", "Reach the Heaven."},
    };
    for (const Row& r : rows)
        if (Quest(self, r.flag)) objective = r.text;
    return objective;
}

void AddItem(CInstance* self, int sprite, const char* title, const char* text, double colour) {
    const auto n = static_cast<int32_t>(V(self, VAR_count));
    Set(self, VAR_menus, sprite, n);
    Set(self, VAR_title, title, n);
    Set(self, VAR_text, text, n);
    Set(self, VAR_colour, colour, n);
    SetV(self, VAR_count, n + 1);
}

}  // namespace

void twl_Object_o_inventory_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_image_alpha, 0);
    SetV(self, VAR_act, kInventoryOpen);
    SetV(self, VAR_index, 0);
    SetV(self, VAR_count, 0);
    SetV(self, VAR_select, 0);
    SetV(self, VAR_objective, Objective(self));

    // The icons, left to right, in this order.
    auto held = [](int slot) { return Flag(GlobalReal(slot)); };
    if (held(GLOBAL_IS_VAMPIRE))
        AddItem(self, spr_vampire_ability, "VAMPIRE", "No reflection. Second Jump. Lights are death.", c_silver);
    if (held(GLOBAL_IS_IMMORTAL))
        AddItem(self, spr_immortal_ability, "PARTIAL IMMORTAL", "Enables Soul Mode after death.",
                Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real());
    if (held(GLOBAL_IS_REFLECTOR))
        AddItem(self, spr_reflector_grab, "BLUE REFLECTION", "Swaps around mirror object.",
                MergeColour(c_aqua, c_blue, 0.6));
    if (held(GLOBAL_IS_REFLEXOR)) AddItem(self, spr_reflexor_grab, "RED REFLECTION", "Allows cell-walking.", c_red);
    if (held(GLOBAL_IS_SUPERJUMP))
        AddItem(self, psr_superjump_grab, "ELECTROJUMP", "Uses electric leaks for super hight jump.", c_aqua);
    const double ticket = GlobalReal(GLOBAL_HAVE_TICKET);
    if (Eq(ticket, 1)) AddItem(self, spr_ticket, "TRAIN TICKET", "Allows to ride the train once.", c_aqua);
    if (Eq(ticket, 2)) AddItem(self, spr_pass, "TRAIN PASS", "Allows to ride the train forever.", c_aqua);
}

void twl_Object_o_inventory_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_index, V(self, VAR_index) + 0.2);
    const double alpha = V(self, VAR_image_alpha);
    if (!Eq(V(self, VAR_act), kInventoryOpen)) {
        if (Above(alpha, 0)) SetV(self, VAR_image_alpha, alpha - 0.2);
        else Destroy(self);
        return;
    }
    if (Below(alpha, 1)) {
        SetV(self, VAR_image_alpha, alpha + 0.2);
    } else {
        // Fully shown: the selection moves within the row, "inventory" closes.
        const double count = V(self, VAR_count);
        if (Above(count, 1)) {
            if (Pressed(self, "right") && Below(V(self, VAR_select), count - 1))
                SetV(self, VAR_select, V(self, VAR_select) + 1);
            if (Pressed(self, "left") && Above(V(self, VAR_select), 0)) SetV(self, VAR_select, V(self, VAR_select) - 1);
        }
        if (Pressed(self, "inventory")) SetV(self, VAR_act, kInventoryClosing);
    }
    if (Exists(o_kill)) SetV(self, VAR_act, kInventoryClosing);
    // Closes when the player loses control, is dying or is gone.
    CInstance* player = Find(o_player);
    if (!player || !Flag(Real(player, VAR_control)) || std::trunc(Real(player, VAR_die)) >= 1)
        SetV(self, VAR_act, kInventoryClosing);
}

void twl_Object_o_inventory_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    const double cx = v.x + v.w * 0.5;
    const double alpha = V(self, VAR_image_alpha);
    const double k = 1 - alpha;  // 1 hidden, 0 fully shown: the lines slide in as it fades in

    DrawColour(self, c_black);
    Alpha(self, 0.8 * alpha);
    Rect(self, v.x - 5, v.y - 5, v.x + v.w + 5, v.y + v.h + 5);
    Alpha(self, alpha);
    DrawColour(self, c_gray);
    Align(self, fa_center, fa_middle);
    Font(self, f_main);
    Text(self, cx, v.y + 8 - 32 * k, "LOCATION");
    Text(self, cx, v.y + 48 - 64 * k, "WHAT I HAVE TO DO");
    DrawColour(self, c_white);
    Text(self, cx, v.y + 58 - 72 * k, Get(self, VAR_objective));
    Font(self, f_header);
    // Before the first area marker is met CURRENT_LOCATION is -1. A journey starts on the surface,
    // left of the surface's marker, so the line names the surface then rather than nothing.
    const double shown = Below(Location(), 0) ? kSurfaceArea : Location();
    const Val area = GlobalAt(GLOBAL_LOCATION_TXT, static_cast<int32_t>(std::floor(shown)));
    Text(self, cx, v.y + 24 - 56 * k, area.IsString() ? area : Val(""));

    const auto count = static_cast<int32_t>(V(self, VAR_count));
    if (count > 0) {
        const double gap = 4 + 64 * k;
        const double width = gap * (count - 1) + 26 * count;
        const double left = v.x + 12 + v.w * 0.5 - width * 0.5;
        const double select = V(self, VAR_select);
        const double frame = std::trunc(V(self, VAR_index));
        for (int32_t i = 0; i < count; ++i) {
            SetV(self, VAR_i, i);
            const double x = left + (gap + 26) * i, y = v.y + v.h - 32;
            const double colour = Get(self, VAR_colour, i).Real();
            const bool chosen = Eq(select, i);
            SpriteExt(self, sor_inventory_border, 0, x, y, 1, 1, 0, chosen ? c_white : c_dkgray, alpha);
            SpriteExt(self, static_cast<int>(Get(self, VAR_menus, i).Real()), frame, x, y, 1, 1, 0,
                      chosen ? colour : MergeColour(colour, c_black, 0.75), alpha);
            if (chosen) Text(self, x, v.y + 124 - 64 * k, Get(self, VAR_title, static_cast<int32_t>(select)));
        }
        SetV(self, VAR_i, count);
        Font(self, f_main);
        Text(self, cx, v.y + v.h - 12 + 32 * k, Get(self, VAR_text, static_cast<int32_t>(select)));
    }
    Align(self, fa_left, fa_top);
}
