// The story's meetings in room_game as its manifest builds it: the ticket seller's two talks and
// the purchase on "Yes" (the death eater takes the ten sparks, the seller hands over the ticket),
// "No" and the zone armed again once left, the seller's fright and every reload after-state, a
// paid ticket kept over a reload; the reflection meeting from its x on and its two talks; the
// jelly machine's start-up alarm by alarm and its reload; the lairs; the heat heart's carry, jump,
// return and delivery, and its reload beside the watcher's; the dead men's pacing and the ghost's
// float; the ghost's talk zone; Vix's zones in the digital dimension.
#include <cmath>
#include <string>
#include <vector>

#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

// The point around which the tests place the player to meet the seller. They add to it: 24 down
// stands the player in the talk zone, and 120 to the right takes the player out of it.
constexpr double kSellerX = 3008, kSellerY = 5872;
// The heart's home. A heart that loses its carrier must come back to exactly this point, so the
// value has to match where the room places it.
constexpr double kHeartX = 6872, kHeartY = 5408;

// Each test enters the room with a list of story flags, puts the player somewhere, runs a number
// of frames and reads the instances' variables. An empty list is a new story; a filled one plays a
// loaded game, so the reload tests check what the room start alone makes of the flags. A test or
// loop that enters more than once calls End first, and looks its instances up again after each
// entry.
class WorldStoryMeetings : public HubTest {
protected:
    // The box ends as it does once a question's answer was confirmed.
    static void Answer(CInstance* box, const char* answer) {
        // The answer goes into element 0 of an array and onto the box before the box is destroyed.
        // The order matters: the zone receives the answer as the box goes, so an answer set later
        // would never reach it.
        game::Val answers;
        if (Value* slot = Value_GetArrayElementForWrite(answers.Raw(), 0)) Value_SetString(slot, answer);
        game::Set(box, VAR_answers, answers);
        Command_InstanceDestroy(box);
    }
    // The viewer's target may be an object index, as o_player after the purchase, or one
    // instance's id, as the player's id after the jelly machine's start-up. Compare with the kind
    // the tested code writes. Without a viewer the result is -1.
    static double CameraTarget() {
        CInstance* camera = First(o_viewer);
        return camera ? Var(camera, VAR_obj) : -1;
    }
    static void SetSparks(double n) { game::SetGlobal(GLOBAL_DEATH_SPARK, n); }
    static double Sparks() { return GlobalReal(GLOBAL_DEATH_SPARK); }
    static double Ticket() { return GlobalReal(GLOBAL_HAVE_TICKET); }
};

// ---- The ticket seller -------------------------------------------------------------------------

TEST_F(WorldStoryMeetings, TheSellerNamesTheMissingSparksOrAsksAtTenAndMore) {
    struct Case {
        double sparks;
        std::vector<std::string> lines;  // the lines that matter, by their place in the talk
    };
    // The seller names what is missing to ten: 10 - 7 = 3 and 10 - 9 = 1. Ten is the first count
    // that brings the question, and 14 shows that a surplus changes neither the price nor the
    // wording.
    const Case cases[] = {
        {7, {"I think, about 3 death sparks"}},
        {9, {"I think, about 1 death sparks"}},
        {10, {"Would you like to by it#for 10 death sparks?|Yes|No"}},
        {14, {"Would you like to by it#for 10 death sparks?|Yes|No"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sparks);
        EnterWith();
        SetSparks(c.sparks);
        CInstance* zone = Placed(o_seller_text);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(Text(zone, VAR_answers), "no");
        StandAt(kSellerX, kSellerY + 24);
        Frames(1);
        ASSERT_NE(Box(), nullptr) << "the talk opens";
        // The shown line is cut at "|" into its prompt; the queue holds the rest as written.
        std::vector<std::string> texts = Texts(Box());
        // With enough sparks the talk has 4 lines and the question is at index 2; with too few it
        // has 6 and the missing amount is at index 4. A line added to either talk moves these
        // places.
        const bool asks = c.sparks >= 10;
        ASSERT_EQ(texts.size(), asks ? 4u : 6u);
        EXPECT_EQ(texts[asks ? 2 : 4], c.lines[0]);
        EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
        // The zone's act is 0 while armed, 1 while its talk is open and 2 once the talk has been
        // answered.
        EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 1);
        EXPECT_TRUE(Quest("seller_talk"));
        Frames(3);
        EXPECT_EQ(InstancesOf(o_dialogue).size(), 1u) << "one talk, however long the player stands there";
        NoError();
        End();
    }
}

TEST_F(WorldStoryMeetings, YesPaysTheTenSparksAndTheSellerHandsOverTheTicket) {
    EnterWith();
    // Two sparks more than the price, so that the 2 left at the end prove that exactly ten were
    // taken and not the whole purse.
    SetSparks(12);
    CInstance* zone = Placed(o_seller_text);
    CInstance* eater = Placed(o_seller_death_eater);
    CInstance* seller = Placed(o_seller_npc);
    ASSERT_TRUE(zone && eater && seller);
    StandAt(kSellerX, kSellerY + 24);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    // No frame runs between this and the checks down to the quest flag, so the zone's whole
    // reaction to "Yes" must happen while the box is being destroyed: the eater's count, the
    // seller's alarm, the camera and the flag.
    Answer(Box(), "Yes");
    EXPECT_EQ(Text(zone, VAR_answers), "Yes");
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2);
    EXPECT_DOUBLE_EQ(Var(eater, VAR_count), 10);
    EXPECT_DOUBLE_EQ(game::VAt(seller, VAR_alarm, 0), 60);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "held until the ticket comes";
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_TRUE(Quest("ticket_paid"));

    // The ticket comes at the seller's feet, where the player stands and picks it up at once.
    const int steps = StepsUntil([] { return GlobalReal(GLOBAL_HAVE_TICKET) == 1; }, 300);
    // Ten sparks at one every 5 steps take about 50 steps, fewer than the alarm's 60. The last one
    // may still be flying when the alarm ends, so the test allows a range and not one exact step.
    EXPECT_GT(steps, 60) << "not before the seller's alarm, and not while a spark still flies";
    EXPECT_LT(steps, 120);
    EXPECT_DOUBLE_EQ(Sparks(), 2) << "ten taken, one every 5 steps";
    // The count is what is still to be taken: it was 10 on the answer and must have run down to 0
    // by the time the ticket is held.
    EXPECT_DOUBLE_EQ(Var(eater, VAR_count), 0);
    EXPECT_TRUE(InstancesOf(o_seller_spark_1).empty()) << "the ticket waits for the last spark";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    // The player has not moved and still stands in the zone, so only the held ticket can keep a
    // new talk from opening in these 40 steps.
    Frames(40);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u) << "a player holding a ticket hears nothing more";
    NoError();
}

TEST_F(WorldStoryMeetings, NoGivesControlBackAndTheZoneArmsAgainOnceLeft) {
    EnterWith();
    SetSparks(10);
    CInstance* zone = Placed(o_seller_text);
    // The returned floor is kept because it has to be removed before the player is stood somewhere
    // else.
    CInstance* floor = StandAt(kSellerX, kSellerY + 24);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    Answer(Box(), "No");
    // Unlike after "Yes", control is back as soon as the box is gone, since there is no ticket to
    // wait for.
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2);
    EXPECT_DOUBLE_EQ(Var(Placed(o_seller_death_eater), VAR_count), 0);
    EXPECT_FALSE(Quest("ticket_paid"));
    Frames(5);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u) << "no second talk while the player stays";
    // Act stays at 2 while the player remains inside. This is what stops a refused question from
    // being asked again at once.
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2);

    Command_InstanceDestroy(floor);
    StandAt(kSellerX + 120, kSellerY + 24);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 0) << "armed again once left";
    StandAt(kSellerX, kSellerY + 24);
    Frames(1);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 1u) << "the talk can be had again";
    // Neither the refusal nor opening the talk a second time costs anything; the sparks go only on
    // "Yes".
    EXPECT_DOUBLE_EQ(Sparks(), 10);
    NoError();
}

TEST_F(WorldStoryMeetings, ATicketLyingAboutOrHeldKeepsTheSellerSilent) {
    // Ten sparks would be enough for the question, so the silence can come only from the ticket. A
    // ticket in the room counts as much as one held, wherever it lies: here it is at 200, 200, far
    // from the seller.
    for (int held = 0; held < 2; ++held) {
        SCOPED_TRACE(held ? "a ticket held" : "a ticket lying in the room");
        EnterWith();
        SetSparks(10);
        if (held) game::SetGlobal(GLOBAL_HAVE_TICKET, 1);
        else game::Make(o_ticket, 200, 200);
        StandAt(kSellerX, kSellerY + 24);
        Frames(3);
        EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u);
        EXPECT_DOUBLE_EQ(Var(Placed(o_seller_text), VAR_act), 0);
        End();
    }
}

TEST_F(WorldStoryMeetings, TheReflexorPowerFrightensTheSellerWithin64Pixels) {
    struct Case {
        double dx;
        bool fright;
    };
    // One pixel to each side of the limit of 64: at 63 the seller flees, at 65 nothing changes.
    for (const Case& c : {Case{63, true}, Case{65, false}}) {
        SCOPED_TRACE(c.dx);
        EnterWith();
        game::SetGlobal(GLOBAL_IS_REFLEXOR, 1);
        CInstance* zone = Placed(o_seller_text);
        game::Set(zone, VAR_act, 2);  // with the power the zone waits for nothing but the player
        StandAt(kSellerX + c.dx, kSellerY + 9);
        Frames(1);
        // The same flag serves both cases: on a fright the zone and the seller must be gone and
        // the quest set, otherwise both must still be there and the quest unset.
        EXPECT_EQ(Exactly(o_seller_text).empty(), c.fright);
        EXPECT_EQ(Exactly(o_seller_npc).empty(), c.fright);
        EXPECT_EQ(Quest("seller_fear"), c.fright);
        if (c.fright) {
            ASSERT_EQ(Exactly(o_seller).size(), 1u);
            EXPECT_DOUBLE_EQ(Exactly(o_seller).front()->m_x, 3928) << "the point furthest from the zone";
            EXPECT_EQ(Exactly(o_seller_teleport).size(), 1u) << "the seller leaves in a flash";
        } else {
            EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2) << "not armed again while the power is held";
        }
        EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u);
        End();
    }
}

// The seller takes fright only once its open talk has ended, so the talk's end still gives the
// player control back.
TEST_F(WorldStoryMeetings, TheFrightWaitsForAnOpenTalkToEnd) {
    EnterWith();
    // Below ten sparks the talk holds no question, so it can be run to its end without giving an
    // answer.
    SetSparks(3);
    StandAt(kSellerX, kSellerY + 24);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    // The power arrives while the talk is open and the player is already within reach, so only the
    // open talk holds the fright back.
    game::SetGlobal(GLOBAL_IS_REFLEXOR, 1);
    Frames(2);
    ASSERT_FALSE(Exactly(o_seller_text).empty()) << "the zone waits for its talk";
    EndDialogues();
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_TRUE(Exactly(o_seller_text).empty());
    EXPECT_TRUE(Quest("seller_fear"));
    NoError();
}

TEST_F(WorldStoryMeetings, TheSellersReloads) {
    struct Case {
        std::vector<std::string> flags;
        // 0 is no ticket, 1 the single ticket that was paid for and 2 the train pass.
        double ticket;   // HAVE_TICKET after the room start
        bool passLying;  // the pass lies at the nearest link station
        bool bossMade;   // the shop-keeper boss stands at the furthest point
    };
    // The pass lies in the room only when the seller is defeated and "train_pass" is not set. With
    // "ticket_paid" and "train_pass" together the pass wins, giving 2 and not 1. A seller who only
    // took fright comes back as the boss.
    const Case cases[] = {
        {{"seller_defeat", "train_pass"}, 2, false, false},
        {{"seller_defeat"}, 0, true, false},
        {{"seller_fear"}, 0, false, true},
        {{"ticket_paid"}, 1, false, false},
        {{"ticket_paid", "seller_defeat", "train_pass"}, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.front() + (c.flags.size() > 1 ? " +" : ""));
        EnterWith(c.flags);
        // Only "ticket_paid" alone leaves the seller at the stand; defeat or fear removes both the
        // zone and the seller.
        const bool gone = c.flags.front() != "ticket_paid" || c.flags.size() > 1;
        EXPECT_EQ(Exactly(o_seller_text).empty(), gone);
        EXPECT_EQ(Exactly(o_seller_npc).empty(), gone);
        EXPECT_DOUBLE_EQ(Ticket(), c.ticket);
        // The test on the size works because the cases with more than one flag all contain
        // "seller_defeat". A new case with several flags but no defeat would need another
        // condition here.
        const bool defeated = c.flags.size() > 1 || c.flags.front() == "seller_defeat";
        // What belongs to the seller's fight goes only with a defeat. After "seller_fear" it must
        // stay, as that fight is still to come.
        for (int object : {o_seller_point, o_seller_battle, o_seller_wall_maker})
            EXPECT_EQ(Exactly(object).empty(), defeated) << object;
        auto tickets = InstancesOf(o_ticket);
        ASSERT_EQ(tickets.size(), c.passLying ? 1u : 0u);
        if (c.passLying) {
            CInstance* pass = tickets.front();
            EXPECT_DOUBLE_EQ(Var(pass, VAR_type), 2);
            EXPECT_EQ(pass->m_spriteIndex, spr_pass);
            EXPECT_DOUBLE_EQ(pass->m_speed, 0);
            EXPECT_EQ(Text(pass, VAR_text), "YOU'VE GOT TRAIN PASS!");
            EXPECT_DOUBLE_EQ(pass->m_x, 3776) << "at the bottom's link station";
            EXPECT_DOUBLE_EQ(pass->m_y, 5952);
        }
        EXPECT_EQ(Exactly(o_seller).size(), c.bossMade ? 1u : 0u);
        NoError();
        End();
    }
}

// A single ticket spent on the train is no longer owed after a reload.
TEST_F(WorldStoryMeetings, ASpentTicketIsForgotten) {
    EnterWith({"ticket_paid"});
    // Makes sure that the flag was in force first; otherwise the check below could pass without
    // anything having been cleared.
    ASSERT_DOUBLE_EQ(Ticket(), 1);
    // Making the instance is enough: the flag is read back with no frame in between.
    game::Make(o_ticket_use, 200, 200);
    EXPECT_FALSE(Quest("ticket_paid"));
}

// ---- The reflection meeting --------------------------------------------------------------------

TEST_F(WorldStoryMeetings, TheReflectionMeetingStartsOnlyFromItsX) {
    EnterWith();
    CInstance* zone = Placed(o_final_text);
    ASSERT_NE(zone, nullptr);
    // 855 is one pixel short of the zone's x, and 856 further down is the first place that starts
    // the talk. Moving the zone in the room moves both numbers.
    CInstance* floor = StandAt(855, 4340);
    Frames(3);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u) << "left of its centre nothing happens";
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 0);
    Command_InstanceDestroy(floor);
    StandAt(856, 4340);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Texts(Box()).size(), 12u);
    EXPECT_EQ(Texts(Box()).back(), "But...");
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_side), -1);
    EndDialogues();
    Frames(1);
    // Act 2 means that the first talk is over and the zone now waits for the reflector power, with
    // the player free to move.
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_TRUE(Quest("refake_talk"));
    Frames(3);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u) << "without the reflector power the zone waits";

    // This is GLOBAL_IS_REFLECTOR, which opens the second talk. GLOBAL_IS_REFLEXOR is a different
    // global: it comes with the reflection's defeat and is the one that frightens the seller.
    game::SetGlobal(GLOBAL_IS_REFLECTOR, 1);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Texts(Box()).size(), 6u);
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 3);
    EndDialogues();
    // Act goes from 3 back to 2 as the talk ends, before another frame runs. Left at 3, the zone
    // could not offer the fight again.
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 2) << "the fight can be started again after a loss";
    NoError();
}

TEST_F(WorldStoryMeetings, TheReflectionMeetingsReloads) {
    EnterWith({"refake_talk"});
    // A loaded game starts in the state the first talk leaves behind, so standing in the zone
    // without the power must stay silent.
    EXPECT_DOUBLE_EQ(Var(Placed(o_final_text), VAR_act), 2);
    StandAt(860, 4340);
    Frames(3);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u) << "the first talk is not repeated";
    End();

    EnterWith({"refake_talk", "refake_defeat"});
    EXPECT_TRUE(Exactly(o_final_text).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_REFLEXOR), 1) << "the power handed over again";
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 0u);
    NoError();
}

// ---- The jelly machine's start-up --------------------------------------------------------------

class JellyStartUp : public WorldStoryMeetings {
protected:
    void Enter(const std::vector<std::string>& flags) {
        EnterWith(flags);
        zone_ = Placed(o_jelly_vix_meet);
        // With their animation stopped, the levers' image index changes only when code sets it, so
        // the checks for a fully turned lever are not upset by frames passing.
        for (CInstance* lever : Exactly(o_jelly_power_control)) lever->m_imageSpeed = 0;
        // The gauge's start level, ahead of a start-up (the gauge's own code sets it).
        if (CInstance* gauge = Placed(o_jelly_power_indicator); gauge && zone_) game::Set(gauge, VAR_frame, 1);
    }
    static CInstance* Lever(double x) { return PlacedAt(o_jelly_power_control, x, 4048); }
    // Null when the room start has already removed the zone; Enter fetches it anew on each entry.
    CInstance* zone_ = nullptr;
};

TEST_F(JellyStartUp, TheZoneIgnoresThePlayerUntilVixIsThere) {
    Enter({});
    ASSERT_NE(zone_, nullptr);
    CInstance* vix = Placed(o_vix_underground_1);
    ASSERT_NE(vix, nullptr);
    // The zone takes Vix's visibility as the sign of presence, so hiding the instance is enough to
    // hold the meeting back.
    vix->m_visible = false;
    StandAt(4288, 4000);
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(zone_, VAR_act), 0);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    vix->m_visible = true;
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(zone_, VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_TRUE(Quest("vix_jelly"));
}

// The alarms' lengths as they are seen: an alarm set in a lower-numbered alarm of the same pass
// is counted down once in that pass, so each hand-over shows one step less than its length.
TEST_F(JellyStartUp, TheStartUpRunsAlarmByAlarm) {
    // The second pass enters the room again with the boss's title already shown once, which
    // shortens one wait; all the other step counts must stay the same.
    for (int titled = 1; titled >= 0; --titled) {
        SCOPED_TRACE(titled ? "the title shown" : "the title shown before");
        // With the meeting's flag set the zone starts at act 1 and Vix already holds the right
        // lever, so the start-up lacks only the left one.
        Enter({"vix_jelly"});
        ASSERT_NE(zone_, nullptr);
        CInstance* right = Lever(4696);
        CInstance* vix = Placed(o_vix_underground_1);
        EXPECT_DOUBLE_EQ(vix->m_x, 4696) << "Vix at the right lever";
        EXPECT_DOUBLE_EQ(vix->m_y, 4088);
        EXPECT_DOUBLE_EQ(Var(vix, VAR_act), 3);
        EXPECT_DOUBLE_EQ(right->m_imageIndex, Var(right, VAR_image_number) - 1) << "the right lever turned";
        EXPECT_DOUBLE_EQ(Var(zone_, VAR_act), 1);
        // Shows the title ahead of time, so that the start-up finds it already shown. The wait for
        // the gauge then drops from 269 steps to 89, which is 180 fewer.
        if (!titled) game::Script(twl_Script_boss_name, zone_, zone_, {"medusa", 0});
        CInstance* lamp = Placed(o_giant_light);
        Frames(2);
        EXPECT_DOUBLE_EQ(Var(zone_, VAR_act), 1) << "one lever is not enough";

        // The player charges the left lever standing under it (28 steps); Vix keeps the right full.
        StandAt(4488, 4096);
        // The range of 28 to 29 allows for one step between the lever being full and the zone
        // noticing it.
        const int charged = StepsUntil([this] { return Var(zone_, VAR_act) == 2; }, 40);
        EXPECT_GE(charged, 28);
        EXPECT_LE(charged, 29);
        EXPECT_DOUBLE_EQ(right->m_imageIndex, Var(right, VAR_image_number) - 1);
        // The lamp keeps its beam as an instance id, so a lookup that finds an instance proves
        // that the light was made.
        CInstance* beam = game::Find(Var(lamp, VAR_beam));
        ASSERT_NE(beam, nullptr) << "the light is on";
        EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
        EXPECT_DOUBLE_EQ(CameraTarget(), o_giant_light);
        EXPECT_EQ(StepsUntil([] { return CameraTarget() == o_jiant_jelly; }, 100), 60);
        // Two hand-overs in a row, each seen one step short: 60 - 1 = 59, then 270 - 1 = 269 with
        // the title or 90 - 1 = 89 without. Together that is 328 or 148 steps.
        EXPECT_EQ(StepsUntil([] { return CameraTarget() == o_jelly_power_indicator; }, 400),
                  titled ? 59 + 269 : 59 + 89);
        CInstance* gauge = Placed(o_jelly_power_indicator);
        EXPECT_DOUBLE_EQ(Var(gauge, VAR_state), 1);
        EXPECT_DOUBLE_EQ(Var(zone_, VAR_act), 3);
        // Read before the next frame, since the check is that one step flips the visibility,
        // whichever way it stood.
        const bool shown = beam->m_visible;
        Frames(1);
        EXPECT_NE(beam->m_visible, shown) << "the lamp flickers every step";
        // From the level the idle gauge last showed (1 to 3), one level every 8 steps.
        const double from = Var(gauge, VAR_frame);
        EXPECT_EQ(StepsUntil([gauge, from] { return Var(gauge, VAR_frame) == from + 1; }, 30), 13);
        // One level has been gained above, so 14 - from levels remain up to 15. From 1 that is 13
        // * 8 = 104 steps, from 3 it is 11 * 8 = 88.
        EXPECT_EQ(StepsUntil([gauge] { return Var(gauge, VAR_frame) == 15; }, 200), (14 - from) * 8);
        EXPECT_EQ(StepsUntil([this] { return Var(zone_, VAR_act) == 4; }, 30), 8);
        EXPECT_DOUBLE_EQ(Var(gauge, VAR_state), 2);
        EXPECT_DOUBLE_EQ(CameraTarget(), o_jelly_gates);
        CInstance* gates = Placed(o_jelly_gates);
        EXPECT_EQ(StepsUntil([gates] { return Var(gates, VAR_state) == 1; }, 100), 44);
        // The wait watches the player and not the zone's act, because the zone is removed by the
        // end of the start-up.
        EXPECT_EQ(StepsUntil([this] { return Var(player_, VAR_control) == 1; }, 200), 89);
        // The camera now follows this one player by instance id, where the steps before gave it
        // object indexes.
        EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
        EXPECT_TRUE(Quest("medusa_activate"));
        EXPECT_TRUE(Exactly(o_jelly_vix_meet).empty());
        for (CInstance* lever : Exactly(o_jelly_power_control)) EXPECT_DOUBLE_EQ(Var(lever, VAR_state), 1);
        NoError();
        End();
    }
}

TEST_F(JellyStartUp, ALoadedGameFindsTheMachineRunning) {
    Enter({"vix_jelly", "medusa_activate"});
    EXPECT_TRUE(Exactly(o_jelly_vix_meet).empty());
    CInstance* gauge = Placed(o_jelly_power_indicator);
    EXPECT_DOUBLE_EQ(Var(gauge, VAR_state), 2);
    EXPECT_DOUBLE_EQ(Var(gauge, VAR_frame), 15);
    CInstance* gates = Placed(o_jelly_gates);
    // State 1 is the gates opening during a start-up; 2 is open. A loaded game must skip the
    // movement and show the last image at once.
    EXPECT_DOUBLE_EQ(Var(gates, VAR_state), 2);
    EXPECT_DOUBLE_EQ(gates->m_imageIndex, Var(gates, VAR_image_number) - 1);
    for (CInstance* lever : Exactly(o_jelly_power_control)) EXPECT_DOUBLE_EQ(Var(lever, VAR_state), 1);
    EXPECT_TRUE(Exactly(o_vix_RRR_3).empty());
    NoError();
}

// ---- The lairs ---------------------------------------------------------------------------------

TEST_F(WorldStoryMeetings, TheVampiresLairOpensTheGraveAndIsArmedAgainByTheVampire) {
    EnterWith();
    CInstance* lair = Placed(o_vampier_lair);
    ASSERT_NE(lair, nullptr);
    CInstance* floor = StandAt(5240, 3090);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(lair, VAR_act), 1) << "the grave opens";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    game::Set(player_, VAR_control, 1);  // as the risen vampire gives it back
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "further steps in the lair do nothing";

    // The vampire's appearance ends: the lair moves to its home and is armed again.
    CInstance* vampire = game::Make(o_vampire, 5360, 3400);
    ASSERT_NE(vampire, nullptr);
    game::Set(vampire, VAR_action, 50);
    // The player still stands on the first floor, so the lair is put back over that spot. With act
    // at 0 again, only the vampire's action decides whether the player is held.
    game::MoveTo(lair, 5240, 3096 - 24);
    game::Set(lair, VAR_act, 0);
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "a vampire not yet ready holds nobody";
    EXPECT_DOUBLE_EQ(Var(lair, VAR_act), 0) << "and the lair stays armed";
    // At 50 the vampire was not ready; 100 is the value at which the lair starts the talk, and the
    // lair is then used up.
    game::Set(vampire, VAR_action, 100);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "the vampire's talk";
    EXPECT_TRUE(Exactly(o_vampier_lair).empty());
    Command_InstanceDestroy(floor);
    Command_InstanceDestroy(vampire);
}

TEST_F(WorldStoryMeetings, TheLairsReloads) {
    EnterWith({"vampire_defeat", "death_defeat"});
    EXPECT_TRUE(Exactly(o_vampier_lair).empty());
    EXPECT_TRUE(Exactly(o_mirror_wall).empty()) << "the mirror band is gone";
    // Both defeats are loaded together here, but the power must come back with the vampire's: the
    // room start gives it again, as the fight cannot be repeated.
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_VAMPIRE), 1);
    CInstance* grave = Placed(o_vampire_grave);
    ASSERT_NE(grave, nullptr);
    EXPECT_FLOAT_EQ(grave->m_imageIndex, 1);
    EXPECT_FLOAT_EQ(grave->m_imageAlpha, 0.3f);
    EXPECT_TRUE(Exactly(o_death_lair).empty());
    EXPECT_TRUE(Exactly(o_death_bounds_handle).empty());
    EXPECT_TRUE(Exactly(o_death_static_decor).empty());
    NoError();
}

TEST_F(WorldStoryMeetings, TheGraveyardsLairSummonsOneBoss) {
    EnterWith();
    StandAt(1680, 4300);
    Frames(1);
    ASSERT_EQ(Exactly(o_deather).size(), 1u);
    EXPECT_DOUBLE_EQ(Exactly(o_deather).front()->m_x, 1600);
    EXPECT_DOUBLE_EQ(Exactly(o_deather).front()->m_y, 4216);
    Frames(10);
    EXPECT_EQ(Exactly(o_deather).size(), 1u) << "one at a time, however long the player stays";
}

// ---- The heat heart ----------------------------------------------------------------------------

TEST_F(WorldStoryMeetings, TheHeartIsTakenOnceAndFollowsItsCarrier) {
    EnterWith();
    CInstance* heart = Placed(o_heat_heart);
    ASSERT_NE(heart, nullptr);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 0);
    CInstance* floor = StandAt(kHeartX, kHeartY + 9);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 1);
    // The heart stores the carrier's instance id and not a pointer, which lets it notice later
    // that the carrier no longer exists.
    EXPECT_DOUBLE_EQ(Var(heart, VAR_obj), player_->m_id);
    EXPECT_TRUE(Quest("otumn_crystal"));
    EXPECT_TRUE(Playing(snd_ability_get));
    EXPECT_EQ(InstancesOf(o_checkpoint_text).size(), 1u);
    Frames(5);
    EXPECT_EQ(InstancesOf(o_checkpoint_text).size(), 1u) << "taken once";
    // Thirty steps let the heart ease into place. The tolerance of just over a pixel in height
    // leaves room for its bob.
    Frames(30);
    EXPECT_NEAR(heart->m_x, player_->m_x, 1);
    EXPECT_NEAR(heart->m_y, player_->m_y - 22, 1.01) << "22 pixels above the carrier";

    // Left 257 pixels behind it jumps onto the player at once, then rises over a few steps.
    Command_InstanceDestroy(floor);
    // One pixel beyond the jump's limit of 256. Player and heart then share an x after a single
    // step, where easing would still leave a gap.
    floor = StandAt(heart->m_x + 257, player_->m_y + 9);
    Frames(1);
    EXPECT_NEAR(heart->m_x, player_->m_x, 0.01);
    // The jump puts the heart at the player's own height and the same step already eases it up: 22
    // * 0.25 = 5.5 pixels of the 22.
    EXPECT_NEAR(heart->m_y, player_->m_y - 22 * 0.25, 0.01) << "on the player, then a quarter of the way up";
    Frames(30);
    EXPECT_NEAR(heart->m_y, player_->m_y - 22, 1.01);
    // 255 pixels behind it only eases.
    Command_InstanceDestroy(floor);
    StandAt(heart->m_x - 255, player_->m_y + 9);
    const double before = heart->m_x;
    Frames(1);
    // A jump would leave the gap near 0, so more than 100 pixels left after one step means easing;
    // the check below shows that it did set off towards the player.
    EXPECT_GT(std::fabs(heart->m_x - player_->m_x), 100) << "no jump within 256 pixels";
    EXPECT_LT(heart->m_x, before);
    NoError();
}

TEST_F(WorldStoryMeetings, AHeartWhoseCarrierIsGoneGoesHome) {
    EnterWith();
    CInstance* heart = Placed(o_heat_heart);
    // The carrier need not be the player, as the heart only follows an id. Using another instance
    // lets the test destroy the carrier and still have a player to take the heart again.
    CInstance* carrier = game::Make(o_marker, 7000, 5300);
    game::Set(heart, VAR_act, 1);
    game::Set(heart, VAR_obj, carrier->m_id);
    Frames(3);
    Command_InstanceDestroy(carrier);
    Frames(1);
    // One step after the loss everything is reset together: act, carrier and position. With act
    // left at 1 the heart could not be taken again.
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 0);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_obj), game::noone);
    EXPECT_DOUBLE_EQ(heart->m_x, kHeartX);
    EXPECT_DOUBLE_EQ(heart->m_y, kHeartY);
    StandAt(kHeartX, kHeartY + 9);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 1) << "taken again";
}

TEST_F(WorldStoryMeetings, TheCarriedHeartFliesIntoTheSocketAndTheWatcherTakesOver) {
    EnterWith({"otumn_crystal"});
    CInstance* heart = Placed(o_heat_heart);
    CInstance* socket = Placed(o_seal_unlocker);
    CInstance* watcher = Placed(o_dark_angel);
    ASSERT_TRUE(heart && socket && watcher);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 1) << "a taken heart is above the player again";
    // Exact, with no tolerance, because no frame has run: the room start puts the heart straight
    // above the player.
    EXPECT_DOUBLE_EQ(heart->m_y, player_->m_y - 22);
    EXPECT_FLOAT_EQ(socket->m_imageSpeed, 0);
    StandAt(7344, 5224);
    Frames(1);
    // Act 1 is carried, 2 is flying to the socket and 3 is set in it. The heart trails its
    // carrier, so the test waits up to 60 steps for it to reach the seal.
    ASSERT_TRUE(FramesUntil([heart] { return Var(heart, VAR_act) == 2; }, 60)) << "the heart meets the seal area";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(CameraTarget(), heart->m_id);
    // The same variable that named the carrier now names the socket, so the heart no longer
    // follows the player while it flies.
    EXPECT_DOUBLE_EQ(Var(heart, VAR_obj), socket->m_id);
    ASSERT_TRUE(FramesUntil([heart] { return Var(heart, VAR_act) == 3; }, 200));
    EXPECT_DOUBLE_EQ(heart->m_x, socket->m_x);
    EXPECT_DOUBLE_EQ(heart->m_y, socket->m_y);
    EXPECT_FLOAT_EQ(socket->m_imageSpeed, 0.5f);
    EXPECT_DOUBLE_EQ(Var(watcher, VAR_act), 2) << "the watcher's seal breaks";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "the heart gives no control back";
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_dir), 0) << "no bob once set";
    NoError();
}

// Both room starts write the heart; the watcher's comes later in room_game's order, so a loaded
// game with the seal broken has the heart in its socket and cannot deliver it again.
TEST_F(WorldStoryMeetings, WithTheSealBrokenTheHeartIsInItsSocketAfterAReload) {
    EnterWith({"otumn_crystal", "rrr_portal"});
    CInstance* heart = Placed(o_heat_heart);
    CInstance* socket = Placed(o_seal_unlocker);
    // Read before any frame: the final state has to come from the room start, not from a delivery
    // played out again.
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 3);
    EXPECT_DOUBLE_EQ(heart->m_x, socket->m_x);
    EXPECT_DOUBLE_EQ(heart->m_y, socket->m_y);
    EXPECT_FLOAT_EQ(socket->m_imageSpeed, 0.5f);
    StandAt(7344, 5224);
    Frames(5);
    EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 3);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "nothing holds the player";
}

// ---- The graveyard -----------------------------------------------------------------------------

TEST_F(WorldStoryMeetings, DeadMenPaceWithin16PixelsAndTheGhostFloatsTwo) {
    EnterWith();
    auto men = Exactly(o_deadman);
    ASSERT_EQ(men.size(), 8u);
    for (CInstance* m : men) {
        EXPECT_GE(m->m_xstart, 656);
        EXPECT_LE(m->m_xstart, 960);
        EXPECT_GE(m->m_ystart, 3680);
        EXPECT_LE(m->m_ystart, 4016);
        // The same dark tint on all eight, checked because it is set on the instances and not
        // drawn into the sprite.
        EXPECT_EQ(m->m_imageBlend, 0x404040u);
    }
    CInstance* ghost = Placed(o_ghost_greeter);
    ASSERT_NE(ghost, nullptr);
    EXPECT_FLOAT_EQ(ghost->m_imageAlpha, 0.5f);
    // Without this record a man who never moved would pass the distance check on all 720 frames.
    std::vector<bool> walked(men.size(), false);
    double low = 1e9, high = -1e9;
    for (int f = 0; f < 720; ++f) {
        Frames(1);
        for (size_t i = 0; i < men.size(); ++i) {
            CInstance* m = men[i];
            // A walk may pass its end by the one step after which it is stopped, exactly at 16.
            const double off = std::fabs(m->m_x - m->m_xstart);
            // A walking step is 0.2 pixels, so a man may stand at 16 + 0.2 = 16.2 on the step that
            // overshoots, but once stopped he must be back within 16. The 1e-4 covers float
            // rounding.
            ASSERT_LE(off, Var(m, VAR_act) == 1 ? 16.2 + 1e-4 : 16 + 1e-4) << "dead man " << i << " at frame " << f;
            EXPECT_EQ(m->m_imageXscale, Var(m, VAR_side));
            if (Var(m, VAR_act) == 1) {
                walked[i] = true;
                EXPECT_FLOAT_EQ(m->m_hspeed, 0.2f * static_cast<float>(Var(m, VAR_side)));
            }
        }
        const double dy = ghost->m_y - ghost->m_ystart;
        ASSERT_EQ(dy, std::round(dy)) << "whole pixels";
        low = std::min(low, dy);
        high = std::max(high, dy);
    }
    for (size_t i = 0; i < men.size(); ++i) EXPECT_TRUE(walked[i]) << "dead man " << i << " walked";
    // Equality and not a bound: the ghost must really reach both ends of its float within the 720
    // frames.
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 2);
    NoError();
}

TEST_F(WorldStoryMeetings, TheGhostTalksOnceAndTheFlagWaitsForTheEnd) {
    EnterWith();
    CInstance* zone = Placed(o_coffin_text);
    ASSERT_NE(zone, nullptr);
    StandAt(680, 3900);
    Frames(1);
    ASSERT_NE(Box(), nullptr);
    std::vector<std::string> texts = Texts(Box());
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[1], "???");
    EXPECT_EQ(texts[10], "......");
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    Frames(5);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 1u);
    // A flag set on touch would remove the zone from a game saved and loaded in the middle of the
    // talk, and the rest of it would be lost.
    EXPECT_FALSE(Quest("ghost_graveyard")) << "set when the talk ends, not on touch";
    EndDialogues();
    Frames(1);
    EXPECT_TRUE(Quest("ghost_graveyard"));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_TRUE(Exactly(o_coffin_text).empty());
    End();
    EnterWith({"ghost_graveyard"});
    EXPECT_TRUE(Exactly(o_coffin_text).empty());
}

// ---- Vix in the digital dimension --------------------------------------------------------------

TEST_F(WorldStoryMeetings, VixsZonesInTheDigitalDimension) {
    EnterWith();
    StandAt(6344, 2020);
    Frames(1);
    EXPECT_TRUE(Quest("vix_rrr"));
    EXPECT_TRUE(Exactly(o_RRR_vix_meet_1).empty());
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    End();

    EnterWith({"vix_rrr"});
    EXPECT_TRUE(Exactly(o_vix_RRR_1).empty());
    CInstance* floor = StandAt(7784, 890);
    Frames(1);
    EXPECT_TRUE(Quest("vix_terminal"));
    EXPECT_NE(Placed(o_RRR_vix_meet_2), nullptr) << "the terminal's zone stays";
    // Control is given back by hand so that a second hold by the zone would show: without the
    // power it must leave the player alone.
    game::Set(player_, VAR_control, 1);
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "without the power nothing more";
    EXPECT_TRUE(Exactly(o_smilescreen).empty());
    // Set while the player still stands in the zone, so the next step alone must turn the zone
    // into the boss, with no need to leave and come back.
    SetQuest("RRR_powerup");
    Frames(1);
    ASSERT_EQ(Exactly(o_smilescreen).size(), 1u);
    EXPECT_DOUBLE_EQ(Exactly(o_smilescreen).front()->m_x, 7784) << "where the zone stood";
    EXPECT_TRUE(Exactly(o_RRR_vix_meet_2).empty());
    Command_InstanceDestroy(floor);
    End();

    // The power without "smileface_defeat" is a game left before the boss was beaten. The zone has
    // to return, or the fight could never be started again.
    EnterWith({"vix_terminal", "RRR_powerup"});
    EXPECT_TRUE(Exactly(o_vix_RRR_2).empty());
    EXPECT_NE(Placed(o_RRR_vix_meet_2), nullptr) << "back until the boss is beaten";
    End();
    // Here the boss is beaten and the door scene done, so neither of the two later zones may come
    // back.
    EnterWith({"vix_terminal", "smileface_defeat", "vix_door"});
    EXPECT_TRUE(Exactly(o_RRR_vix_meet_2).empty());
    EXPECT_TRUE(Exactly(o_RRR_vix_meet_3).empty());
    NoError();
}

}  // namespace
