// ds_grid: cells, regions, disks, grid regions, statistics, searches, sort,
// shuffle, text and resizes.
#include "DSTestUtil.h"
#include "Files/Base/Random.h"

namespace {

// Tests the grid built-ins by filling small grids, running one operation and comparing all cells
// as text. Cells prints one row per y, so an expected string reads like the grid seen from above,
// while the calls take x before y. Most tests run several operations on the same grid, so an
// expected value often depends on the steps before it. Shuffling is checked through the shared
// random generator, by counting how many numbers it used.
class DsGrid : public DSTest {
protected:
    // The cells row by row: "a,b,c/d,e,f".
    std::string Cells(int g) {
        // The id must name a live grid, since the pointer is used without a check.
        CDS_Grid* grid = g_DSGrids.Get(g);
        std::string out;
        for (int y = 0; y < grid->Height(); ++y) {
            if (y) out += "/";
            for (int x = 0; x < grid->Width(); ++x) out += (x ? "," : "") + Show(grid->Cell(x, y));
        }
        return out;
    }
};

TEST_F(DsGrid, CreateSetGetAndBounds) {
    int g = Id("ds_grid_create", {3, 2});
    EXPECT_EQ(Cells(g), "0,0,0/0,0,0");
    EXPECT_EQ(Call("ds_grid_width", {g}).real(), 3);
    EXPECT_EQ(Call("ds_grid_height", {g}).real(), 2);
    // Out-of-bounds writes are reported on standard output rather than as an error, so the capture
    // has to start before them.
    testing::internal::CaptureStdout();
    Call("ds_grid_set", {g, 3, 0, 1});
    Call("ds_grid_add", {g, -1, 1, 1});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Grid " + std::to_string(g) + ", index out of bounds writing [3,0] - size is [3,2]\n"),
              std::string::npos);
    EXPECT_NE(out.find("index out of bounds writing [-1,1] - size is [3,2]"), std::string::npos);
    EXPECT_EQ(Cells(g), "0,0,0/0,0,0");
    EXPECT_EQ(Call("ds_grid_get", {g, 3, 0}).real(), 0);
    // The pre form returns the value just written, the post form the one it replaced: writing "m"
    // over "n" returns "n".
    EXPECT_EQ(Call("ds_grid_set_pre", {g, 1, 1, "n"}).str(), "n");
    EXPECT_EQ(Call("ds_grid_set_post", {g, 1, 1, "m"}).str(), "n");
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).str(), "m");
}

TEST_F(DsGrid, RegionsAndDisks) {
    int g = Id("ds_grid_create", {3, 2});
    // The corners may come in either order: (2,1) to (0,0) covers the whole grid.
    Call("ds_grid_set_region", {g, 2, 1, 0, 0, 7});
    EXPECT_EQ(Cells(g), "7,7,7/7,7,7");
    Call("ds_grid_clear", {g, 0});
    // A region is cut to the grid, so -5 to 0 on both axes leaves just cell (0,0).
    Call("ds_grid_set_region", {g, -5, -5, 0, 0, 7});
    EXPECT_EQ(Cells(g), "7,0,0/0,0,0");
    // Adding 2 to the first two cells turns 7,0,0 into 9,2,0, and multiplying the row by 3 gives
    // 27,6,0.
    Call("ds_grid_add_region", {g, 0, 0, 1, 0, 2});
    Call("ds_grid_multiply_region", {g, 0, 0, 2, 0, 3});
    EXPECT_EQ(Cells(g), "27,6,0/0,0,0");
    int d = Id("ds_grid_create", {3, 3});
    // A cell belongs to the disk when its distance from the centre is at most the radius. Corners
    // are about 1.414 away, so radius 1 leaves them out and 1.5 takes them in.
    Call("ds_grid_set_disk", {d, 1, 1, 1, 5});
    EXPECT_EQ(Cells(d), "0,5,0/5,5,5/0,5,0");
    Call("ds_grid_set_disk", {d, 1, 1, 1.5, 6});
    EXPECT_EQ(Cells(d), "6,6,6/6,6,6/6,6,6");
    // A negative radius touches nothing, not even the centre, and a disk wholly off the grid is
    // ignored.
    Call("ds_grid_set_disk", {d, 1, 1, -1, 0});
    Call("ds_grid_set_disk", {d, 50, 50, 2, 0});
    EXPECT_EQ(Cells(d), "6,6,6/6,6,6/6,6,6");
    Call("ds_grid_add_disk", {d, 0, 0, 0, 1});
    // Radius 0 has just raised (0,0) from 6 to 7. The disk around that corner holds three cells on
    // the grid: 7 + 6 + 6 = 19.
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {d, 0, 0, 1}).real(), 19);
    EXPECT_EQ(Call("ds_grid_get_disk_max", {d, 0, 0, 1}).real(), 7);
}

TEST_F(DsGrid, AddAndMultiplyByKind) {
    int g = Id("ds_grid_create", {2, 1});
    Call("ds_grid_set", {g, 0, 0, "ab"});
    // Text added to text joins, text multiplied by a number stays as it was, and a number added to
    // text replaces it.
    Call("ds_grid_add", {g, 0, 0, "cd"});
    EXPECT_EQ(Call("ds_grid_get", {g, 0, 0}).str(), "abcd");
    Call("ds_grid_multiply", {g, 0, 0, 2});
    EXPECT_EQ(Call("ds_grid_get", {g, 0, 0}).str(), "abcd");
    Call("ds_grid_add", {g, 0, 0, 1});
    EXPECT_EQ(Call("ds_grid_get", {g, 0, 0}).real(), 1);
    // Joined text is not cut.
    std::string big(1500, 'x');
    Call("ds_grid_set", {g, 1, 0, big});
    Call("ds_grid_add", {g, 1, 0, "y"});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 0}).str(), big + "y");
}

TEST_F(DsGrid, StatisticsFollowTheFirstCellsKind) {
    int g = Id("ds_grid_create", {3, 1});
    Call("ds_grid_set", {g, 0, 0, 1});
    Call("ds_grid_set", {g, 1, 0, "z"});
    Call("ds_grid_set", {g, 2, 0, 3});
    // The first cell is a real, so maximum and minimum pass over "z" and look at 1 and 3.
    EXPECT_EQ(Call("ds_grid_get_max", {g, 0, 0, 2, 0}).real(), 3);
    EXPECT_EQ(Call("ds_grid_get_min", {g, 0, 0, 2, 0}).real(), 1);
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 2, 0}).real(), 4);
    Call("ds_grid_set", {g, 1, 0, 2});
    Call("ds_grid_set", {g, 2, 0, "s"});
    // Text counts in neither the total nor the divisor: 1, 2 and "s" give 3 / 2 = 1.5.
    EXPECT_EQ(Call("ds_grid_get_mean", {g, 0, 0, 2, 0}).real(), 1.5);
    Call("ds_grid_set", {g, 0, 0, "a"});
    Call("ds_grid_set", {g, 1, 0, 5});
    Call("ds_grid_set", {g, 2, 0, "c"});
    // With text in the first cell the maximum compares texts and skips the 5, while the mean still
    // uses only the numbers.
    EXPECT_EQ(Call("ds_grid_get_max", {g, 0, 0, 2, 0}).str(), "c");
    EXPECT_EQ(Call("ds_grid_get_mean", {g, 0, 0, 2, 0}).real(), 5);
    // Nothing visited: the result is left as it was.
    EXPECT_EQ(Call("ds_grid_get_max", {g, 10, 10, 12, 12}).real(), 0);
}

TEST_F(DsGrid, SearchesWalkXOuter) {
    int g = Id("ds_grid_create", {4, 4});
    Call("ds_grid_set", {g, 2, 0, "v"});
    Call("ds_grid_set", {g, 1, 3, "v"});
    // Column x = 1 is searched in full before x = 2, so (1,3) is found ahead of (2,0). A
    // row-by-row search would return 2 and 0 instead.
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 3, 3, "v"}).real(), 1);
    EXPECT_EQ(Call("ds_grid_value_y", {g, 0, 0, 3, 3, "v"}).real(), 3);
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 0, 3, 3, "v"}).real(), 1);
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 0, 3, 3, "w"}).real(), 0);
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 3, 3, "w"}).real(), -1);
    EXPECT_EQ(Call("ds_grid_value_disk_x", {g, 2, 0, 1, "v"}).real(), 2);
    // The nearest "v" is at (1,3), two cells from the centre and so outside radius 1.
    EXPECT_EQ(Call("ds_grid_value_disk_exists", {g, 3, 3, 1, "v"}).real(), 0);
}

TEST_F(DsGrid, GridRegionsHandleOverlap) {
    int g = Id("ds_grid_create", {3, 1});
    Call("ds_grid_set", {g, 0, 0, 1});
    Call("ds_grid_set", {g, 1, 0, 2});
    Call("ds_grid_set", {g, 2, 0, 3});
    // Source and target overlap in one grid. Copying left to right in place would read cell 1
    // after overwriting it and give 1,1,1; the next call tests the opposite direction.
    Call("ds_grid_set_grid_region", {g, g, 0, 0, 1, 0, 1, 0});
    EXPECT_EQ(Cells(g), "1,1,2");
    Call("ds_grid_set_grid_region", {g, g, 1, 0, 2, 0, 0, 0});
    EXPECT_EQ(Cells(g), "1,2,2");
    int src = Id("ds_grid_create", {2, 2});
    Call("ds_grid_set_region", {src, 0, 0, 1, 1, 10});
    // Source column 1 lands on x = 0, giving 1 + 10 = 11, and the second source row falls below
    // the one-row grid.
    Call("ds_grid_add_grid_region", {g, src, 0, 0, 1, 1, -1, 0});  // the left column falls off
    EXPECT_EQ(Cells(g), "11,2,2");
    Call("ds_grid_multiply_grid_region", {g, src, 0, 0, 1, 1, 2, 0});  // cut at the right edge
    EXPECT_EQ(Cells(g), "11,2,20");
    Call("ds_grid_set_grid_region", {g, 99, 0, 0, 1, 1, 0, 0});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

TEST_F(DsGrid, SortMovesWholeRows) {
    int g = Id("ds_grid_create", {2, 3});
    Call("ds_grid_set", {g, 0, 0, 3});
    Call("ds_grid_set", {g, 0, 1, "b"});
    Call("ds_grid_set", {g, 0, 2, 1});
    Call("ds_grid_set", {g, 1, 0, "r0"});
    Call("ds_grid_set", {g, 1, 1, "r1"});
    Call("ds_grid_set", {g, 1, 2, "r2"});
    // Ascending puts text before numbers here, the reverse of ds_list_sort. The second column tags
    // each row, to show that it moves along with its key.
    Call("ds_grid_sort", {g, 0, 1});
    EXPECT_EQ(Cells(g), "\"b\",\"r1\"/1,\"r2\"/3,\"r0\"");
    Call("ds_grid_sort", {g, 0, 0});
    EXPECT_EQ(Cells(g), "3,\"r0\"/1,\"r2\"/\"b\",\"r1\"");
    std::string before = Cells(g);
    // Each of these calls is ignored: a column left or right of the grid, a missing direction, and
    // a column given as text.
    Call("ds_grid_sort", {g, -1, 1});
    Call("ds_grid_sort", {g, 2, 1});
    Call("ds_grid_sort", {g, 0});
    Call("ds_grid_sort", {g, "0", 1});
    EXPECT_EQ(Cells(g), before);
}

TEST_F(DsGrid, ShuffleDrawsThirtyTwoNumbersPerCell) {
    int g = Id("ds_grid_create", {3, 2});
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) Call("ds_grid_set", {g, x, y, x * 10 + y});
    Random_SetSeed(3);
    Call("ds_grid_shuffle", {g});
    // The draw after the shuffle must equal the draw after 32 * 6 = 192 plain ones from the same
    // seed. Code that replays a seed depends on this count, so a shuffle using fewer numbers would
    // change later results.
    uint32_t after = Random_Next();
    Random_SetSeed(3);
    for (int i = 0; i < 32 * 6; ++i) Random_Next();
    EXPECT_EQ(after, Random_Next());
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 2, 1}).real(), 0 + 1 + 10 + 11 + 20 + 21);
}

TEST_F(DsGrid, TextRoundTripAndResize) {
    int g = Id("ds_grid_create", {3, 3});
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) Call("ds_grid_set", {g, x, y, x + 3 * y});
    Call("ds_grid_set", {g, 2, 2, "s"});
    std::string text = Call("ds_grid_write", {g}).str();
    // The first 24 digits are three 32-bit little-endian numbers: a leading tag, then width 3 and
    // height 3.
    EXPECT_EQ(text.substr(0, 24), "590200000300000003000000");
    int other = Id("ds_grid_create", {1, 1});
    Call("ds_grid_read", {other, text});
    EXPECT_EQ(Cells(other), Cells(g));
    // Text with another kind's leading tag is refused and the old cells stay.
    Call("ds_grid_read", {other, "2D01000000000000"});
    EXPECT_EQ(Cells(other), Cells(g));
    // Cells keep their x and y when the size changes, so the 2 by 2 corner holds 0,1 and 3,4.
    // Growing to width 3 afterwards fills the new cell with 0 rather than the old 2.
    Call("ds_grid_resize", {g, 2, 2});
    EXPECT_EQ(Cells(g), "0,1/3,4");
    Call("ds_grid_resize", {g, 3, 1});
    EXPECT_EQ(Cells(g), "0,1,0");
    Call("ds_grid_resize", {g, 0, 5});
    EXPECT_TRUE(g_ErrorShown);  // fatal
    EXPECT_NE(std::string(g_ErrorLast).find("Error: Can not resize a grid with a dimension of 0"), std::string::npos);
    EXPECT_EQ(Cells(g), "0,1,0");
}

}  // namespace

namespace {

// A negative width becomes 0 while the height of 4 is kept, as the written text shows. Operations
// on such a grid must find no cells and change nothing.
TEST_F(DsGrid, NegativeSizesMakeAnEmptyGrid) {
    int g = Id("ds_grid_create", {-3, 4});
    EXPECT_EQ(Call("ds_grid_width", {g}).real(), 0);
    EXPECT_EQ(Call("ds_grid_get", {g, 0, 0}).real(), 0);
    Call("ds_grid_set_region", {g, 0, 0, 5, 5, 1});
    Call("ds_grid_shuffle", {g});
    EXPECT_EQ(Call("ds_grid_write", {g}).str(), "590200000000000004000000");
}

}  // namespace
