// The ticket seller's stand in the bottom: the zone in front of it, the seller and its death
// eater. A player without a ticket who walks in hears the price; with ten death sparks or more
// the seller asks, and on "Yes" the eater takes the ten sparks one by one and the seller hands
// over a ticket once the last spark is in. A bought ticket not yet spent on the train is kept
// over a reload (the flag "ticket_paid", dropped when the ticket is spent). Once the player holds
// the reflexor power the seller takes fright at it and comes back as the shop-keeper boss; after
// that boss is beaten the train pass waits at the nearest link station until it is picked up.
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

constexpr double kArmed = 0, kTalking = 1, kWaiting = 2;
constexpr double kPrice = 10;        // death sparks a ticket costs
constexpr double kFrightReach = 64;  // how near the reflexor power may come
constexpr double kPaidShake = 2;
constexpr double kHandOver = 60;  // steps from "Yes" to the ticket
constexpr double kSparkWait = 5;  // steps the seller waits again while a spark still flies

constexpr double kEaterReach = 48;  // nearer than this the death eater shows itself
constexpr double kTakeEvery = 5;    // steps between two sparks taken
constexpr double kShowDelay = 3;
constexpr double kSparkFlight = 0.1;  // the part of its flight a spark covers each step

// The seller takes fright: it leaves, and the boss stands at the point furthest from the zone.
void Frighten(CInstance* self, CInstance* other) {
    UserEventAll(self, o_seller_npc, 0);
    if (CInstance* point =
            Find(Call(self, other, FUNC_instance_furthest, {self->m_x, self->m_y, o_seller_point}).Real()))
        Make(o_seller, point->m_x, point->m_y);
}

}  // namespace

void twl_Object_o_seller_text_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kArmed);
    SetV(self, VAR_answers, "no");
}

// With the reflexor power near it the seller takes fright, though not while its talk is open:
// the zone going then would take the talk's end, and with it the player's control, along.
void twl_Object_o_seller_text_Step_0(CInstance* self, CInstance* other) {
    if (Flag(GlobalReal(GLOBAL_IS_REFLEXOR))) {
        CInstance* player = Find(o_player);
        if (!player || Eq(V(self, VAR_act), kTalking) ||
            !Below(Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, player->m_x, player->m_y}).Real(),
                   kFrightReach))
            return;
        Frighten(self, other);
        SetQuest(self, "seller_fear");
        Destroy(self);
    } else if (Eq(V(self, VAR_act), kWaiting) &&
               !Flag(Call(self, other, FUNC_place_meeting, {self->m_x, self->m_y, o_player}))) {
        SetV(self, VAR_act, kArmed);
    }
}

void twl_Object_o_seller_text_Collision_0(CInstance* self, CInstance* other) {
    if (Count(o_ticket) > 0 || !Eq(V(self, VAR_act), kArmed) || !NoTicket()) return;
    Hold(other, 0);
    SetV(self, VAR_act, kTalking);
    const double sparks = GlobalReal(GLOBAL_DEATH_SPARK);
    if (Below(sparks, kPrice)) {
        Val missing("I think, about ");
        const Val count = Call(self, other, FUNC_string, {kPrice - sparks});
        Value_AppendString(missing.Raw(), count.Text(), String_Length(count.Text()));
        Value_AppendString(missing.Raw(), " death sparks", String_Length(" death sparks"));
        Talk(self, {
                       {o_seller_npc, "HELLO, STRANGER!#I AM THE TICKET SELLER."},
                       {o_player, "SO WHAT?"},
                       {o_seller_npc, "YOU HAVE NOT ENOUGH#DEATH SPARKS FOR A TICKET."},
                       {o_player, "HOW MANY DO I NEED?"},
                       {o_seller_npc, missing},
                       {o_player, "I'LL COME BACK LATER."},
                   });
    } else {
        Talk(self, {
                       {o_seller_npc, "HELLO, STRANGER!#I AM THE TICKET SELLER."},
                       {o_player, "SO WHAT?"},
                       {o_seller_npc, "Would you like to by it#for 10 death sparks?|Yes|No"},
                       {o_seller_npc, "AS YOU WISH."},
                   });
    }
    SetQuest(self, "seller_talk");
}

// The talk has ended: on "Yes" the eater takes the price and the seller's alarm hands over the
// ticket (and control); on anything else the player walks on at once.
void twl_Object_o_seller_text_Other_10(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kTalking)) return;
    SetV(self, VAR_act, kWaiting);
    const Val answers = Get(self, VAR_answers);
    if (!Same(answers, Val("Yes"))) {
        SetPlayersControl(self, 1);
    } else {
        Script(twl_Script_Shake, self, self, {kPaidShake});
        With(self, self, o_seller_npc, [](CInstance* seller, CInstance*) { SetAlarm(seller, 0, kHandOver); });
        With(self, self, o_seller_death_eater, [](CInstance* eater, CInstance*) { SetV(eater, VAR_count, kPrice); });
        if (!Quest(self, "ticket_paid")) SetQuest(self, "ticket_paid");
    }
    CameraOn(self, o_player);
}

void twl_Object_o_seller_text_Other_4(CInstance* self, CInstance* other) {
    // A ticket paid for and not yet spent is held again (the pickup itself is not saved).
    if (Quest(self, "ticket_paid") && NoTicket()) SetGlobal(GLOBAL_HAVE_TICKET, 1);
    if (Quest(self, "seller_defeat")) {
        for (int object : {o_seller_npc, o_seller_point, o_seller_battle, o_seller_wall_maker})
            DestroyEvery(self, object);
        if (Quest(self, "train_pass")) {
            SetGlobal(GLOBAL_HAVE_TICKET, 2);
        } else if (CInstance* station =
                       Find(Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_link_station}).Real())) {
            if (CInstance* pass = Make(o_ticket, station->m_x, station->m_y)) {
                SetSprite(pass, spr_pass);
                SetV(pass, VAR_type, 2);
                SetSpeed(pass, 0);
                SetV(pass, VAR_text, "YOU'VE GOT TRAIN PASS!");
            }
        }
        Destroy(self);
    } else if (Quest(self, "seller_fear")) {
        DestroyEvery(self, o_seller_npc);
        if (CInstance* point =
                Find(Call(self, other, FUNC_instance_furthest, {self->m_x, self->m_y, o_seller_point}).Real()))
            Make(o_seller, point->m_x, point->m_y);
        Destroy(self);
    }
}

// ---- The seller ------------------------------------------------------------------------------

void twl_Object_o_seller_npc_Create_0(CInstance* self, CInstance* other) {
    SetV(self, VAR_height, 24);
    SetImageSpeed(self, 0.2);
    const double seller = Call(self, other, FUNC_merge_colour, {c_aqua, c_blue, 0.6}).Real();
    SetBlend(self, Call(self, other, FUNC_merge_colour, {seller, 0, 0.2}).Real());
}

// The ticket, once no spark of the price is still on its way; control back.
void twl_Object_o_seller_npc_Alarm_0(CInstance* self, CInstance*) {
    if (Count(o_seller_spark_1) > 0) {
        SetAlarm(self, 0, kSparkWait);
        return;
    }
    Make(o_ticket, self->m_x, self->m_y);
    Sound(self, snd_PC_display);
    SetPlayersControl(self, 1);
}

// It leaves in a flash.
void twl_Object_o_seller_npc_Other_10(CInstance* self, CInstance*) {
    Make(o_seller_teleport, self->m_x, self->m_y + 8);
    Sound(self, snd_seller_teleport, 0.9, 0.2);
    Destroy(self);
}

// ---- The death eater beside the stand and the sparks it takes --------------------------------

void twl_Object_o_seller_death_eater_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_blue);
    SetImageSpeed(self, 0);
    SetV(self, VAR_state, 0);
    SetVisible(self, false);
    SetAlarm(self, 1, kTakeEvery);
    SetV(self, VAR_count, 0);
}

void twl_Object_o_seller_death_eater_Step_0(CInstance* self, CInstance* other) {
    CInstance* player = Find(o_player);
    const double near =
        player &&
                !Above(Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, player->m_x, player->m_y}).Real(),
                       kEaterReach)
            ? 1
            : 0;
    if (!Eq(V(self, VAR_state), near)) {
        SetV(self, VAR_state, near);
        Sound(self, near > 0 ? snd_player_soul_on : snd_player_soul_off);
        if (CInstance* flash = Make(o_eff_void, self->m_x, self->m_y)) {
            SetBlend(flash, self->m_imageBlend);
            SetSprite(flash, spr_vampire_flash);
        }
        SetAlarm(self, 0, kShowDelay);
        return;
    }
    const double frame = self->m_imageIndex;
    const double last = V(self, VAR_image_number) - 1;
    if (Count(o_seller_spark_1) > 0) {
        if (Below(frame, last)) SetFrame(self, frame + 0.5);
    } else if (Above(frame, 0)) {
        SetFrame(self, frame - 0.5);
    }
}

void twl_Object_o_seller_death_eater_Alarm_0(CInstance* self, CInstance*) {
    SetVisible(self, Flag(V(self, VAR_state)));
}

// One spark of the price every 5 steps, for as long as the room lasts.
void twl_Object_o_seller_death_eater_Alarm_1(CInstance* self, CInstance*) {
    CInstance* player = Find(o_player);
    if (Above(V(self, VAR_count), 0) && player) {
        SetV(self, VAR_count, V(self, VAR_count) - 1);
        SetGlobal(GLOBAL_DEATH_SPARK, GlobalReal(GLOBAL_DEATH_SPARK) - 1);
        if (CInstance* spark = Make(o_seller_spark_1, player->m_x, player->m_y)) {
            SetV(spark, VAR_owner, self->m_id);
            SetDirection(spark, Random(self, 360));
            SetSpeed(spark, 4 + Random(self, 3));
        }
        Sound(self, snd_noise_wall_restore, 0.6, 0.3);
    }
    SetAlarm(self, 1, kTakeEvery);
}

void twl_Object_o_seller_spark_1_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_owner, noone);
    SetV(self, VAR_state, 0);
    SetFriction(self, 0.2);
    SetV(self, VAR_dist, 0);
    SetV(self, VAR_progress, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_px, self->m_x);
    SetV(self, VAR_py, self->m_y);
}

// Loose until it comes to rest, then a straight flight of ten steps into its eater.
void twl_Object_o_seller_spark_1_Step_0(CInstance* self, CInstance* other) {
    CInstance* owner = Find(V(self, VAR_owner));
    if (!owner) return;
    if (Eq(V(self, VAR_state), 1)) {
        const double progress = V(self, VAR_progress);
        if (!Below(progress, 1)) {
            Destroy(self);
        } else {
            SetV(self, VAR_progress, progress + kSparkFlight);
        }
        const double along = V(self, VAR_dist) * V(self, VAR_progress), dir = V(self, VAR_dir);
        MoveTo(self, V(self, VAR_px) + Call(self, other, FUNC_lengthdir_x, {along, dir}).Real(),
               V(self, VAR_py) + Call(self, other, FUNC_lengthdir_y, {along, dir}).Real());
    } else if (Eq(self->m_speed, 0)) {
        SetV(self, VAR_dist, Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, owner->m_x, owner->m_y}));
        SetV(self, VAR_progress, 0);
        SetV(self, VAR_dir, Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, owner->m_x, owner->m_y}));
        SetV(self, VAR_px, self->m_x);
        SetV(self, VAR_py, self->m_y);
        SetV(self, VAR_state, 1);
    }
}

void twl_Object_o_seller_spark_1_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* burst = Make(o_death_spike_void, self->m_x, self->m_y)) SetBlend(burst, self->m_imageBlend);
    Sound(self, snd_noise_wall_burn, 0.8, 0.3);
}
