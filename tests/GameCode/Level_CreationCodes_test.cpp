// The 85 creation codes of room_game, each checked on the placed instance it belongs to, as the
// game enters the room: checkpoints and link stations carry their names and register their areas
// (an area zone with the area's index and music, parented to them); crosses, apples, the mirrored
// shard, the teleporter, the power station, the digital texts, the cabins and the heaven shooters
// get their parameters. Flipped checkpoints and their twins carry different names.
#include <algorithm>
#include <map>

#include "Files/Code/Code_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

// One row of the expected table: a placed checkpoint or link station and what its creation code
// must have left on it. The object and place find the instance, and the remaining columns are
// compared with it and with the area zone parented to it. The code number is used only to label a
// failure.
struct Named {
    int code, object, x, y;
    // A flipped row expects an image yscale of -1, the others 1. Where both twins are listed,
    // their y values add up to 6192, as 3072 and 3120 do for n_surface_intro and r_surface_intro.
    // The two heaven checkpoints are flipped without having a twin in the table.
    bool flipped;
    const char* name;
    // Compared with the zone's location and music_id, not with the checkpoint itself. The area
    // does not follow from the name: n_castle_exit expects area 0 and music 3 like the surface
    // rows, while n_castle_depth expects 1 and 4.
    int area, music;
};
// code, object, place, flipped, name, area index, area music.
const Named kNamed[] = {
    {1270, o_checkpoint_grave, 4776, 3840, false, "n_castle_depth", 1, 4},
    {1271, o_checkpoint_grave, 2272, 5616, false, "bottom_hall", 4, 9},
    {1272, o_checkpoint_grave, 2992, 5376, false, "bottom_wet", 4, 9},
    {1274, o_checkpoint_grave, 3176, 5888, false, "bottom_seller", 4, 9},
    {1280, o_checkpoint_grave, 792, 5712, false, "bottom_entrance", 4, 9},
    {1281, o_checkpoint_grave, 4184, 5760, false, "bottom_hellevator", 4, 9},
    {1282, o_checkpoint_grave, 1984, 4288, false, "underground_boss", 2, 6},
    {1283, o_checkpoint_grave, 5024, 4560, false, "underground_edge", 2, 6},
    {1284, o_link_station, 736, 2224, false, "soulyard", 9, 14},
    {1285, o_checkpoint_grave, 344, 2928, false, "n_surface_start", 0, 3},
    {1286, o_checkpoint_grave, 1904, 4704, false, "underground_rising", 2, 6},
    {1287, o_checkpoint_grave, 1296, 4464, false, "underground_ability", 2, 6},
    {1292, o_checkpoint_grave, 5216, 3136, false, "n_castle_vampire", 1, 4},
    {1293, o_checkpoint_grave, 5776, 2800, false, "n_castle_back", 1, 4},
    {1294, o_checkpoint_grave, 4912, 2768, false, "n_castle_link", 1, 4},
    {1295, o_checkpoint_grave, 4592, 3072, false, "n_castle_exit", 0, 3},
    {1296, o_checkpoint_grave, 3376, 4736, false, "underground_entrance", 2, 6},
    {1298, o_link_station, 3776, 5952, false, "bottom", 4, 9},
    {1299, o_link_station, 3376, 4816, false, "underworld", 2, 6},
    {1300, o_link_station, 736, 3968, false, "graveyard", 3, 8},
    {1301, o_link_station, 3376, 1376, false, "heaven", 8, 13},
    {1303, o_link_station, 5080, 2112, false, "castle_up", 1, 4},
    {1304, o_link_station, 5080, 4080, false, "castle_down", 1, 4},
    {1305, o_link_station, 2768, 2944, false, "surface_up", 0, 3},
    {1306, o_link_station, 2768, 3248, false, "surface_down", 0, 3},
    {1308, o_link_station, 7784, 992, false, "RRR", 7, 12},
    {1316, o_link_station, 1472, 576, false, "starfield", 10, 15},
    {1317, o_checkpoint_holy, 760, 3072, false, "n_surface_intro", 0, 3},
    {1318, o_checkpoint_holy, 760, 3120, true, "r_surface_intro", 0, 3},
    {1319, o_checkpoint_holy, 2048, 3024, false, "n_surface_cave", 0, 3},
    {1320, o_checkpoint_holy, 2048, 3168, true, "r_surface_cave", 0, 3},
    {1321, o_checkpoint_holy, 2768, 3072, false, "n_surface_middle", 0, 3},
    {1322, o_checkpoint_holy, 2768, 3120, true, "r_surface_middle", 0, 3},
    {1323, o_checkpoint_holy, 3656, 2960, false, "n_surface_abbys", 0, 3},
    {1324, o_checkpoint_holy, 3656, 3232, true, "r_surface_abbys", 0, 3},
    {1325, o_checkpoint_holy, 4736, 2992, false, "n_castle_entrance", 0, 3},
    {1326, o_checkpoint_holy, 4736, 3200, true, "r_castle_entrance", 0, 3},
    {1327, o_checkpoint_holy, 4936, 2368, false, "n_castle_top", 1, 4},
    {1328, o_checkpoint_holy, 4936, 3824, true, "r_castle_top", 1, 4},
    {1329, o_checkpoint_holy, 5488, 2336, false, "n_castle_fall", 1, 4},
    {1330, o_checkpoint_holy, 5488, 3856, true, "r_castle_fall", 1, 4},
    {1331, o_checkpoint_holy, 5648, 2800, false, "n_castle_pits", 1, 4},
    {1332, o_checkpoint_holy, 5648, 3392, true, "r_castle_pits", 1, 4},
    {1333, o_checkpoint_holy, 5504, 3072, false, "n_castle_boss", 1, 4},
    {1334, o_checkpoint_holy, 5504, 3120, true, "r_castle_boss", 1, 4},
    {1335, o_checkpoint_grave, 5776, 3392, true, "r_castle_back", 1, 4},
    {1336, o_checkpoint_grave, 4912, 3424, true, "r_castle_link", 1, 4},
    {1337, o_checkpoint_grave, 4776, 2352, true, "r_castle_depth", 1, 4},
    {1338, o_checkpoint_grave, 4592, 3120, true, "r_castle_exit", 0, 3},
    {1339, o_checkpoint_grave, 7200, 5776, false, "autumn_entrance", 6, 11},
    {1340, o_checkpoint_grave, 7312, 5440, false, "autumn_exit", 6, 11},
    {1341, o_checkpoint_grave, 8024, 5632, false, "autumn_lights", 6, 11},
    {1342, o_checkpoint_grave, 8536, 5344, false, "autumn_laser", 6, 11},
    {1343, o_checkpoint_grave, 6272, 2016, false, "rrr_entrance", 7, 12},
    {1344, o_checkpoint_grave, 7784, 2064, false, "rrr_basement", 7, 12},
    {1345, o_checkpoint_grave, 7784, 688, false, "rrr_roof", 7, 12},
    {1346, o_checkpoint_grave, 344, 3264, true, "r_surface_start", 0, 3},
    {1350, o_checkpoint_grave, 7784, 1312, false, "rrr_secured", 7, 12},
    {1351, o_checkpoint_grave, 2880, 1552, true, "heaven_middle", 8, 13},
    {1352, o_checkpoint_grave, 1296, 1728, true, "heaven_left", 8, 13},
};

// The cabins' user events, recorded in place of their handlers while room_game starts.
std::vector<std::pair<double, int>> g_cabinEvents;
// Takes the place of the cabin's handler, so it has the handler's self and other parameters. It
// notes which cabin was called and the user event's number, which is the event's sub-index less
// 10: 12 is noted as 2, and 13 as 3 by the recorder below. The real handler does not run, so the
// event has no other effect.
void RecordSwap(CInstance* self, CInstance*) { g_cabinEvents.emplace_back(self->m_id, 2); }
void RecordSpark(CInstance* self, CInstance*) { g_cabinEvents.emplace_back(self->m_id, 3); }

// Each test of this fixture starts a fresh game and enters room_game with the cabin's two events
// diverted to the recorders. The diversion lasts only for the entry, so a test's body sees the
// events already collected in g_cabinEvents and the original handlers back in place.
class LevelCreationCodes : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The list is global and outlives the fixture object, so events noted for an earlier test
        // have to be dropped before the room is entered again.
        g_cabinEvents.clear();
        // The hook has to go in between two points: after the game has started, because it looks
        // up the cabin's object, and before room_game is entered, because the creation codes run
        // during that entry. EnterGame calls it in the menu, just ahead of the room change.
        EnterGame({}, [this] { Hook(); });
        // A failed ASSERT inside EnterGame or Hook returns from that function only, so this line
        // is still reached and the handlers are restored.
        Unhook();
    }
    void TearDown() override {
        // Covers a SetUp that was left early, for instance by an exception. After a normal SetUp
        // the saved list is already empty and the call does nothing.
        Unhook();
        LevelTest::TearDown();
    }
    // The cabin's user events 2 and 3 (other events 12 and 13) run the recorders.
    void Hook() {
        CObject* cabin = Object_Lookup(o_cabine_swap);
        ASSERT_NE(cabin, nullptr);
        for (int sub : {12, 13}) {
            // The sub-index must lie below the count before the event array is read with it. Since
            // this is an ASSERT, a failure leaves Hook at once, and whatever was diverted up to
            // then is still listed in saved_ for Unhook.
            ASSERT_LT(sub, cabin->m_events[7].count);
            CEvent* event = cabin->m_events[7].events[sub];
            ASSERT_TRUE(event && event->m_pCode && event->m_pCode->m_pNative);
            LinkCodeEntry* entry = event->m_pCode->m_pNative;
            // The original pointer is saved before it is overwritten, as it is the only way back.
            // The change is made in the code entry and not in an instance, so it holds for every
            // cabin whose event runs through that entry.
            saved_.emplace_back(entry, entry->function);
            // The entry stores a function pointer without parameters, hence the cast. Calling
            // through it is valid only after casting back to the recorders' own type, so their
            // signature must stay the one the event call uses.
            entry->function = reinterpret_cast<void (*)()>(sub == 12 ? &RecordSwap : &RecordSpark);
        }
    }
    void Unhook() {
        for (auto& [entry, function] : saved_) entry->function = function;
        saved_.clear();
    }
    // The area zone a checkpoint's code made: the o_location_control whose parent it is.
    static CInstance* ZoneOf(CInstance* owner) {
        // The loop goes through all zones instead of stopping at the first match, so that a
        // creation code which made two zones is noticed by the count. With no match the result is
        // null, which the caller has to check before using it.
        CInstance* found = nullptr;
        int n = 0;
        for (CInstance* zone : Exactly(o_location_control))
            if (Var(zone, VAR_parent) == owner->m_id) {
                found = zone;
                ++n;
            }
        EXPECT_LE(n, 1);
        return found;
    }
    std::vector<std::pair<LinkCodeEntry*, void (*)()>> saved_;
};

TEST_F(LevelCreationCodes, CheckpointsAndStationsCarryTheirNamesAndAreas) {
    // Guards the table itself: the loop below checks only the rows it finds, so a row deleted by
    // mistake would otherwise go unnoticed.
    EXPECT_EQ(std::size(kNamed), 60u);
    std::map<std::string, int> names;
    for (const Named& n : kNamed) {
        SCOPED_TRACE(std::to_string(n.code) + " " + n.name);
        // The search uses the start position, so an instance that has moved since the room began
        // is still found by its place in the table.
        CInstance* i = PlacedAt(n.object, n.x, n.y);
        ASSERT_NE(i, nullptr) << "placed at (" << n.x << ", " << n.y << ")";
        EXPECT_EQ(Text(i, VAR_name), n.name);
        EXPECT_DOUBLE_EQ(i->m_imageYscale, n.flipped ? -1 : 1);
        CInstance* zone = ZoneOf(i);
        ASSERT_NE(zone, nullptr) << "no area zone";
        EXPECT_DOUBLE_EQ(zone->m_x, n.x);
        EXPECT_DOUBLE_EQ(zone->m_y, n.y);
        EXPECT_DOUBLE_EQ(Var(zone, VAR_location), n.area);
        EXPECT_DOUBLE_EQ(Var(zone, VAR_music_id), n.music);
        // Counts how many rows use each name. The loop after this one expects exactly 1 for each,
        // so two checkpoints sharing a name fail even when each of them matches its own row.
        ++names[n.name];
    }
    for (const auto& [name, uses] : names) EXPECT_EQ(uses, 1) << name;
    // The surface's castle gate belongs to the surface; a flipped twin has its own name.
    EXPECT_EQ(Text(PlacedAt(o_checkpoint_grave, 4592, 3072), VAR_name), "n_castle_exit");
    EXPECT_DOUBLE_EQ(Var(ZoneOf(PlacedAt(o_checkpoint_grave, 4592, 3120)), VAR_location), 0);
    EXPECT_EQ(Text(PlacedAt(o_checkpoint_holy, 760, 3120), VAR_name), "r_surface_intro");
    EXPECT_EQ(Text(PlacedAt(o_checkpoint_grave, 4776, 2352), VAR_name), "r_castle_depth");
}

TEST_F(LevelCreationCodes, ParameterCodesSetTheirInstances) {
    struct Cross {
        int x, y;
        double dist;
    };
    for (const Cross& c : {Cross{4152, 4640, 8}, Cross{4072, 4552, 8}, Cross{1800, 4480, 8}, Cross{2008, 4608, 16},
                           Cross{3008, 4688, 16}, Cross{4056, 4128, 16}}) {
        CInstance* cross = PlacedAt(o_float_cross, c.x, c.y);
        ASSERT_NE(cross, nullptr) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(Var(cross, VAR_dist), c.dist) << c.x << ", " << c.y;
    }
    struct Apple {
        int x, y;
        double width, height;
    };
    for (const Apple& a : {Apple{3184, 4632, 4, 7}, Apple{1840, 4648, 8, 4}, Apple{3912, 4768, 6, 4},
                           Apple{2968, 4464, 3, 3}, Apple{2192, 4632, 4, 4}, Apple{2792, 4336, 6, 9}}) {
        CInstance* apple = PlacedAt(o_apple, a.x, a.y);
        ASSERT_NE(apple, nullptr) << a.x << ", " << a.y;
        EXPECT_DOUBLE_EQ(Var(apple, VAR_width), a.width) << a.x;
        EXPECT_DOUBLE_EQ(Var(apple, VAR_height), a.height) << a.x;
    }
    EXPECT_DOUBLE_EQ(Var(PlacedAt(o_apple, 2192, 4632), VAR_side), -1);

    CInstance* shard = PlacedAt(o_mirror_shard, 432, 3112);
    ASSERT_NE(shard, nullptr);
    EXPECT_DOUBLE_EQ(shard->m_imageYscale, -1);
    EXPECT_DOUBLE_EQ(Var(shard, VAR_dir), 180);

    CInstance* pad = PlacedAt(o_teleporter, 7048, 5184);
    ASSERT_NE(pad, nullptr);
    EXPECT_DOUBLE_EQ(Var(pad, VAR_destination), o_underworld_portal_point);
    // The check above would still pass if the constant and the creation code were renumbered
    // together; this one pins the index to 62.
    EXPECT_EQ(o_underworld_portal_point, 62);

    CInstance* station = PlacedAt(o_power_station, 8464, 5336);
    ASSERT_NE(station, nullptr);
    // Compared as a float because 0.2 has no exact binary form: the float nearest to it differs
    // from the double, and an exact double comparison with 0.2 would fail.
    EXPECT_FLOAT_EQ(station->m_imageSpeed, 0.2f);

    struct Frame {
        int x, y;
        double frame;
    };
    for (const Frame& t : {Frame{7216, 1968, 1}, Frame{7600, 1720, 1}, Frame{7968, 1720, 1}, Frame{7216, 1984, 2},
                           Frame{7600, 1816, 2}, Frame{7968, 1816, 2}}) {
        CInstance* text = PlacedAt(o_RRR_text, t.x, t.y);
        ASSERT_NE(text, nullptr) << t.x << ", " << t.y;
        EXPECT_DOUBLE_EQ(text->m_imageIndex, t.frame) << t.x << ", " << t.y;
    }

    CInstance* ring = PlacedAt(o_heaven_shooter, 3376, 1504);
    CInstance* fan = PlacedAt(o_heaven_shooter, 2784, 1432);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(fan, nullptr);
    EXPECT_DOUBLE_EQ(Var(ring, VAR_homing), 0);
    EXPECT_DOUBLE_EQ(Var(ring, VAR_side), 3);
    EXPECT_DOUBLE_EQ(Var(fan, VAR_homing), 0);
    EXPECT_DOUBLE_EQ(Var(fan, VAR_side), 2);
    // The shooter's own creation gives a turning speed of 5; the code turns it round.
    CInstance* shooter = game::Make(o_heaven_shooter, 9200, 1000);
    // Set by hand so that the starting value is known whatever the new instance holds. The -5
    // expected below can then only come from the call, which runs the creation code directly with
    // the shooter as both self and other.
    game::Set(shooter, VAR_dirspeed, 5);
    twl_RoomCC_room_game_1353_Create(shooter, shooter);
    EXPECT_DOUBLE_EQ(Var(shooter, VAR_dirspeed), -5);
    EXPECT_DOUBLE_EQ(Var(shooter, VAR_homing), 0);
    EXPECT_DOUBLE_EQ(Var(shooter, VAR_side), 3);
}

TEST_F(LevelCreationCodes, TheCabinsTurnIntoTheirReflectorTypes) {
    CInstance* swap = PlacedAt(o_cabine_swap, 4712, 6192);
    CInstance* spark = PlacedAt(o_cabine_swap, 4552, 6224);
    ASSERT_NE(swap, nullptr);
    ASSERT_NE(spark, nullptr);
    // Instance ids are known only once the room exists, so the expected pairs are built here. Both
    // lists are sorted because the order in which the cabins ran is not part of the check.
    // Comparing whole lists also catches surplus events: if the spark cabin had run user event 2
    // as well, there would be three pairs against two.
    std::vector<std::pair<double, int>> expected = {{swap->m_id, 2}, {spark->m_id, 3}};
    std::sort(expected.begin(), expected.end());
    auto events = g_cabinEvents;
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, expected) << "user event 2 of the swap cabin, 3 of the spark cabin, once each";
}

}  // namespace
