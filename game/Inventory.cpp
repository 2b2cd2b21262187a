// o_inventory: the overlay the player opens during play. It shows the area's name, the objective
// chosen from the quest flags and the abilities and tickets held, fades in and out, and closes on
// "inventory" again or when the player dies or loses control.
#include "MenuCommon.h"

using namespace menu;

namespace {

double R(CInstance* self, int row) { return game::Real(self, row); }
void S(CInstance* self, int row, const Val& v) { game::Set(self, row, v); }

bool Flag(CInstance* self, const char* flag) { return True(game::Script(twl_Script_Q_check, self, self, {flag})); }
double Location() { return game::GlobalReal(GLOBAL_CURRENT_LOCATION); }

// The objective: every row whose flag is set replaces the text, so the last one set decides.
const char* Objective(CInstance* self) {
    const char* objective = "Find a way to become vampire.";
    const bool ticket = !Eq(game::GlobalReal(GLOBAL_HAVE_TICKET), 0);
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
        if (Flag(self, r.flag)) objective = r.text;
    return objective;
}

void AddItem(CInstance* self, int sprite, const char* title, const char* text, double colour) {
    const auto n = static_cast<int32_t>(R(self, VAR_count));
    game::Set(self, VAR_menus, sprite, n);
    game::Set(self, VAR_title, title, n);
    game::Set(self, VAR_text, text, n);
    game::Set(self, VAR_colour, colour, n);
    S(self, VAR_count, n + 1);
}

}  // namespace

void twl_Object_o_inventory_Create_0(CInstance* self, CInstance*) {
    S(self, VAR_image_alpha, 0);
    S(self, VAR_act, 0);
    S(self, VAR_index, 0);
    S(self, VAR_count, 0);
    S(self, VAR_select, 0);
    S(self, VAR_objective, Objective(self));

    // The icons, left to right, in this order.
    auto held = [](int slot) { return True(game::GlobalReal(slot)); };
    if (held(GLOBAL_IS_VAMPIRE))
        AddItem(self, spr_vampire_ability, "VAMPIRE", "No reflection. Second Jump. Lights are death.", kSilver);
    if (held(GLOBAL_IS_IMMORTAL))
        AddItem(self, spr_immortal_ability, "PARTIAL IMMORTAL", "Enables Soul Mode after death.",
                game::Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real());
    if (held(GLOBAL_IS_REFLECTOR))
        AddItem(self, spr_reflector_grab, "BLUE REFLECTION", "Swaps around mirror object.",
                MergeColour(self, 0xFFFF00, 0xFF0000, 0.6));
    if (held(GLOBAL_IS_REFLEXOR)) AddItem(self, spr_reflexor_grab, "RED REFLECTION", "Allows cell-walking.", kRed);
    if (held(GLOBAL_IS_SUPERJUMP))
        AddItem(self, psr_superjump_grab, "ELECTROJUMP", "Uses electric leaks for super hight jump.", 0xFFFF00);
    const double ticket = game::GlobalReal(GLOBAL_HAVE_TICKET);
    if (Eq(ticket, 1)) AddItem(self, spr_ticket, "TRAIN TICKET", "Allows to ride the train once.", 0xFFFF00);
    if (Eq(ticket, 2)) AddItem(self, spr_pass, "TRAIN PASS", "Allows to ride the train forever.", 0xFFFF00);
}

void twl_Object_o_inventory_Step_0(CInstance* self, CInstance*) {
    S(self, VAR_index, R(self, VAR_index) + 0.2);
    const double alpha = R(self, VAR_image_alpha);
    if (!Eq(R(self, VAR_act), 0)) {
        if (Above(alpha, 0))
            S(self, VAR_image_alpha, alpha - 0.2);
        else
            game::Call(self, self, FUNC_instance_destroy);
        return;
    }
    if (Below(alpha, 1)) {
        S(self, VAR_image_alpha, alpha + 0.2);
    } else {
        // Fully shown: the selection moves within the row, "inventory" closes.
        const double count = R(self, VAR_count);
        if (Above(count, 1)) {
            if (Pressed(self, "right") && Below(R(self, VAR_select), count - 1)) S(self, VAR_select, R(self, VAR_select) + 1);
            if (Pressed(self, "left") && Above(R(self, VAR_select), 0)) S(self, VAR_select, R(self, VAR_select) - 1);
        }
        if (Pressed(self, "inventory")) S(self, VAR_act, 1);
    }
    if (game::Call(self, self, FUNC_instance_exists, {o_kill}).Real() > 0.5) S(self, VAR_act, 1);
    // Closes when the player loses control, is dying or is gone.
    CInstance* player = First(self, self, o_player);
    if (!player || !True(game::Real(player, VAR_control)) || std::trunc(game::Real(player, VAR_die)) >= 1)
        S(self, VAR_act, 1);
}

void twl_Object_o_inventory_Draw_0(CInstance* self, CInstance*) {
    const View v = View0(self);
    const double cx = v.x + v.w * 0.5;
    const double alpha = R(self, VAR_image_alpha);
    const double k = 1 - alpha;  // 1 hidden, 0 fully shown: the lines slide in as it fades in

    Colour(self, kBlack);
    Alpha(self, 0.8 * alpha);
    Rect(self, v.x - 5, v.y - 5, v.x + v.w + 5, v.y + v.h + 5);
    Alpha(self, alpha);
    Colour(self, kGrey);
    Align(self, 1, 1);
    Font(self, f_main);
    Text(self, cx, v.y + 8 - 32 * k, "LOCATION");
    Text(self, cx, v.y + 48 - 64 * k, "WHAT I HAVE TO DO");
    Colour(self, kWhite);
    Text(self, cx, v.y + 58 - 72 * k, game::Get(self, VAR_objective));
    Font(self, f_header);
    // Before the first area is entered CURRENT_LOCATION is -1: the area line is empty then.
    const Val area = GlobalElement(GLOBAL_LOCATION_TXT, static_cast<int32_t>(std::floor(Location())));
    Text(self, cx, v.y + 24 - 56 * k, area.IsString() ? area : Val(""));

    const auto count = static_cast<int32_t>(R(self, VAR_count));
    if (count > 0) {
        const double gap = 4 + 64 * k;
        const double width = gap * (count - 1) + 26 * count;
        const double left = v.x + 12 + v.w * 0.5 - width * 0.5;
        const double select = R(self, VAR_select);
        const double frame = std::trunc(R(self, VAR_index));
        for (int32_t i = 0; i < count; ++i) {
            S(self, VAR_i, i);
            const double x = left + (gap + 26) * i, y = v.y + v.h - 32;
            const double colour = game::Get(self, VAR_colour, i).Real();
            const bool chosen = Eq(select, i);
            SpriteExt(self, sor_inventory_border, 0, x, y, 1, 1, 0, chosen ? kWhite : kDarkGrey, alpha);
            SpriteExt(self, static_cast<int>(game::Get(self, VAR_menus, i).Real()), frame, x, y, 1, 1, 0,
                      chosen ? colour : MergeColour(self, colour, kBlack, 0.75), alpha);
            if (chosen) Text(self, x, v.y + 124 - 64 * k, game::Get(self, VAR_title, static_cast<int32_t>(select)));
        }
        S(self, VAR_i, count);
        Font(self, f_main);
        Text(self, cx, v.y + v.h - 12 + 32 * k, game::Get(self, VAR_text, static_cast<int32_t>(select)));
    }
    Align(self, 0, 0);
}
