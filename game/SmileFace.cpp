// The screen-face boss: a face on a wall of 7 x 3 screens that closes its room, fights in rounds
// (the face animates, fills the panel with deadly screens around one or two weak points, jitters
// while it charges, and blasts the whole panel), loses a hit point for each weak point the
// player's soul reaches, and at 0 dies, leaves a visible jump pad and opens the room again.
#include <array>
#include <cmath>

#include "SmileFaceRules.h"
#include "Story.h"

using namespace game;
using namespace game::smileface;

namespace {

constexpr double kFullHp = 14;
constexpr double kPulseEvery = 4, kPulseStep = 10, kPulseTurn = 180;
constexpr double kFrames = 4;  // the background's animation counter runs 1 to 4
constexpr double kIntro = 30;  // creation to the banner
constexpr double kAfterTitle = 180, kNoTitle = 60;
constexpr double kFaceSpeed = 0.2;  // the normal face plays its 16 frames once
constexpr double kChargeEvery = 20;
constexpr double kSoulTime = 90;  // the blast to the next round
constexpr double kDieFirst = 30, kDieEvery = 15, kBlink = 60;
constexpr double kFaceLift = 16;  // the face is drawn this far above the boss
constexpr double kFlashBelow = 24;
constexpr double kTrapHp = 7, kSecondTrapHp = 4;
constexpr double kTrapReach = 7 * 16;  // half the panel's width
constexpr double kTrapBelow = 48;      // the panel's lower (and upper) edge from its middle
constexpr double kTrapSpeed = 8;
constexpr double kHalfWidth = 112, kHalfHeight = 48;
constexpr double kColumnsFrom = 104, kColumnStep = 16;
constexpr double kHpBelow = 24;
constexpr double kListGone = -1;  // attack_list once freed
// Its alarms: the background's pulse, the next round, a charge step, the dying face, the blinking
// before it goes, the introduction.
constexpr int kPulseAlarm = 0, kRoundAlarm = 1, kChargeAlarm = 2, kDyingAlarm = 3, kBlinkAlarm = 4, kIntroAlarm = 5;
// Its user events: the next attack's panel, the deal of the band's attacks.
constexpr int kNextAttackEvent = 0, kDealEvent = 1;

double FlashColour(CInstance* s) { return Call(s, s, FUNC_merge_colour, {c_lime, c_aqua, 0.75}).Real(); }

// A full-view flash below the boss, remembered in `flash`.
void Flash(CInstance* self) {
    CInstance* flash = Make(o_seller_destroyer, self->m_x, self->m_y + kFlashBelow);
    if (!flash) return;
    SetBlend(flash, FlashColour(self));
    SetV(self, VAR_flash, flash->m_id);
}

// The boss's attack list (a ds_list) as the deal and pick rules use it.
struct BossList {
    CInstance* s;
    double id;
    void Add(int a) const { Call(s, s, FUNC_ds_list_add, {id, a}); }
    int Find(double v) const { return static_cast<int>(Call(s, s, FUNC_ds_list_find_index, {id, v}).Real()); }
    void Delete(int at) const { Call(s, s, FUNC_ds_list_delete, {id, at}); }
    void Shuffle() const { Call(s, s, FUNC_ds_list_shuffle, {id}); }
    void Clear() const { Call(s, s, FUNC_ds_list_clear, {id}); }
    bool Empty() const { return Flag(Call(s, s, FUNC_ds_list_empty, {id})); }
    int First() const {
        const Val v = Call(s, s, FUNC_ds_list_find_value, {id, 0});
        return v.IsString() ? -1 : static_cast<int>(v.Real());
    }
};

// choose over a few integers, by the runner's random source.
int ChooseInt(CInstance* s, std::initializer_list<int> values) {
    std::array<Val, kColumns> held;
    std::array<Value*, kColumns> at{};
    int n = 0;
    for (int v : values) {
        if (n == kColumns) break;
        held[n] = Val(v);
        at[n] = held[n].Raw();
        ++n;
    }
    return static_cast<int>(detail::CallBuiltin(s, s, FUNC_choose, at.data(), n).Real());
}

// Every screen, then every weak point, shrinks out.
void CloseThePanel(CInstance* self) {
    for (int object : {o_smilescreen_screen, o_smilescreen_weakpoint})
        With(self, self, object, [](CInstance* cell, CInstance*) { SetV(cell, VAR_dead, 1); });
}

void MakeTrap(CInstance* self, double x, double y, double target, bool hanging) {
    CInstance* trap = Make(o_smilescreen_trap, x, y);
    if (!trap) return;
    SetV(trap, VAR_hsp, kTrapSpeed);
    if (hanging) SetYscale(trap, -1);
    SetV(trap, VAR_target_x, target);
}

void RoundStart(CInstance* self) {
    Script(twl_Script_play_music, self, self, {mfx_battle});
    CloseThePanel(self);
    SetImageSpeed(self, kFaceSpeed);
    const double side = ChooseInt(self, {1, -1});
    const double hp = V(self, VAR_hp);
    const double x0 = self->m_xstart, y0 = self->m_ystart;
    if (!Above(hp, kTrapHp)) {
        Sound(self, snd_smileface_trap);
        MakeTrap(self, x0 + side * kTrapReach, y0 + kTrapBelow, x0 - side * kTrapReach, false);
    }
    if (!Above(hp, kSecondTrapHp))
        MakeTrap(self, x0 - side * kTrapReach, y0 - kTrapBelow, x0 + side * kTrapReach, true);
}

void DeathStart(CInstance* self) {
    SetAlarm(self, kDyingAlarm, kDieFirst);
    SetSprite(self, spr_smscreen_die);
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
    Script(twl_Script_play_snd, self, self, {snd_smileface_end, 0.5});
    CloseThePanel(self);
    Script(twl_Script_play_music, self, self, {mfx_RRR});
}

void FreeTheList(CInstance* self) {
    const double list = V(self, VAR_attack_list);
    if (Eq(list, kListGone)) return;
    Call(self, self, FUNC_ds_list_destroy, {list});
    SetV(self, VAR_attack_list, kListGone);
}

}  // namespace

void twl_Object_o_smilescreen_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_hp, kFullHp);
    SetImageSpeed(self, 0);
    SetV(self, VAR_py, self->m_y - kFaceLift);
    SetV(self, VAR_px, self->m_x);
    SetV(self, VAR_pulse, 0);
    SetV(self, VAR_frame, 0);
    SetV(self, VAR_dir, 0);
    SetAlarm(self, kPulseAlarm, 1);
    Script(twl_Script_play_music, self, self, {-1});
    UserEventAll(self, o_RRR_closing_door, closing_door::kCloseEvent);
    Sound(self, snd_rrr_door_close);
    CameraOn(self, self->m_id);
    SetV(self, VAR_flash, noone);
    Flash(self);
    Destroy(Find(Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_jump_amplify}).Real()));
    SetAlarm(self, kIntroAlarm, kIntro);
    SetV(self, VAR_attack_list, Call(self, self, FUNC_ds_list_create));
    SetV(self, VAR_last_attack, -1);
    SetV(self, VAR_phase, 0);
}

// The introduction: the banner in the flash's colour darkened by half (the flash of the creation
// still shows; gone, its colour is the one it was given).
void twl_Object_o_smilescreen_Alarm_5(CInstance* self, CInstance*) {
    CInstance* flash = Find(V(self, VAR_flash));
    const double blend = flash ? V(flash, VAR_image_blend) : FlashColour(self);
    const double colour = Call(self, self, FUNC_merge_colour, {blend, c_black, 0.5}).Real();
    const bool shown = Flag(Script(twl_Script_boss_name, self, self, {"smileface", colour, o_bossname_face, 1}));
    SetAlarm(self, kRoundAlarm, shown ? kAfterTitle : kNoTitle);
}

// The background's pulse and animation counter.
void twl_Object_o_smilescreen_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, kPulseAlarm, kPulseEvery);
    double dir = V(self, VAR_dir) + kPulseStep;
    if (!Below(dir, kPulseTurn)) dir -= kPulseTurn;
    SetV(self, VAR_dir, dir);
    SetV(self, VAR_pulse, std::sin(dir * M_PI / 180));
    double frame = V(self, VAR_frame) + 1;
    if (Above(frame, kFrames)) frame -= kFrames;
    SetV(self, VAR_frame, frame);
}

void twl_Object_o_smilescreen_Alarm_1(CInstance* self, CInstance*) {
    if (Above(V(self, VAR_hp), 0)) RoundStart(self);
    else DeathStart(self);
}

// The normal face has played: the attack face, the round's panel, and the charge.
void twl_Object_o_smilescreen_Other_7(CInstance* self, CInstance*) {
    if (self->m_spriteIndex != spr_smscreen_face_normal) return;
    SetSprite(self, spr_smscreen_face_attack);
    UserEvent(self, self, kNextAttackEvent);
    SetFrame(self, 0);
    SetImageSpeed(self, 0);
    SetAlarm(self, kChargeAlarm, kChargeEvery);
}

// A charge step (the face jumps about the panel), or after the sixth the blast.
void twl_Object_o_smilescreen_Alarm_2(CInstance* self, CInstance*) {
    const double index = self->m_imageIndex, frames = self->GetImageNumber();
    if (Below(index, frames - 1)) {
        Script(twl_Script_play_snd, self, self, {snd_smileface_teleport, 1 - index / frames * 0.5});
        Script(twl_Script_Shake, self, self, {2});
        SetV(self, VAR_px, self->m_x - 96 + Random(self, 192));
        SetV(self, VAR_py, self->m_y - 32 + Random(self, 32));
        SetFrame(self, index + 1);
        SetAlarm(self, kChargeAlarm, kChargeEvery);
        return;
    }
    SetV(self, VAR_px, self->m_x);
    SetV(self, VAR_py, self->m_y - kFaceLift);
    SetAlarm(self, kRoundAlarm, kSoulTime);
    Flash(self);
    Make(o_smilescreen_damage, self->m_x, self->m_y);
    SetSprite(self, spr_smscreen_face_normal);
    Sound(self, snd_smileface_explosion);
    SetFrame(self, 0);
}

// The dying face, one frame every 15 steps, higher each time; then the jump pad and the blinking.
void twl_Object_o_smilescreen_Alarm_3(CInstance* self, CInstance*) {
    const double index = self->m_imageIndex;
    if (Below(index, self->GetImageNumber() - 1)) {
        SetAlarm(self, kDyingAlarm, kDieEvery);
        SetFrame(self, index + 1);
        Script(twl_Script_play_snd, self, self, {snd_smileface_end, (index + 1) * 0.2 + 0.5});
        return;
    }
    if (CInstance* pad = Make(o_jump_amplify, self->m_x, self->m_y)) SetVisible(pad, true);
    SetAlarm(self, kBlinkAlarm, kBlink);
}

void twl_Object_o_smilescreen_Alarm_4(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_smilescreen_Step_0(CInstance* self, CInstance*) {
    if (self->GetAlarm(kBlinkAlarm) > 0) SetVisible(self, !self->m_visible);
    // Two weak points can be hit in one round.
    if (Below(V(self, VAR_hp), 0)) SetV(self, VAR_hp, 0);
}

void twl_Object_o_smilescreen_Destroy_0(CInstance* self, CInstance*) {
    With(self, self, o_RRR_closing_door,
         [](CInstance* door, CInstance*) { SetV(door, VAR_act, closing_door::kOpening); });
    Sound(self, snd_rrr_door_open);
    Flash(self);
    CameraOn(self, o_player);
    FreeTheList(self);
    SetQuest(self, "smileface_defeat");
}

// A room left mid-fight removes the boss without its destroy event: its list goes with it.
void twl_Object_o_smilescreen_Other_5(CInstance* self, CInstance*) { FreeTheList(self); }

// The deal: the band's attacks, less the one just played, shuffled.
void twl_Object_o_smilescreen_Other_11(CInstance* self, CInstance*) {
    BossList list{self, V(self, VAR_attack_list)};
    Deal(list, V(self, VAR_hp), V(self, VAR_last_attack));
}

// The next attack: its panel of weak points (each the boss's) and screens.
void twl_Object_o_smilescreen_Other_10(CInstance* self, CInstance*) {
    BossList list{self, V(self, VAR_attack_list)};
    double phase = V(self, VAR_phase), last = V(self, VAR_last_attack);
    const int attack = Next(list, V(self, VAR_hp), phase, last, [self] { UserEvent(self, self, kDealEvent); });
    SetV(self, VAR_phase, phase);
    SetV(self, VAR_last_attack, last);
    Sound(self, snd_smileface_wave);
    const Layout layout = Build(attack, [self](std::initializer_list<int> v) { return ChooseInt(self, v); });
    const double x = self->m_x, y = self->m_y;
    for (const Cell& w : layout.weak)
        if (CInstance* weak = Make(o_smilescreen_weakpoint, x + kCell * w.c, y + kCell * w.r))
            SetV(weak, VAR_owner, self->m_id);
    for (const Cell& s : layout.screens) Make(o_smilescreen_screen, x + kCell * s.c, y + kCell * s.r);
}

void twl_Object_o_smilescreen_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y;
    const double green = std::trunc(V(self, VAR_pulse) * 20);
    Call(self, other, FUNC_draw_set_colour, {Call(self, other, FUNC_make_colour_rgb, {0, green, 0})});
    Call(self, other, FUNC_draw_set_alpha, {1});
    Call(self, other, FUNC_draw_rectangle, {x - kHalfWidth, y - kHalfHeight, x + kHalfWidth, y + kHalfHeight, 0});
    const double frame = V(self, VAR_frame);
    for (double col = x - kColumnsFrom; !Above(col, x + kColumnsFrom); col += kColumnStep) {
        const double offset = Call(self, other, FUNC_round, {Random(self, 8) * std::cos(col)}).Real();
        Call(self, other, FUNC_draw_sprite_ext, {spr_smscreen_bg, frame + offset, col, y, 1, 1, 0, c_black, 1});
    }
    Call(self, other, FUNC_draw_sprite_ext, {spr_smscreen_border, 1, x - kColumnsFrom, y, 1, 1, 0, c_lime, 0.1});
    Call(self, other, FUNC_draw_sprite_ext, {spr_smscreen_border, 2, x + kColumnsFrom, y, 1, 1, 0, c_lime, 0.1});
    Call(self, other, FUNC_draw_sprite_ext, {spr_smscreen_border, 0, x, y, 12, 1, 0, c_lime, 0.1});
    const double hp = V(self, VAR_hp);
    const double colours[2] = {c_lime, c_dkgray};
    for (int k = 0; k < kHpCells; ++k) {
        const int cell = HpCell(k, hp);
        Call(self, other, FUNC_draw_sprite_ext,
             {spr_smscreen_hp, cell, x - kColumnsFrom + kColumnStep * k, y + kHpBelow, 1, 1, 0, colours[cell],
              0.1 + Random(self, 0.1)});
    }
    const double px = V(self, VAR_px), py = V(self, VAR_py);
    Call(self, other, FUNC_draw_sprite, {spr_smscreen_face_bg, 0, px, py});
    Call(self, other, FUNC_draw_sprite_ext, {self->m_spriteIndex, self->m_imageIndex, px, py, 1, 1, 0, c_lime, 0.3});
}
