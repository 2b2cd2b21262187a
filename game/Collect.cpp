// The collectibles: mirror shards and mirror dust (kept collected by a key made from their placed
// position), death sparks (collectable from their 16th step for 150 steps), the train ticket and
// the spent ticket that flies off when it is used.
#include <cmath>
#include <string>

#include "GameApi.h"

using namespace game;

namespace {

// Shards and dust build a key in Create, look it up in a global list at room start and destroy
// themselves if it is there, and add it to that list on collision. Death sparks skip the list and
// add to a global counter instead, with alarm 0 driving their life through `act`. Shards and dust
// bob by moving the instance, while sparks and tickets bob only in the drawn sprite. Both ways
// read the phase `dir`, which each Create event must set before the first step.
std::string AsText(CInstance* s, const Val& v) {
    const Val t = Call(s, s, FUNC_string, {v});
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return t.Text() ? t.Text() : "";
}
// The vertical bob of `amplitude` pixels at the phase `dir`.
double BobOffset(CInstance* s, double amplitude) { return Round(SinRadians(DegToRad(V(s, VAR_dir))) * amplitude); }
void DrawBobbing(CInstance* s, double amplitude) {
    // Only the drawn y is shifted, so the instance keeps its real position and a ticket's own
    // motion is not disturbed.
    Call(s, s, FUNC_draw_sprite_ext,
         {s->m_spriteIndex, std::trunc(s->m_imageIndex), s->m_x, s->m_y + BobOffset(s, amplitude), 1, 1, 0,
          static_cast<double>(s->m_imageBlend), s->m_imageAlpha});
}
// The pickup flash left where an item was.
void PickupFlash(CInstance* s, int sprite, double blend) {
    if (CInstance* flash = Make(o_helelvator_shoot_effect, s->m_x, s->m_y)) {
        // A negative sprite keeps the one the flash object already has.
        if (sprite >= 0) SetSprite(flash, sprite);
        SetBlend(flash, blend);
        SetImageSpeed(flash, 1);
    }
}
// A death spark's states (`act`): arriving (its first 15 steps), then takeable.
constexpr double kSparkArriving = -1, kSparkTakeable = 0;
void SetKey(CInstance* s) {
    Set(s, VAR_act, 0);
    // Must run in Create, before Bobbing changes y, or the key would differ between visits. An
    // item at (432, 3112) gets "432_3112".
    Set(s, VAR_name, (AsText(s, s->m_x) + "_" + AsText(s, s->m_y)).c_str());
}
void Bobbing(CInstance* s) {
    Twist(s, 4);
    // The offset is taken from the starting y, not the current one, so it cannot build up. At
    // `dir` 90 the item sits 3 pixels below its start, at 270 it sits 3 above.
    MoveTo(s, s->m_x, s->m_ystart + BobOffset(s, 3));
}
void GoneIfCollected(CInstance* s, int list) {
    // ds_list_find_index gives -1 for an absent key, so any other answer means the item was taken
    // before.
    if (Call(s, s, FUNC_ds_list_find_index, {Global(list), Get(s, VAR_name)}).Real() != -1) Destroy(s);
}
void Collect(CInstance* s, int list) { Call(s, s, FUNC_ds_list_add, {Global(list), Get(s, VAR_name)}); }
void Label(CInstance* s, const std::string& text) {
    Script(twl_Script_add_text, s, s, {s->m_x, s->m_y - 8, text.c_str()});
}
}  // namespace

void twl_Object_o_mirror_shard_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_silver);
    Set(self, VAR_dir, 0);
    if (self->m_y > GlobalReal(GLOBAL_MIRROR_EDGE)) {  // a shard of the mirror world
        SetYscale(self, -1);
        // Half a turn of phase makes the bob opposite to that of an unflipped shard: +3 there is
        // -3 here.
        Set(self, VAR_dir, 180);
    }
    SetKey(self);
}
void twl_Object_o_mirror_shard_Step_0(CInstance* self, CInstance*) { Bobbing(self); }
void twl_Object_o_mirror_shard_Other_4(CInstance* self, CInstance*) { GoneIfCollected(self, GLOBAL_MIRROR_SHARD_DS); }
void twl_Object_o_mirror_shard_Collision_0(CInstance* self, CInstance*) {
    // Added before the size is read, so the label counts this shard too: with 4 in the list it
    // shows 5.
    Collect(self, GLOBAL_MIRROR_SHARD_DS);
    const double count = Call(self, self, FUNC_ds_list_size, {Global(GLOBAL_MIRROR_SHARD_DS)}).Real();
    Label(self,
          "MIRROR'S SHARD ( " + AsText(self, count) + "/" + AsText(self, Global(GLOBAL_MIRROR_SHARD_TOTAL)) + " )");
    Sound(self, snd_shard_got);
    PickupFlash(self, -1, c_dkgray);
    Destroy(self);
}

void twl_Object_o_mirror_dust_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_silver);
    SetImageSpeed(self, 0.5);
    Set(self, VAR_dir, 0);
    SetKey(self);
}
void twl_Object_o_mirror_dust_Step_0(CInstance* self, CInstance*) { Bobbing(self); }
void twl_Object_o_mirror_dust_Other_4(CInstance* self, CInstance*) { GoneIfCollected(self, GLOBAL_MIRROR_DUST_DS); }
void twl_Object_o_mirror_dust_Collision_0(CInstance* self, CInstance*) {
    Collect(self, GLOBAL_MIRROR_DUST_DS);
    Label(self, "MIRROR DUST +1");
    Sound(self, snd_dust_got);
    PickupFlash(self, spr_death_spike_void, c_dkgray);
    Destroy(self);
}

void twl_Object_o_death_spark_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0.5);
    Set(self, VAR_dir, 0);
    Set(self, VAR_act, kSparkArriving);
    // Alarm 0 times both phases: 15 steps of arriving, then the 150 that Alarm_0 sets, after which
    // it destroys the spark.
    SetAlarm(self, 0, 15);
}
void twl_Object_o_death_spark_Alarm_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kSparkArriving)) {
        Set(self, VAR_act, kSparkTakeable);
        SetAlarm(self, 0, 150);
    } else {
        Destroy(self);
    }
}
void twl_Object_o_death_spark_Step_0(CInstance* self, CInstance*) {
    // The `act` test matters because the arriving alarm, at most 15, is also below 60 and would
    // start the blinking early.
    if (Eq(V(self, VAR_act), kSparkTakeable) && self->GetAlarm(0) < 60)
        SetVisible(self, !self->m_visible);  // the last 60 steps
    Twist(self, 4);
}
void twl_Object_o_death_spark_Draw_0(CInstance* self, CInstance*) { DrawBobbing(self, 3); }
void twl_Object_o_death_spark_Collision_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kSparkTakeable)) return;  // not in its first 15 steps
    Label(self, "DEATH SPARK +1");
    Sound(self, snd_dust_got);
    PickupFlash(self, spr_death_spike_void, c_maroon);
    SetGlobal(GLOBAL_DEATH_SPARK, GlobalReal(GLOBAL_DEATH_SPARK) + 1);
    Destroy(self);
}

void twl_Object_o_ticket_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_aqua);
    Set(self, VAR_dir, 0);
    // Friction takes 0.2 off the speed each step, so the ticket slides to a halt in about 21 steps
    // (4.2 / 0.2).
    SetHspeed(self, 4.2);
    SetFriction(self, 0.2);
    Set(self, VAR_text, "YOU'VE GOT TRAIN TICKET!");
    Set(self, VAR_type, 1);
}
void twl_Object_o_ticket_Step_0(CInstance* self, CInstance*) { Twist(self, 5); }
void twl_Object_o_ticket_Draw_0(CInstance* self, CInstance*) { DrawBobbing(self, 2); }
void twl_Object_o_ticket_Destroy_0(CInstance* self, CInstance*) {
    CInstance* flash = Make(o_eff_void, self->m_x, self->m_y);
    // Stored before the early return, so `void` holds `noone` when no flash was made.
    Set(self, VAR_void, flash ? flash->m_id : noone);
    if (!flash) return;
    SetBlend(flash, self->m_imageBlend);
    SetSprite(flash, spr_vampire_flash);
}

void twl_Object_o_ticket_use_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_aqua);
    Set(self, VAR_dir, 0);
    // Negative vspeed is upward. The rise ends after about 21 steps, and the ticket then hangs
    // until the alarm at 60.
    SetVspeed(self, -4.2);
    SetFriction(self, 0.2);
    SetAlarm(self, 0, 60);
    // A single ticket is spent: the seller no longer owes it after a reload.
    const Val quest = Global(GLOBAL_QUEST);
    // Searches afresh after each delete, because deleting shifts later entries down: with matches
    // at 2 and 5, removing 2 moves the other to 4. The loop ends when the search gives -1.
    for (double at = Call(self, self, FUNC_ds_list_find_index, {quest, "ticket_paid"}).Real(); !Below(at, 0);
         at = Call(self, self, FUNC_ds_list_find_index, {quest, "ticket_paid"}).Real())
        Call(self, self, FUNC_ds_list_delete, {quest, at});
}
void twl_Object_o_ticket_use_Step_0(CInstance* self, CInstance*) {
    Twist(self, 5);
    // Toggling every step makes the ticket flicker through the end of its 60-step life.
    if (self->GetAlarm(0) < 20) SetVisible(self, !self->m_visible);
}
void twl_Object_o_ticket_use_Draw_0(CInstance* self, CInstance*) { DrawBobbing(self, 2); }
void twl_Object_o_ticket_use_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
