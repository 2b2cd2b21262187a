// The script, path and time line built-ins called by name on a loaded game:
// queries on present and missing resources, run-time paths and time lines,
// their edits and messages, and calls with wrong argument kinds and counts.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "Builtins/BuiltinTestUtil.h"
#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_VM.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"

// Declared by hand here, so a parameter list that differs from the definition's only shows up when
// the tests are linked. The fixtures call them to register the built-ins; from then on the tests
// reach each built-in by its name alone.
void InitScriptResourceFunctions();
void InitPathResourceFunctions();
void InitTimeLineResourceFunctions();
void InitSoundResourceFunctions();
void InitAssetFunctions();

namespace {

using builtins::Arg;
namespace fw = formwriter;

// Carries a corrupt-chunk report from ThrowCorrupt to the catch in LoadForm. The text is copied
// into a string, so it does not depend on how long the handler's argument lives.
struct Corrupt {
    std::string message;
};
// Leaving by an exception abandons the rest of the chunk processing at once and lands in LoadForm,
// which turns the message into a test failure.
[[noreturn]] void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

// The order matters: RegisteredInOrder expects the name at place i to have the id of the first
// name plus i, so "script_get_text" at place 3 has first + 3. A new built-in belongs here at the
// place where it is registered. The random calls in WrongKindsAndCountsDoNotCrash also walk this
// list, so a change here alters their sequence.
const char* const kNames[] = {
    "script_exists", "script_get_name", "script_name", "script_get_text", "script_execute", "path_exists", "path_get_name",
    "path_name", "path_get_length", "path_get_kind", "path_get_closed", "path_get_precision", "path_get_number",
    "path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x", "path_get_y", "path_get_speed",
    "path_set_kind", "path_set_closed", "path_set_precision", "path_add", "path_duplicate", "path_assign",
    "path_append", "path_delete", "path_add_point", "path_insert_point", "path_change_point", "path_delete_point",
    "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate", "path_rescale", "path_shift",
    "timeline_exists", "timeline_get_name", "timeline_name", "timeline_add", "timeline_delete",
    "timeline_moment_clear", "timeline_clear", "timeline_size", "timeline_max_moment", "timeline_moment_add",
    "timeline_moment_add_script"};

// Script 0 "scr_a"; path 0 "pth_line" (straight, open, 3 points along x) and
// path 1 "pth_box" (smooth, closed); time line 0 "tl_main" with moments at 5 and 20.
class ResourceBuiltins : public builtins::BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        Code_Function_Free();
        // Scripts, then paths, then time lines: the same order as the groups in kNames, which the
        // id check relies on.
        InitScriptResourceFunctions();
        InitPathResourceFunctions();
        InitTimeLineResourceFunctions();
        // Calls by name as compiled game code makes them: script_execute is
        // then the built-in, not the interpreter's own call.
        g_CodeIsNative = true;
        // Set before any form is loaded, because LoadForm can only report a corrupt chunk through
        // this handler's exception.
        Form_SetCorruptHandler(ThrowCorrupt);
        Form_FreeResources();
        fw::Form form;
        // Indices follow the order of adding, so pth_line becomes path 0 and pth_box path 1. Each
        // point is x, y and speed; the speed of 50 at the middle point lets the queries tell it
        // from its neighbours.
        form.addScript({.name = "scr_a", .source = "return 1;"});
        form.addPath({.name = "pth_line", .points = {{0, 0, 100}, {50, 0, 50}, {100, 0, 100}}});
        form.addPath({.name = "pth_box", .kind = 1, .closed = true, .precision = 6,
                      .points = {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}}});
        form.addTimeline({.name = "tl_main", .moments = {{.step = 5}, {.step = 20}}});
        LoadForm(form);
        // A fatal failure inside LoadForm returns only from LoadForm, not from here. These checks
        // make sure the last path and the time line really arrived before a test body uses them.
        ASSERT_TRUE(Path_Exists(1));
        ASSERT_TRUE(TimeLine_Exists(0));
    }
    void TearDown() override {
        // Resources go while the corrupt handler is still installed; only then are the handler and
        // the global native-code flag put back, so neither carries over into tests of other
        // fixtures.
        Form_FreeResources();
        Form_SetCorruptHandler(nullptr);
        g_CodeIsNative = false;
        BuiltinTest::TearDown();
    }
    // Builds the form and processes its chunks; a corrupt chunk fails the test.
    void LoadForm(fw::Form& form) {
        // An empty image means the form could not be built, and form.error() tells why. The check
        // comes before the bytes are handed to the loader.
        image_ = form.build();
        ASSERT_FALSE(image_.empty()) << form.error();
        try {
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& c) {
            // FAIL returns from the function, which is why LoadForm gives no result; callers that
            // must stop check HasFatalFailure or the loaded resources themselves.
            FAIL() << c.message;
        }
    }
    // The message the last call reported, then forgets it.
    static std::string TakeError() {
        // The message is copied before the reset. With nothing reported the result is an empty
        // string, which the tests compare with "" to show that calls stayed silent.
        std::string m = LastRaised();
        ResetErrors();
        return m;
    }
    // Keeps the bytes of the last built form for as long as the fixture lives. A second LoadForm
    // replaces them, so the tests call Form_FreeResources before they load again.
    fw::Image image_;
};

using ResourceBuiltinsTest = ResourceBuiltins;

// Only the first id is taken as found; the others are derived from it, so the test does not depend
// on where the group starts. A name out of place does not stop the loop, so all displaced names
// are listed, while a name that is not registered ends the test.
TEST_F(ResourceBuiltinsTest, RegisteredInOrder) {
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find(kNames[0], &first));
    for (size_t i = 0; i < std::size(kNames); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(kNames[i], &id)) << kNames[i];
        EXPECT_EQ(id, first + int32_t(i)) << kNames[i];
    }
}

TEST_F(ResourceBuiltinsTest, ScriptQueries) {
    EXPECT_EQ(Real("script_exists", {0.0}), 1);
    EXPECT_EQ(Real("script_exists", {0.9}), 1);  // truncated, not rounded
    EXPECT_EQ(Real("script_exists", {1.0}), 0);
    EXPECT_EQ(Text("script_get_name", {0.0}), "scr_a");
    EXPECT_EQ(Text("script_name", {0.0}), "scr_a");
    EXPECT_EQ(Text("script_get_name", {1.0}), "<undefined>");
    EXPECT_EQ(Text("script_get_text", {0.0}), "return 1;");
    // A missing script has an empty text but the name "<undefined>", and neither query reports an
    // error.
    EXPECT_EQ(Text("script_get_text", {4.0}), "");
    EXPECT_EQ(TakeError(), "");
    // A text is no index: the argument reader's type error.
    Call("script_exists", {"scr_a"});
    EXPECT_EQ(TakeError(), "script_exists argument 1 incorrect type expecting a Number");
}

// One query and its expected number. The second argument, at, is a point number for the
// path_get_point_ getters and a position from 0 to 1 along the path for path_get_x, path_get_y and
// path_get_speed.
struct PathCase {
    const char* name;
    double index, at;
    double expected;
};

TEST_F(ResourceBuiltinsTest, PathQueriesOnPresentAndMissingPaths) {
    // A missing path gives -1, whereas a point number out of range on an existing path gives 0.
    // Path 0 is straight and 100 long, so position 0.5 must give x = 50. For the smooth path 1
    // only settings and a stored point are asked, none of which depend on how its curve is worked
    // out.
    const PathCase cases[] = {
        {"path_get_length", 0, 0, 100}, {"path_get_kind", 1, 0, 1},        {"path_get_closed", 1, 0, 1},
        {"path_get_closed", 0, 0, 0},   {"path_get_precision", 1, 0, 6},   {"path_get_number", 0, 0, 3},
        {"path_get_length", 2, 0, -1},  {"path_get_kind", -1, 0, -1},      {"path_get_number", 7, 0, -1},
        {"path_get_point_x", 0, 1, 50}, {"path_get_point_speed", 0, 1, 50}, {"path_get_point_y", 1, 2, 10},
        {"path_get_point_x", 0, 9, 0},  // out of range: a zero point
        {"path_get_point_x", 3, 0, -1}, {"path_get_x", 0, 0.5, 50},        {"path_get_y", 0, 0.5, 0},
        {"path_get_x", 0, 1, 100},      {"path_get_speed", 0, 0, 100},     {"path_get_x", 5, 0.5, -1},
    };
    for (const PathCase& c : cases) {
        // The one-argument getters ignore the second.
        const double got = Real(c.name, {c.index, c.at});
        // The tolerance is there for computed lengths and positions; settings and counts simply
        // pass through the same comparison.
        EXPECT_NEAR(got, c.expected, 1e-3) << c.name << "(" << c.index << ", " << c.at << ")";
    }
    EXPECT_EQ(Real("path_exists", {1.0}), 1);
    EXPECT_EQ(Real("path_exists", {2.5}), 0);  // halves to even: path 2
    EXPECT_EQ(Real("path_exists", {0.5}), 1);  // path 0
    EXPECT_EQ(Text("path_get_name", {1.0}), "pth_box");
    EXPECT_EQ(Text("path_name", {0.0}), "pth_line");
    EXPECT_EQ(Text("path_get_name", {2.0}), "<undefined>");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceBuiltinsTest, PathsMadeCopiedEditedAndDeleted) {
    // Two paths are loaded, so the new one takes index 2, and its name is made from that index.
    EXPECT_EQ(Real("path_add", {}), 2);
    EXPECT_EQ(Text("path_get_name", {2.0}), "__newpath2");
    Call("path_add_point", {2.0, 0.0, 0.0, 100.0});
    Call("path_add_point", {2.0, 30.0, 40.0, 100.0});
    EXPECT_EQ(Real("path_get_number", {2.0}), 2);
    // The path is opened before it is measured, leaving the single leg from (0, 0) to (30, 40):
    // the root of 900 + 1600 is 50.
    Call("path_set_closed", {2.0, 0.0});
    EXPECT_NEAR(Real("path_get_length", {2.0}), 50, 1e-3);
    // Moves the whole path by 10 in x, so point 1 goes from 30 to 40.
    Call("path_shift", {2.0, 10.0, 0.0});
    EXPECT_NEAR(Real("path_get_point_x", {2.0, 1.0}), 40, 1e-3);
    // Inserting at 1 puts the new point between the two old ones, and the change at 0 then
    // overwrites the first. That is why point 1 has speed 20 and point 0 has y = 2 below.
    Call("path_insert_point", {2.0, 1.0, 5.0, 5.0, 20.0});
    Call("path_change_point", {2.0, 0.0, 1.0, 2.0, 30.0});
    EXPECT_EQ(Real("path_get_number", {2.0}), 3);
    EXPECT_NEAR(Real("path_get_point_speed", {2.0, 1.0}), 20, 1e-3);
    EXPECT_NEAR(Real("path_get_point_y", {2.0, 0.0}), 2, 1e-3);
    Call("path_delete_point", {2.0, 1.0});
    EXPECT_EQ(Real("path_get_number", {2.0}), 2);
    // A half already counts as true here: the getter answers 1 afterwards.
    Call("path_set_closed", {2.0, 0.5});
    Call("path_set_kind", {2.0, 1.0});
    Call("path_set_precision", {2.0, 2.0});
    EXPECT_EQ(Real("path_get_closed", {2.0}), 1);
    EXPECT_EQ(Real("path_get_kind", {2.0}), 1);
    EXPECT_EQ(Real("path_get_precision", {2.0}), 2);

    EXPECT_EQ(Real("path_duplicate", {0.0}), 3);
    EXPECT_EQ(Real("path_get_number", {3.0}), 3);
    // The three points of pth_box go behind the three copied from pth_line. Reversing then brings
    // the last point of pth_box, (10, 10), to the front, which is where the y of 10 comes from.
    Call("path_append", {3.0, 1.0});
    EXPECT_EQ(Real("path_get_number", {3.0}), 6);
    Call("path_reverse", {3.0});
    EXPECT_NEAR(Real("path_get_point_y", {3.0, 0.0}), 10, 1e-3);
    Call("path_clear_points", {3.0});
    EXPECT_EQ(Real("path_get_number", {3.0}), 0);
    Call("path_assign", {3.0, 1.0});
    EXPECT_EQ(Real("path_get_number", {3.0}), 3);
    EXPECT_EQ(TakeError(), "");

    // After the deletion index 3 answers like one that never existed: -1 for the length and
    // "<undefined>" for the name.
    EXPECT_EQ(Real("path_delete", {3.0}), 1);
    EXPECT_EQ(Real("path_exists", {3.0}), 0);
    EXPECT_EQ(Real("path_get_length", {3.0}), -1);
    EXPECT_EQ(Text("path_get_name", {3.0}), "<undefined>");
}

// args does not own its elements: the braces in the table create them with the lifetime of the
// table, so an ErrorCase must not be copied to outlive it.
struct ErrorCase {
    const char* name;
    std::initializer_list<Arg> args;
    const char* message;
};

TEST_F(ResourceBuiltinsTest, MissingResourcesReportTheirMessages) {
    const ErrorCase cases[] = {
        {"path_duplicate", {5.0}, "Trying to duplicate non-existing path."},
        {"path_delete", {5.0}, "Trying to delete non-existing path."},
        {"path_append", {5.0, 0.0}, "Appending to non-existing path."},
        {"path_append", {0.0, 5.0}, "Appending a non-existing path."},
        {"path_assign", {0.0, 5.0}, "Error assigning a path."},
        {"timeline_delete", {3.0}, "Trying to delete non-existing timeline."},
    };
    // path_append appears twice because a missing target and a missing source have different
    // messages, and the table gives each one an existing path on the other side.
    for (const ErrorCase& c : cases) {
        Call(c.name, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
    EXPECT_EQ(Real("path_duplicate", {5.0}), 0);
    EXPECT_EQ(Real("path_delete", {5.0}), 0);
    EXPECT_EQ(Real("timeline_delete", {3.0}), 0);
    // The three calls above raised their messages again; they are dropped so that the next check
    // sees only what the edits report.
    ResetErrors();
    // The edits ignore a missing path; nothing was added.
    Call("path_add_point", {5.0, 1.0, 1.0, 1.0});
    Call("path_rotate", {5.0, 90.0});
    EXPECT_EQ(TakeError(), "");
    // Still the two loaded paths, so the failed duplicate left no slot behind. Path 0 also keeps
    // its three points although it was the target of a failed append and a failed assign.
    EXPECT_EQ(Path_GetCount(), 2);
    EXPECT_EQ(Real("path_get_number", {0.0}), 3);
}

TEST_F(ResourceBuiltinsTest, TimeLinesMadeFilledClearedAndDeleted) {
    EXPECT_EQ(Real("timeline_exists", {0.0}), 1);
    EXPECT_EQ(Real("timeline_exists", {1.0}), 0);
    EXPECT_EQ(Text("timeline_get_name", {0.0}), "tl_main");
    EXPECT_EQ(Text("timeline_name", {1.0}), "<undefined>");
    EXPECT_EQ(Real("timeline_size", {0.0}), 2);
    EXPECT_EQ(Real("timeline_max_moment", {0.0}), 20);
    // No result for a missing time line: it stays undefined.
    EXPECT_EQ(Call("timeline_size", {4.0}).Kind(), uint32_t(VALUE_UNDEFINED));

    EXPECT_EQ(Real("timeline_add", {}), 1);
    EXPECT_EQ(Text("timeline_get_name", {1.0}), "__newtimeline1");
    EXPECT_EQ(Real("timeline_max_moment", {1.0}), 0);  // empty
    Call("timeline_moment_add_script", {1.0, 30.0, 0.0});
    Call("timeline_moment_add_script", {1.0, 10.0, 0.0});
    Call("timeline_moment_add_script", {1.0, 10.0, 4.0});  // the same step: its script changes
    // Three calls but two moments, since the second call for step 10 replaced the script of the
    // first.
    EXPECT_EQ(Real("timeline_size", {1.0}), 2);
    EXPECT_EQ(Real("timeline_max_moment", {1.0}), 30);
    // Moment 0 is step 10, though step 30 was added first, because moments are kept by step.
    // Script 4 does not exist in this form: the index is stored without being refused.
    EXPECT_EQ(TimeLine_Get(1)->GetMomentEvent(0).script, 4);
    // Clearing a step removes its moment altogether, so the largest step falls from 30 to 10.
    Call("timeline_moment_clear", {1.0, 30.0});
    EXPECT_EQ(Real("timeline_max_moment", {1.0}), 10);
    Call("timeline_clear", {0.0});
    EXPECT_EQ(Real("timeline_size", {0.0}), 0);
    EXPECT_EQ(Real("timeline_delete", {1.0}), 1);
    EXPECT_EQ(Real("timeline_exists", {1.0}), 0);
    EXPECT_EQ(TakeError(), "");
}

// Moments in any order stay ordered by step, one per step; every search gives
// what a walk over the ordered steps gives. Twenty thousand moments, added
// shuffled through the built-in and read from a data file in descending order
// with repeated steps.
void ExpectMomentsLike(const CTimeLine& t, const std::map<int32_t, int32_t>& steps) {
    // The counts must agree before the loop asks for moments by index. The ASSERTs in this helper
    // end only the helper; the calling test goes on.
    ASSERT_EQ(t.GetMomentCount(), int32_t(steps.size()));
    std::vector<int32_t> ordered;
    int32_t i = 0;
    // The map walks its steps in ascending order, so i is the index that the time line must give
    // the same step.
    for (const auto& [step, script] : steps) {
        ASSERT_EQ(t.GetMomentTime(i), step) << i;
        ASSERT_EQ(t.GetMomentEvent(i).script, script) << i;
        ASSERT_EQ(t.FindMoment(step), i);
        // Looks for the next whole step too: with steps 0, 3, 6 it is absent and must give -1,
        // with steps 0, 1, 2 it must be the following index.
        ASSERT_EQ(t.FindMoment(step + 1), steps.count(step + 1) ? i + 1 : -1) << step;
        ordered.push_back(step);
        ++i;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Positions before, on, between and beyond the steps. With steps 0, 3, 6 and so on, 299.9 lies
    // between indices 99 and 100, while 300 is index 100 for both searches.
    const double positions[] = {-1e300, -1, 0, 0.5, 1, 2.5, 299.9, 300, 4000.25, 59997, 59998, 1e300, nan};
    for (double p : positions) {
        int32_t after = 0, before = -1;
        // The plain walk the searches are held against: after ends as the number of steps below p,
        // and before as the last step not above it. For steps 0, 3, 6 and p = 2.5 that gives 1 and
        // 0. If no step qualifies, after is the count and before is -1.
        for (int32_t k = 0; k < int32_t(ordered.size()); ++k) {
            if (double(ordered[k]) < p) after = k + 1;
            if (!(double(ordered[k]) > p)) before = k;
        }
        // Spells out the answer for NaN. Every ordering comparison with NaN is false, so the walk
        // arrives at the same pair: 0 and the last index.
        if (std::isnan(p)) after = 0, before = int32_t(ordered.size()) - 1;
        EXPECT_EQ(t.FindMomentAtOrAfter(p), after) << p;
        EXPECT_EQ(t.FindMomentAtOrBefore(p), before) << p;
    }
}

TEST_F(ResourceBuiltinsTest, ManyMomentsInAnyOrderStayOrderedAndFound) {
    const int32_t kCount = 20000;
    std::vector<int32_t> steps;
    for (int32_t k = 0; k < kCount; ++k) steps.push_back(3 * k);
    // The fixed seed makes a run repeatable. Another standard library may shuffle differently,
    // which does no harm because expected is filled from the same shuffled steps.
    std::shuffle(steps.begin(), steps.end(), std::mt19937(26));
    ASSERT_EQ(Real("timeline_add", {}), 1);
    std::map<int32_t, int32_t> expected;
    for (int32_t k = 0; k < kCount; ++k) {
        // The script number follows the order of adding, not the step, so a script attached to the
        // wrong step shows up in the comparison.
        Call("timeline_moment_add_script", {1.0, double(steps[k]), double(k % 7)});
        expected[steps[k]] = k % 7;
    }
    // Every tenth step again: its script changes.
    for (int32_t k = 0; k < kCount; k += 10) {
        // The number 9 lies outside the 0 to 6 used before, so every repeated step visibly changes
        // its script.
        Call("timeline_moment_add_script", {1.0, double(steps[k]), 9.0});
        expected[steps[k]] = 9;
    }
    ExpectMomentsLike(*TimeLine_Get(1), expected);
    // Clearing every other moment, from the back.
    for (int32_t k = kCount - 1; k >= 0; k -= 2) {
        // The odd k go, from step 59997 down to step 3. What stays are the 10000 multiples of 6,
        // the last being 59994, so the position 59997 is now beyond the end.
        Call("timeline_moment_clear", {1.0, double(3 * k)});
        expected.erase(3 * k);
    }
    ExpectMomentsLike(*TimeLine_Get(1), expected);
    EXPECT_EQ(TakeError(), "");

    // A data file in descending order, steps 2k + 1 written twice: the later
    // record stays (an empty moment over one with actions, and the other way).
    Form_FreeResources();
    fw::Form form;
    fw::Timeline timeline{.name = "tl_many"};
    std::map<int32_t, int32_t> loaded;
    for (int32_t k = kCount - 1; k >= 0; --k) {
        timeline.moments.push_back({.step = k});
        // Steps such as 1001 are written first empty and then with actions.
        if (k % 2 && k % 1000 == 1) timeline.moments.push_back({.step = k, .sources = {"x = 1;"}});
        if (k % 2 && k % 1000 == 3) {
            // Steps such as 1003 go the other way: the record just pushed gets the actions and an
            // empty one follows. Together the two kinds add 40 records to the 20000, yet the
            // loaded time line must have 20000 moments.
            timeline.moments.back().sources = {"x = 2;"};
            timeline.moments.push_back({.step = k});
        }
        // A moment read from a file is expected to have script -1, whether or not it has actions.
        loaded[k] = -1;
    }
    form.addTimeline(timeline);
    LoadForm(form);
    // A corrupt chunk fails only inside LoadForm, so the test has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    const CTimeLine* t = TimeLine_Get(0);
    ASSERT_NE(t, nullptr);
    ExpectMomentsLike(*t, loaded);
    for (int32_t k = 0; k < kCount; ++k) {
        // The steps run from 0 to 19999 without a gap, so k is both the step and the index. Only
        // the steps whose later record had actions may have an event; a step like 1003 must have
        // lost the one from its first record.
        const bool actions = k % 2 && k % 1000 == 1;
        ASSERT_EQ(t->GetMomentEvent(k).event != nullptr, actions) << k;
    }
}

TEST_F(ResourceBuiltinsTest, WrongKindsAndCountsDoNotCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The eight numbers come first and the two texts last, because the pick for script_exists is
    // reduced modulo 8. A new number has to go before the texts, and the 8 below has to grow with
    // it.
    const Arg pool[] = {0.0, 1.0, -1.0, 2.0, nan, 1e300, -1e300, 0.5, "", "pth_line"};
    // The sequence of this generator is fixed by the C++ standard, so the same calls are made on
    // every platform until kNames, the pool or the draws change.
    std::mt19937 random(1215);
    for (int round = 0; round < 30; ++round)
        for (const char* name : kNames) {
            // script_exists with a text is the fatal type error: numbers only there.
            const bool numbers = std::string(name) == "script_exists";
            std::vector<Value> values;
            // From 0 to 6 arguments, so calls get too few as well as too many.
            const int count = int(random() % 7);
            for (int i = 0; i < count; ++i) {
                size_t pick = random() % std::size(pool);
                if (numbers) pick %= 8;
                values.push_back(builtins::MakeValue(pool[pick]));
            }
            // Results and messages are of no interest here; the calls act on the paths and time
            // lines that earlier calls left behind, which also exercises odd states.
            builtins::RunAndForget(name, values);
            ASSERT_FALSE(HasFatalFailure());
        }
    // Every slot still answers its name and existence consistently.
    for (int32_t i = 0; i < Path_GetCount(); ++i)
        EXPECT_EQ(Text("path_get_name", {double(i)}) == "<undefined>", !Path_Exists(i)) << i;
    // Stricter than for paths: a path index below the count may be empty, whereas each time line
    // index below the count must exist.
    for (int32_t i = 0; i < TimeLine_GetCount(); ++i) EXPECT_EQ(Real("timeline_exists", {double(i)}), 1) << i;
}

// ---- script_execute, the asset look-ups and the sounds ------------------------------

// Scripts compiled from source: 0 "scr_count" gives argument_count * 100 plus
// its first argument, 1 "scr_last" its fifteenth argument, 2 "scr_echo" its
// first argument, 3 "scr_bad" fails, 4 "scr_none" sets no result.
class ScriptExecuteTest : public ResourceBuiltins {
protected:
    // The sound and asset groups are registered after the base groups. The built-in variables and
    // the constants are set up before Script_Prepare, since the script sources use argument0 and
    // argument_count and the look-ups need c_red. The base form is then freed, and the new one
    // starts its indices at 0 again.
    void SetUp() override {
        ResourceBuiltins::SetUp();
        InitSoundResourceFunctions();
        InitAssetFunctions();
        Variable_InitBuiltIns();
        Code_Constant_Init();
        Form_FreeResources();
        fw::Form form;
        // Puts the count and the first argument into one number: 107 means one argument with the
        // value 7.
        form.addScript({.name = "scr_count", .source = "return argument_count * 100 + argument0;"});
        form.addScript({.name = "scr_last", .source = "return argument14;"});
        form.addScript({.name = "scr_echo", .source = "return argument0;"});
        // The modulo by zero has to fail when the script runs, not when it is compiled, because
        // Script_Prepare must succeed for the whole form.
        form.addScript({.name = "scr_bad", .source = "return argument0 mod 0;"});
        form.addScript({.name = "scr_none", .source = "var a; a = 1;"});
        form.addPath({.name = "pth_line", .points = {{0, 0, 100}}});
        form.addPath({.name = "shared_name", .points = {{0, 0, 100}}});
        form.addTimeline({.name = "tl_main"});
        LoadForm(form);
        ASSERT_TRUE(Script_Prepare());
        // Drops whatever the preparation may have reported, so each test starts without a message.
        ResetErrors();
    }
    void TearDown() override {
        Code_Constant_Free();
        ResourceBuiltins::TearDown();
    }
};

TEST_F(ScriptExecuteTest, ArgumentsCountsAndResults) {
    // The script index is not counted as an argument, so the count is 1 and the result 1 * 100 +
    // 7.
    EXPECT_EQ(Real("script_execute", {0.0, 7.0}), 107);
    EXPECT_EQ(Real("script_execute", {0.0}), 0);  // no arguments: a count of 0
    // Twenty arguments: the index and the first fifteen reach the script.
    builtins::Result& r = Call("script_execute", {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0,
                                        14.0, 15.0, 16.0, 17.0, 18.0, 19.0});
    // Nineteen arguments follow the index, but the count is held at 15: 15 * 100 + 1 = 1501.
    EXPECT_EQ(r.Real(), 1501);
    EXPECT_EQ(Real("script_execute", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0,
                                      14.0, 15.0, 16.0, 17.0, 18.0, 19.0}),
              15);
    EXPECT_EQ(Text("script_execute", {2.0, "copied"}), "copied");
    EXPECT_EQ(Real("script_execute", {0.4, 3.0}), 103);  // the index is rounded
    // The caller's argument count comes back.
    ScriptArguments.count = 4;
    Call("script_execute", {0.0, 1.0});
    EXPECT_EQ(ScriptArguments.count, 4);
    // ScriptArguments is global, so the made-up count is taken back before the next calls.
    ScriptArguments.count = 0;
    // A script that sets no result leaves a real 0.
    EXPECT_EQ(Real("script_execute", {4.0}), 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ScriptExecuteTest, MissingScriptsAndErrorsInside) {
    // A text is not looked up as a script name, even where a script is called that; it is treated
    // like an index past the end or below 0.
    const Arg missing[][1] = {{"scr_count"}, {9.0}, {-1.0}};
    for (const auto& a : missing) {
        EXPECT_EQ(Call("script_execute", {a[0]}).Kind(), uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(TakeError(), "Trying to execute non-existing script.");
    }
    EXPECT_EQ(Call("script_execute", {}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(TakeError(), "Trying to execute non-existing script.");
    // An error the script left pending is reported once, after the call.
    Call("script_execute", {3.0, 5.0});
    const std::string message = TakeError();
    // Only the script's name is looked for, so the rest of the wording may change. The flag below
    // shows that the error was used up by the report and will not turn up again later.
    EXPECT_NE(message.find("scr_bad"), std::string::npos) << message;
    EXPECT_FALSE(g_ErrorPending);
}

TEST_F(ScriptExecuteTest, AssetLookups) {
    // Indices count within each kind: pth_line and tl_main both give 0, so an index alone does not
    // tell what it refers to; that takes asset_get_type.
    EXPECT_EQ(Real("asset_get_index", {"scr_last"}), 1);
    EXPECT_EQ(Real("asset_get_index", {"pth_line"}), 0);
    EXPECT_EQ(Real("asset_get_index", {"tl_main"}), 0);
    EXPECT_EQ(Real("asset_get_index", {"c_red"}), 255);
    EXPECT_EQ(Real("asset_get_index", {"C_RED"}), -1);  // exact names only
    EXPECT_EQ(Real("asset_get_index", {"nothing"}), -1);
    EXPECT_EQ(Real("asset_get_index", {0.0}), -1);
    // A second argument makes the look-up fail, even though the name exists.
    EXPECT_EQ(Real("asset_get_index", {"pth_line", "pth_line"}), -1);
    // As the form shows, 6 answers for a script, 5 for a path and 8 for a time line.
    EXPECT_EQ(Real("asset_get_type", {"scr_last"}), 6);
    EXPECT_EQ(Real("asset_get_type", {"shared_name"}), 5);
    EXPECT_EQ(Real("asset_get_type", {"tl_main"}), 8);
    EXPECT_EQ(Real("asset_get_type", {"c_red"}), -1);  // constants are not assets
    EXPECT_EQ(Real("asset_get_type", {"nothing"}), -1);
    EXPECT_EQ(Real("asset_get_type", {1.0}), -1);
    EXPECT_EQ(Real("asset_get_type", {""}), -1);
    EXPECT_EQ(TakeError(), "");
}

// Without legacy sounds and with the audio engine off, the sound built-ins
// answer as for missing sounds; with the engine on, the legacy-only ones set
// no result.
TEST_F(ScriptExecuteTest, SoundsOfBothEngines) {
    // The engine choice is global, so it is saved here and put back at the end. The checks in
    // between are all EXPECTs, because a failed ASSERT would return before the last line.
    const bool wasNew = Audio_IsNewSystem();
    Audio_SetNewSystem(false);
    EXPECT_EQ(Real("sound_exists", {0.0}), 0);
    EXPECT_EQ(Text("sound_get_name", {0.0}), "<undefined>");
    EXPECT_EQ(Real("sound_get_kind", {0.0}), -1);
    EXPECT_EQ(Real("sound_get_preload", {0.0}), -1);
    EXPECT_EQ(Real("sound_add", {"missing.wav", 0.0, 1.0}), -1);
    // Replacing or deleting a missing sound gives 0 and a message, while the failed sound_add
    // above gives -1.
    EXPECT_EQ(Real("sound_replace", {3.0, "missing.wav", 0.0, 1.0}), 0);
    EXPECT_EQ(TakeError(), "Trying to replace non-existing sound.");
    EXPECT_EQ(Real("sound_delete", {3.0}), 0);
    EXPECT_EQ(TakeError(), "Trying to delete non-existing sound.");
    Audio_SetNewSystem(true);
    // The same call that gave -1 now leaves its result undefined, and deleting a missing sound no
    // longer reports a message. The queries go on answering as before.
    EXPECT_EQ(Call("sound_add", {"missing.wav", 0.0, 1.0}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("sound_delete", {3.0}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Real("sound_exists", {0.0}), 0);
    EXPECT_EQ(Real("sound_get_kind", {0.0}), -1);
    EXPECT_EQ(TakeError(), "");
    Audio_SetNewSystem(wasNew);
}

}  // namespace
