// Paths: the polyline of CPath (straight and smooth, open and closed), its
// lengths and positions, the edits, the path table and the PATH chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// A fresh CPath is closed, so an open path has to be asked for, and this helper does so by
// default. Kind, closing and precision are set before the points, so the points arrive with the
// final settings in place.
CPath Make(std::vector<PathPoint> points, int32_t kind = PATH_STRAIGHT, bool closed = false, int32_t precision = 4) {
    CPath p;
    p.SetKind(kind);
    p.SetClosed(closed);
    p.SetPrecision(precision);
    p.SetPoints(points);
    return p;
}

struct At {
    double x, y, speed;
};
// GetPosition writes its results through pointers. Gathering them in one value lets a check name
// the part it needs.
At Position(const CPath& p, double t) {
    At a{};
    p.GetPosition(t, &a.x, &a.y, &a.speed);
    return a;
}

TEST(PathsCPath, NewPathIsEmptyStraightClosed) {
    CPath p;
    EXPECT_EQ(p.GetKind(), PATH_STRAIGHT);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
    // A path without points still answers: the origin, with speed 100.
    for (double t : {0.0, 0.5, 1.0}) {
        At a = Position(p, t);
        EXPECT_EQ(a.x, 0);
        EXPECT_EQ(a.y, 0);
        EXPECT_EQ(a.speed, 100);
    }
}

TEST(PathsCPath, OpenAndClosedStraightLengths) {
    CPath open = Make({{0, 0, 100}, {100, 0, 100}});
    EXPECT_EQ(open.GetLength(), 100);
    EXPECT_EQ(Position(open, 0.25).x, 25);
    CPath closed = Make({{0, 0, 100}, {100, 0, 100}}, PATH_STRAIGHT, true);
    // Closing adds the way back to the start. For two points that is 100 out and 100 back, and the
    // start appears a second time as the third computed point.
    EXPECT_EQ(closed.GetLength(), 200);
    EXPECT_EQ(closed.GetComputedCount(), 3);
    // 0.75 of 200 is 150, which is 50 past the turn at x = 100 and so back at x = 50.
    EXPECT_EQ(Position(closed, 0.75).x, 50);
    EXPECT_EQ(Position(closed, 0.75).y, 0);
    CPath square = Make({{0, 0, 100}, {30, 0, 100}, {30, 40, 100}}, PATH_STRAIGHT, true);
    EXPECT_EQ(square.GetLength(), 120);  // 30 + 40 + 50
    // A computed point's length is the distance from the start up to that point. Point 2 has 30 +
    // 40 = 70, and the closing point has the whole 120.
    EXPECT_EQ(square.GetComputedPoint(3).length, 120);
    EXPECT_EQ(square.GetComputedPoint(2).length, 70);
}

TEST(PathsCPath, PositionsAtTheEndsAndBetween) {
    // Two sides of 10 make a length of 20. At 0.75 the distance is 15, which is 5 into the second
    // side, giving (10, 5) and a speed halfway from 50 to 0, so 25. Positions outside 0 to 1 are
    // held to the ends, and NaN counts as the start, although it compares false with both limits.
    CPath p = Make({{0, 0, 100}, {10, 0, 50}, {10, 10, 0}});
    struct Case {
        double t, x, y, speed;
    } cases[] = {{-1, 0, 0, 100}, {0, 0, 0, 100}, {NAN, 0, 0, 100}, {0.25, 5, 0, 75}, {0.5, 10, 0, 50},
                 {0.75, 10, 5, 25}, {1, 10, 10, 0}, {7, 10, 10, 0}};
    for (const Case& c : cases) {
        At a = Position(p, c.t);
        EXPECT_DOUBLE_EQ(a.x, c.x) << c.t;
        EXPECT_DOUBLE_EQ(a.y, c.y) << c.t;
        EXPECT_DOUBLE_EQ(a.speed, c.speed) << c.t;
    }
    EXPECT_DOUBLE_EQ(p.GetX(0.75), 10);
    EXPECT_DOUBLE_EQ(p.GetY(0.75), 5);
    EXPECT_DOUBLE_EQ(p.GetSpeed(0.25), 75);
    // Repeated points give segments of length 0: the point itself.
    CPath repeated = Make({{0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {8, 0, 100}});
    EXPECT_DOUBLE_EQ(Position(repeated, 0.5).x, 4);
    CPath single = Make({{3, 4, 60}});
    // With one point there is no length to go along, so any position gives that point and its
    // speed.
    EXPECT_EQ(Position(single, 0.7).x, 3);
    EXPECT_EQ(Position(single, 0.7).speed, 60);
}

TEST(PathsCPath, SmoothPiecesOfShortSidesGetOnePointEach) {
    // Points at most 8 apart: each piece adds M = (P + 6C + N) / 8 alone.
    std::vector<PathPoint> pts = {{0, 0, 100}, {8, 0, 100}, {8, 8, 50}, {0, 8, 100}};
    // The sides are too short to be divided, so the three precisions must give the same curve.
    for (int precision : {1, 4, 8}) {
        CPath closed = Make(pts, PATH_SMOOTH, true, precision);
        ASSERT_EQ(closed.GetComputedCount(), 5) << precision;
        for (int i = 0; i < 4; ++i) {
            // Piece i is centred on point i + 1, and the indices wrap round for a closed path. For
            // i = 0, x is (0 + 6 * 8 + 8) / 8 = 7 and speed is (100 + 600 + 50) / 8 = 93.75.
            const PathPoint &p = pts[(i + 0) % 4], &c = pts[(i + 1) % 4], &n = pts[(i + 2) % 4];
            const PathComputedPoint& m = closed.GetComputedPoint(i);
            EXPECT_FLOAT_EQ(m.x, (p.x + 6 * c.x + n.x) / 8) << precision << " " << i;
            EXPECT_FLOAT_EQ(m.y, (p.y + 6 * c.y + n.y) / 8) << precision << " " << i;
            EXPECT_FLOAT_EQ(m.speed, (p.speed + 6 * c.speed + n.speed) / 8) << precision << " " << i;
        }
        // Four pieces give four points, and the fifth repeats the first to close the curve.
        EXPECT_EQ(closed.GetComputedPoint(4).x, closed.GetComputedPoint(0).x);
        // Open: the first point, the two inner pieces, the last point.
        CPath open = Make(pts, PATH_SMOOTH, false, precision);
        ASSERT_EQ(open.GetComputedCount(), 4) << precision;
        EXPECT_EQ(open.GetComputedPoint(0).x, 0);
        EXPECT_FLOAT_EQ(open.GetComputedPoint(1).x, (0 + 6 * 8 + 8) / 8.0f);
        EXPECT_EQ(open.GetComputedPoint(3).y, 8);
    }
}

TEST(PathsCPath, SmoothEdgeCases) {
    // Two points open: the straight segment.
    CPath two = Make({{0, 0, 100}, {50, 0, 100}}, PATH_SMOOTH);
    EXPECT_EQ(two.GetComputedCount(), 2);
    EXPECT_EQ(two.GetLength(), 50);
    // Open, precision 0: straight from the first point to the last.
    CPath flat = Make({{0, 0, 100}, {50, 50, 100}, {100, 0, 100}}, PATH_SMOOTH, false, 0);
    EXPECT_EQ(flat.GetComputedCount(), 2);
    EXPECT_EQ(flat.GetComputedPoint(1).x, 100);
    // Closed, precision 0: the first piece's start alone.
    CPath dot = Make({{0, 0, 100}, {50, 50, 100}, {100, 0, 100}}, PATH_SMOOTH, true, 0);
    ASSERT_EQ(dot.GetComputedCount(), 1);
    // A piece starts halfway between its first two points, here (0 + 50) / 2 = 25.
    EXPECT_EQ(dot.GetComputedPoint(0).x, 25);
    EXPECT_EQ(dot.GetLength(), 0);
    // A long piece is subdivided at most 2^precision - 1 times, in order along the curve.
    CPath curve = Make({{0, 0, 100}, {100000, 0, 100}, {100000, 100000, 100}}, PATH_SMOOTH, false, 8);
    // An open path of three points has one inner piece. At precision 8 it gives up to 2^8 - 1 =
    // 255 points, and the two end points are added to that.
    EXPECT_EQ(curve.GetComputedCount(), 2 + 255);
    for (int i = 1; i < curve.GetComputedCount(); ++i)
        EXPECT_GE(curve.GetComputedPoint(i).length, curve.GetComputedPoint(i - 1).length);
    CPath coarse = Make({{0, 0, 100}, {100000, 0, 100}, {100000, 100000, 100}}, PATH_SMOOTH, false, 2);
    // Precision 2 limits the same piece to 2^2 - 1 = 3 points.
    EXPECT_EQ(coarse.GetComputedCount(), 2 + 3);
}

TEST(PathsCPath, KindAndPrecisionClamps) {
    CPath p;
    struct {
        // Precision is held to the range 0 to 8. A kind is not clamped to the nearest one:
        // whatever is not 1 becomes straight, so 5 does not end up as smooth.
        int32_t set, stored;
    } precisions[] = {{12, 8}, {-3, 0}, {5, 5}, {8, 8}, {0, 0}};
    for (auto c : precisions) {
        p.SetPrecision(c.set);
        EXPECT_EQ(p.GetPrecision(), c.stored) << c.set;
    }
    struct {
        int32_t set, stored;
    } kinds[] = {{5, PATH_STRAIGHT}, {1, PATH_SMOOTH}, {-1, PATH_STRAIGHT}, {0, PATH_STRAIGHT}};
    for (auto c : kinds) {
        p.SetKind(c.set);
        EXPECT_EQ(p.GetKind(), c.stored) << c.set;
    }
}

TEST(PathsCPath, PointEdits) {
    CPath p;
    // The path must be open for the lengths below. Closed, the way back from (10, 10) to (0, 0)
    // would be added to the 20.
    p.SetClosed(false);
    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(p.AddPoint(10, 0, 100), 1);
    p.InsertPoint(2, 10, 10, 100);  // at the count: appends
    p.InsertPoint(4, 99, 99, 100);  // past it: nothing
    p.InsertPoint(-1, 99, 99, 100);
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetLength(), 20);
    p.InsertPoint(1, 0, 10, 100);
    EXPECT_EQ(p.GetPoint(1).y, 10);
    p.ChangePoint(1, 5, 0, 40);
    // Index 4 is one past the last of the four points, so nothing changes.
    p.ChangePoint(4, 1, 1, 1);
    EXPECT_EQ(p.GetPoint(1).speed, 40);
    p.DeletePoint(1);
    // The deletion just before left three points, so index 3 is out of range and the count stays
    // at 3.
    p.DeletePoint(3);
    EXPECT_EQ(p.GetCount(), 3);
    const PathPoint& outside = p.GetPoint(3);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.speed, 1);
    p.Reverse();
    EXPECT_EQ(p.GetPoint(0).y, 10);
    p.Shift(1, 2);
    // After the reversal the first point is (10, 10), and the shift by (1, 2) makes it (11, 12).
    EXPECT_EQ(p.GetPoint(0).x, 11);
    EXPECT_EQ(p.GetPoint(0).y, 12);
    EXPECT_EQ(p.GetLength(), 20);  // recomputed, unchanged by a shift
    // The source grows while it is being read, so the append has to work from the three points
    // there at the start.
    p.Append(&p);                  // onto itself: the points twice
    EXPECT_EQ(p.GetCount(), 6);
    p.Append(nullptr);
    EXPECT_EQ(p.GetCount(), 6);
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
}

TEST(PathsCPath, TransformsAboutTheCentre) {
    CPath p = Make({{0, 0, 100}, {20, 0, 100}, {20, 10, 100}});
    float cx, cy;
    p.GetCentre(&cx, &cy);
    // The centre is the middle of the bounding box, 0 to 20 across and 0 to 10 down. The mean of
    // the three points would be about (13.3, 3.3).
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(cy, 5);
    // Mirroring reflects x about the centre, so 0 becomes 2 * 10 - 0 = 20. Flip does the same with
    // y about 5.
    p.Mirror();
    EXPECT_EQ(p.GetPoint(0).x, 20);
    EXPECT_EQ(p.GetPoint(2).x, 0);
    p.Flip();
    EXPECT_EQ(p.GetPoint(2).y, 0);
    EXPECT_EQ(p.GetPoint(0).y, 10);
    p.Rescale(2, 3);
    // Scaling works from the centre outwards. The point is at (20, 10) by now, so x is 10 + 10 * 2
    // = 30 and y is 5 + 5 * 3 = 20.
    EXPECT_EQ(p.GetPoint(0).x, 30);
    EXPECT_EQ(p.GetPoint(0).y, 20);
    CPath r = Make({{0, 0, 100}, {10, 0, 100}});
    r.Rotate(90);  // counter-clockwise on the screen: the right end goes up
    // The centre is (5, 0) and y grows downwards, so the right end, 5 away from it, moves to (5,
    // -5).
    EXPECT_NEAR(r.GetPoint(1).x, 5, 1e-5);
    EXPECT_NEAR(r.GetPoint(1).y, -5, 1e-5);
    CPath none;
    none.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
}

// ---- The table and the chunk ---------------------------------------------------------

class PathsTable : public WorldTest {
protected:
    // The path table is global, so it is emptied here to let the next test count from 0. The base
    // version has to be called by hand because this one overrides it.
    void TearDown() override {
        Path_Free();
        WorldTest::TearDown();
    }
};

TEST_F(PathsTable, ChunkEntriesAndEmptySlots) {
    form_.addPath({.name = "p_a", .kind = 1, .closed = true, .precision = 6, .points = {{1, 2, 30}, {4, 5, 60}}});
    form_.addEmptySlot("PATH");
    form_.addPath({.name = "p_b", .points = {{0, 0, 100}, {3, 4, 100}}});
    form_.addPath({.name = "p_a", .points = {{0, 0, 100}}});
    form_.addPath({.name = "p_deep", .precision = 1000000, .points = {{0, 0, 100}}});
    Load();
    // The count includes the empty slot, so it is the limit for indices and not the number of
    // paths.
    ASSERT_EQ(Path_GetCount(), 5);
    CPath* a = Path_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKind(), PATH_SMOOTH);
    EXPECT_TRUE(a->GetClosed());
    EXPECT_EQ(a->GetPrecision(), 6);
    ASSERT_EQ(a->GetCount(), 2);
    EXPECT_EQ(a->GetPoint(1).x, 4);
    EXPECT_EQ(a->GetPoint(1).speed, 60);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Get(1), nullptr);
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(2), "p_b");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    EXPECT_FALSE(Path_Get(2)->GetClosed());
    EXPECT_EQ(Path_Get(2)->GetLength(), 5);
    EXPECT_EQ(Path_Find("p_a"), 0);  // the first of two equal names
    EXPECT_EQ(Path_Find("P_A"), -1);
    EXPECT_EQ(Path_Find("missing"), -1);
    // A stored precision deeper than the limit is taken as the limit.
    EXPECT_EQ(Path_Get(4)->GetPrecision(), PATH_MAX_PRECISION);
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    // Once slot 0 is deleted, the search goes on to the second path of that name.
    EXPECT_EQ(Path_Find("p_a"), 3);  // empty slots are not found
}

TEST_F(PathsTable, AddDuplicateAssignDelete) {
    form_.addPath({.name = "p_a", .points = {{0, 0, 100}, {10, 0, 100}}});
    form_.addEmptySlot("PATH");
    Load();
    int32_t added = Path_Add();
    // The new path goes to the end, at 2, although slot 1 is empty. A free slot is not used again.
    EXPECT_EQ(added, 2);
    EXPECT_STREQ(Path_GetName(2), "__newpath2");
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(Path_Get(2)->GetCount(), 0);
    EXPECT_TRUE(Path_Get(2)->GetClosed());

    EXPECT_EQ(Path_Duplicate(1), -1);  // empty: nothing added
    EXPECT_EQ(Path_GetCount(), 3);
    int32_t copy = Path_Duplicate(0);
    EXPECT_EQ(copy, 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_EQ(Path_Get(3)->GetLength(), 10);

    EXPECT_TRUE(Path_Assign(1, 0));  // into the empty slot: a path without a name
    ASSERT_TRUE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "");
    EXPECT_EQ(Path_Get(1)->GetLength(), 10);
    EXPECT_FALSE(Path_Assign(9, 0));
    EXPECT_FALSE(Path_Assign(0, 9));
    // A source or target past the table just gives false. Of the failing assignments here, only
    // the one from a path to itself raises an error.
    EXPECT_FALSE(g_ErrorShown);
    EXPECT_FALSE(Path_Assign(0, 0));
    EXPECT_NE(LastError().find("ERROR: Can not assign a path to itself!"), std::string::npos);

    EXPECT_TRUE(Path_Delete(2));
    EXPECT_EQ(Path_Find("__newpath2"), -1);
    // Deleting path 2 leaves the count at 4, so 4 is the next index, and the indices already
    // handed out keep their meaning.
    EXPECT_EQ(Path_Add(), 4);  // slots never move: adding appends
}

TEST_F(PathsTable, EntryWithoutANameHasAnEmptyName) {
    form_.addPath({.points = {{0, 0, 100}, {6, 8, 100}}});
    Load();
    ASSERT_TRUE(Path_Exists(0));
    EXPECT_STREQ(Path_GetName(0), "");
    EXPECT_EQ(Path_Get(0)->GetLength(), 10);
    EXPECT_EQ(Path_Find(""), -1);
}

// Truncated and bit-flipped PATH chunks either load or end as a corrupt file.
struct Corrupt {};
// The handler must not return, since a load can't go on after finding corrupt data. Throwing ends
// just the one load, where the normal course would be to exit the program.
[[noreturn]] void ThrowCorrupt(const char*) { throw Corrupt{}; }

TEST(PathsChunkFuzz, DamagedPathChunksNeverCrash) {
    // This test has no fixture, so it makes this call itself.
    Variable_InitBuiltIns();
    fw::Form f;
    f.addPath({.name = "p_a", .kind = 1, .closed = true, .precision = 8, .points = {{0, 0, 100}, {9000, 40, 50}, {-300, 7000, 100}}});
    f.addEmptySlot("PATH");
    f.addPath({.name = "p_b", .points = {{1, 1, 100}, {2, 2, 100}}});
    fw::Image base = f.build();
    ASSERT_FALSE(base.empty());
    Form_SetCorruptHandler(ThrowCorrupt);
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(19);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
        fw::Image image = base;
        // One round in four cuts the image short, to any length from 0 up to one byte less than
        // the whole. The others flip up to three bits, since the same bit may be hit twice and so
        // restored.
        if (round % 4 == 0) {
            image.resize(random() % image.size());
        } else {
            for (int k = 0; k < 3; ++k) image[random() % image.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (round % 4 == 3) {
                // Each fourth round also overwrites one aligned word with a value close to the
                // largest int32_t, which single flips would rarely produce. Dividing the size by 4
                // first keeps the whole word inside the image.
                size_t at = (random() % (image.size() / 4)) * 4;
                uint32_t big = 0x7FFFFF00u + static_cast<uint32_t>(random() % 256);
                std::memcpy(&image[at], &big, 4);
            }
        }
        // A load that threw may have left part of a table behind, so each round starts by emptying
        // it.
        Path_Free();
        try {
            Form_ProcessChunks(image.data(), image.size());
            ++loaded;
            for (int32_t i = 0; i < Path_GetCount(); ++i)
                if (CPath* p = Path_Get(i)) {
                    // Damage may change the stored precision, but a path that loads must still
                    // keep to the limit. Asking for a position then makes it use its computed
                    // points.
                    EXPECT_LE(p->GetPrecision(), PATH_MAX_PRECISION);
                    double x, y, s;
                    p->GetPosition(0.5, &x, &y, &s);
                }
        } catch (const Corrupt&) {
            ++refused;
        }
        // This runs whether the load finished or threw, and while the image of this round is still
        // alive.
        Form_FreeResources();
    }
    // The handler is global, so the throwing one must not stay set for later tests.
    Form_SetCorruptHandler(nullptr);
    // Both outcomes have to occur. If each image loaded, or each was refused, the damage would be
    // testing only one side.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
