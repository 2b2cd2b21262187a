// Live tiles: the room's tile operations and the tile built-ins on the
// current room (layer finding, edges, layer deletion, depth order, ids).
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "Files/Room/Room_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "WorldFixture.h"

// Calls the tile built-ins by name on a live copy of room 0 and checks their results against the
// room's own tile array. A test first describes its room in form_, then calls Enter, which loads
// the file and points Run_Room at live_; the built-ins work on that room. Call finds and runs a
// routine, while Real and Ids unpack what it returned. Results stay in results_ until TearDown
// frees them.
void InitTileFunctions();

namespace {

class TilesTest : public world::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTileFunctions();
        // This is background 0, the one Add draws from; it has to be in form_ before Enter builds
        // the file.
        form_.addBackground({.name = "tiles", .page = form_.addPageEntry({.boundingWidth = 64, .boundingHeight = 64})});
    }
    void TearDown() override {
        for (Value& v : results_) Value_Free(&v);
        // live_ dies with the fixture, so the global pointer to it is cleared first.
        Run_Room = nullptr;
        Code_Function_Free();
        WorldTest::TearDown();
    }
    // Loads the file and plays room 0 as a live copy.
    void Enter() {
        Load();
        live_.CopyFrom(Room_Get(0), true);
        Run_Room = &live_;
    }
    Value& Call(const char* name, std::initializer_list<double> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        results_.emplace_back();
        Value& r = results_.back();
        // A routine that sets no result therefore reads as undefined, which the tests on empty
        // rooms rely on.
        r.kind = VALUE_UNDEFINED;
        std::vector<Value> values;
        for (double a : args) {
            values.emplace_back();
            Value_SetReal(&values.back(), a);
        }
        // An unknown name has already failed the expectation above but does not stop the test, so
        // this keeps -1 from indexing the table.
        if (id >= 0)
            g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, static_cast<int>(values.size()),
                                           values.empty() ? nullptr : values.data());
        return r;
    }
    double Real(const char* name, std::initializer_list<double> args) {
        Value& r = Call(name, args);
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        return r.real;
    }
    // Copies the first row of an array result. Anything else gives an empty list, so a test that
    // cares about an undefined result checks Kind itself.
    std::vector<double> Ids(const Value& v) {
        std::vector<double> out;
        if (v.Kind() != VALUE_ARRAY || !v.arr || v.arr->rowCount < 1) return out;
        for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].elements[i].real);
        return out;
    }
    // Takes the region at (0, 0) of background 0, sized w by h, and returns the new tile's id.
    int32_t Add(double x, double y, double depth, double w = 16, double h = 16) {
        return static_cast<int32_t>(Real("tile_add", {0, 0, 0, w, h, x, y, depth}));
    }

    CRoom live_;
    // A deque leaves its elements in place when it grows at the end, so a reference returned by
    // Call outlives later calls.
    std::deque<Value> results_;
};

TEST_F(TilesTest, LayerFindTakesTheNearerCentreAndTheFirstOfEquals) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t a = Add(0, 0, 100, 32, 32);   // centre (16, 16)
    const int32_t b = Add(10, 10, 100, 32, 32); // centre (26, 26)
    Add(0, 0, 50, 64, 64);                      // another layer
    // Both tiles cover (14, 14), but it is 2 away from a's centre on each axis and 12 away from
    // b's.
    EXPECT_EQ(Real("tile_layer_find", {100, 14, 14}), a);
    EXPECT_EQ(Real("tile_layer_find", {100, 24, 24}), b);
    // (21, 21) is 5 away on each axis from both (16, 16) and (26, 26).
    EXPECT_EQ(Real("tile_layer_find", {100, 21, 21}), a);  // the same distance: the earlier tile
    // Only the tile at depth 50 covers this point, and the search is limited to depth 100.
    EXPECT_EQ(Real("tile_layer_find", {100, 60, 5}), -1);
}

TEST_F(TilesTest, LeftAndTopEdgesAreInsideRightAndBottomOutside) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t t = Add(10, 20, 0, 16, 8);
    // The tile spans x from 10 to 26 and y from 20 to 28. The fractions show that points are not
    // rounded first: 25.9 would become 26 and miss, 9.99 would become 10 and hit.
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {25.9, 27.9, true}, {26, 20, false}, {10, 28, false}, {9.99, 20, false}};
    for (const Case& c : cases) EXPECT_EQ(Real("tile_layer_find", {0, c.x, c.y}) == t, c.inside) << c.x << "," << c.y;
    // A zero scale covers nothing.
    Call("tile_set_scale", {double(t), 0, 1});
    EXPECT_EQ(Real("tile_layer_find", {0, 12, 22}), -1);
}

TEST_F(TilesTest, DeleteAtRemovesEveryCoveringTileOfTheLayerKeepingOrder) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t keep1 = Add(100, 100, 5);
    Add(0, 0, 5), Add(4, 4, 5), Add(8, 8, 5);
    const int32_t other = Add(0, 0, 6);
    const int32_t keep2 = Add(200, 0, 5);
    // All three tiles added together cover (10, 10). The one at depth 6 covers it too but is on
    // another layer, and the two kept tiles of depth 5 lie elsewhere, on either side of the
    // deleted ones in the array.
    Call("tile_layer_delete_at", {5, 10, 10});
    EXPECT_EQ(Ids(Call("tile_get_ids", {})), (std::vector<double>{double(keep1), double(other), double(keep2)}));
}

TEST_F(TilesTest, DeletingTheLastTileFreesTheArrayAndAddingStartsWithTen) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t t = Add(0, 0, 0);
    Call("tile_delete", {double(t)});
    EXPECT_EQ(live_.m_pTiles, nullptr);
    EXPECT_EQ(live_.m_tileCapacity, 0);
    EXPECT_EQ(Real("tile_exists", {double(t)}), 0);
    Add(0, 0, 0);
    EXPECT_EQ(live_.m_tileCapacity, 10);
    // Many additions: the capacity keeps ahead of the count.
    for (int i = 0; i < 1000; ++i) Add(i, 0, 0);
    EXPECT_EQ(Real("tile_get_count", {}), 1001);
    EXPECT_GE(live_.m_tileCapacity, 1001);
}

TEST_F(TilesTest, IdsAtAMissingDepthGiveOneZero) {
    fw::Room r{.name = "r"};
    r.tiles = {{.depth = 100}, {.depth = 100}};
    form_.addRoom(r);
    Enter();
    // The room does have tiles, so the answer is still an array, and its single 0 is no tile's id.
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {50})), std::vector<double>{0});
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {100})).size(), 2u);
    // A room with no tiles gives no value at all.
    Call("tile_layer_delete", {100});
    EXPECT_EQ(Call("tile_get_ids_at_depth", {100}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("tile_get_ids", {}).Kind(), VALUE_UNDEFINED);
}

TEST_F(TilesTest, SetDepthTakesEffectAtTheNextSort) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t a = Add(0, 0, 10), b = Add(0, 0, 5), c = Add(0, 0, 1);
    // The stored depth changes at once, but the array keeps its order until SortTiles runs.
    Call("tile_set_depth", {double(c), 20});
    EXPECT_EQ(Ids(Call("tile_get_ids", {})), (std::vector<double>{double(a), double(b), double(c)}));
    EXPECT_EQ(Real("tile_get_depth", {double(c)}), 20);
    live_.SortTiles();
    // Larger depths come first: 20, 10, 5.
    EXPECT_EQ(Ids(Call("tile_get_ids", {})), (std::vector<double>{double(c), double(a), double(b)}));
    // Ties keep their order; an ordered array is left as it is.
    const int32_t d = Add(0, 0, 5);
    // The new tile joins at the end with b's depth, so 20, 10, 5, 5 is already in order.
    live_.SortTiles();
    EXPECT_EQ(Ids(Call("tile_get_ids", {})),
              (std::vector<double>{double(c), double(a), double(b), double(d)}));
}

// Thousands of tiles reached by id in a scattered order, through adds,
// deletions, layer deletions and depth sorts: every id finds the position a
// walk of the array finds.
TEST_F(TilesTest, ThousandsOfTilesAreFoundByIdThroughEveryChange) {
    form_.addRoom({.name = "r"});
    Enter();
    const int kTiles = 20000;
    std::vector<int32_t> ids;
    for (int k = 0; k < kTiles; ++k) ids.push_back(Add(k % 100, k / 100, k % 7));
    // Builds the expected positions from the array itself, then looks up every id ever added.
    // Deleted ids stay in the list on purpose: they must give -1.
    auto expectAll = [&] {
        std::unordered_map<int32_t, int32_t> at;
        for (int32_t i = 0; i < live_.m_tileCount; ++i) at.emplace(live_.m_pTiles[i].id, i);
        for (size_t k = 0; k < ids.size(); ++k) {
            // 7919 is prime and divides neither 20000 nor 21000, so the steps jump about yet reach
            // each id exactly once.
            const int32_t id = ids[(k * 7919) % ids.size()];
            auto found = at.find(id);
            ASSERT_EQ(live_.FindTileIndex(id), found == at.end() ? -1 : found->second) << id;
        }
    };
    expectAll();
    for (int k = 0; k < kTiles; k += 97) Call("tile_delete", {double(ids[k])});
    expectAll();
    Call("tile_layer_delete", {3});
    expectAll();
    // Gives every fifth tile its own negative depth, so the sort moves them behind the rest. Some
    // of these ids are already deleted, such as the one at k = 31, whose depth was 3.
    for (int k = 1; k < kTiles; k += 5) Call("tile_set_depth", {double(ids[k]), double(-k)});
    live_.SortTiles();
    expectAll();
    // These go in after the sort, so lookups must also work while the array is out of depth order.
    for (int k = 0; k < 1000; ++k) ids.push_back(Add(0, 0, 1));
    expectAll();
    // The tile of k = 2 escaped both deletions and kept its x of 2 % 100; k = 0 went in the first
    // pass.
    EXPECT_EQ(Real("tile_get_x", {double(ids[2])}), 2);
    EXPECT_EQ(Real("tile_exists", {double(ids[0])}), 0);
}

TEST_F(TilesTest, MissingTilesAndBackgroundsReport) {
    form_.addRoom({.name = "r"});
    Enter();
    Call("tile_delete", {12345});
    EXPECT_NE(LastError().find("Tile does not exist."), std::string::npos);
    // A getter on a missing tile still returns a real 0, while tile_add and tile_get_id answer -1.
    EXPECT_EQ(Real("tile_get_x", {12345}), 0);
    EXPECT_EQ(Real("tile_add", {3, 0, 0, 16, 16, 0, 0, 0}), -1);
    EXPECT_NE(LastError().find("Background does not exist."), std::string::npos);
    EXPECT_EQ(Real("tile_get_id", {7}), -1);
}

TEST_F(TilesTest, PropertiesRoundTripAndLayerOperations) {
    form_.addRoom({.name = "r"});
    Enter();
    const int32_t t = Add(1, 2, 7);
    // tile_get_id takes a position in the array, not an id.
    EXPECT_EQ(t, static_cast<int32_t>(Real("tile_get_id", {0})));
    Call("tile_set_position", {double(t), 5.5, 6.5});
    Call("tile_set_region", {double(t), 1.5, 2.5, 3, 4});
    Call("tile_set_blend", {double(t), 0x123456});
    Call("tile_set_alpha", {double(t), 2});
    Call("tile_set_visible", {double(t), 0.4});
    EXPECT_EQ(Real("tile_get_x", {double(t)}), 5.5);
    EXPECT_EQ(Real("tile_get_left", {double(t)}), 2);  // halves to even
    EXPECT_EQ(Real("tile_get_top", {double(t)}), 2);
    EXPECT_EQ(Real("tile_get_blend", {double(t)}), 0x123456);
    EXPECT_EQ(Real("tile_get_alpha", {double(t)}), 2);  // not clamped
    EXPECT_EQ(Real("tile_get_visible", {double(t)}), 0);
    Call("tile_layer_show", {7});
    EXPECT_EQ(Real("tile_get_visible", {double(t)}), 1);
    Call("tile_layer_shift", {7, 10, -2});
    // 6.5 shifted by -2.
    EXPECT_EQ(Real("tile_get_y", {double(t)}), 4.5);
    Call("tile_layer_depth", {7, 9});
    EXPECT_EQ(Real("tile_get_depth", {double(t)}), 9);
    // The layer now lies at depth 9, so hiding 7 would no longer reach the tile.
    Call("tile_layer_hide", {9});
    EXPECT_EQ(Real("tile_get_visible", {double(t)}), 0);
}

TEST_F(TilesTest, StoredTilesKeepTheirIdsAndNewOnesFollowTheCounter) {
    fw::Room r{.name = "r"};
    r.tiles = {{.x = 3, .depth = 1, .id = 10000005}};
    form_.addRoom(r);
    Enter();
    EXPECT_EQ(Real("tile_exists", {10000005}), 1);
    EXPECT_EQ(Real("tile_get_x", {10000005}), 3);
    const int32_t added = Add(0, 0, 0);
    // A new id at or below the stored one could end up shared by two tiles.
    EXPECT_GT(added, 10000005);
}

}  // namespace
