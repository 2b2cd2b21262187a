// The shared world scripts on their own: reflections, turning, fading, the death burst, the player
// leaving play, text splitting and printing, quest flags, dialogue queues and the boss banner.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "GameCode/WorldFixture.h"

using namespace gametest;
using game::Val;

namespace {

// One owner placed at y with a vertical scale, and the place and scale its copy must get. The copy
// mirrors across y 3096, so copyY is 6192 - y (3000 gives 3192, 3200 gives 2992), and the sign of
// the scale flips.
struct ReflectionCase {
    double y, yscale;
    double copyY, copyYscale;
};

TEST_F(WorldTest, AReflectionIsMadeMirroredAndKeptInStep) {
    // The cases put the owner above the mirror line, exactly on it, where the copy shares its y,
    // and below it with a scale that is already negative.
    for (const ReflectionCase& c : {ReflectionCase{3000, 1, 3192, -1}, {3096, 1, 3096, -1}, {3200, -1, 2992, 1}}) {
        SCOPED_TRACE(c.y);
        CInstance* owner = Make(o_visuals, 40, c.y);
        game::Set(owner, VAR_image_yscale, c.yscale);
        game::Set(owner, VAR_depth, 7);
        game::Set(owner, VAR_image_blend, 255);
        Run(twl_Script_create_reflection, {o_visuals}, owner);
        // The script leaves the copy's id in the owner's _reflection; the later calls are given
        // only the owner and must find the copy through it.
        const double id = Var(owner, VAR__reflection);
        ASSERT_TRUE(Alive(id));
        CInstance* copy = Command_InstanceFind(static_cast<int32_t>(id), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_objectIndex, o_visuals);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_y), c.copyY);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_x), 40);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_image_yscale), c.copyYscale);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_depth), 7);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_image_blend), 255);

        // In step: the owner moves and changes; the copy follows, flickering, its depth kept.
        game::Set(owner, VAR_x, 60);
        // Vertical movement is mirrored too: the owner going up 10 pixels sends the copy down 10,
        // from 3192 to 3202 in the first case.
        game::Set(owner, VAR_y, c.y - 10);
        // The new depth is set only to show that it is not carried over: the copy still has the 7
        // it took when it was made.
        game::Set(owner, VAR_depth, 9);
        game::Set(owner, VAR_image_alpha, 0.8);
        // The copy's alpha varies from call to call, so a range is checked over 20 calls. With the
        // owner at 0.8 it runs from 0.24 up to, but not including, 0.6; the small tolerance covers
        // rounding at the lower end.
        for (int step = 0; step < 20; ++step) {
            Run(twl_Script_handle_reflection, {}, owner);
            const double alpha = Var(copy, VAR_image_alpha);
            EXPECT_GE(alpha, 0.3 * 0.8 - 1e-6);
            EXPECT_LT(alpha, 0.75 * 0.8);
        }
        EXPECT_DOUBLE_EQ(Var(copy, VAR_x), 60);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_y), c.copyY + 10);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_image_yscale), c.copyYscale);
        EXPECT_DOUBLE_EQ(Var(copy, VAR_depth), 7);

        // Removed with its owner; keeping a removed copy in step does nothing.
        Run(twl_Script_remove_reflection, {}, owner);
        EXPECT_FALSE(Alive(id));
        Run(twl_Script_handle_reflection, {}, owner);
        // A second removal must be as harmless as the first, and the error flag below answers for
        // both calls.
        Run(twl_Script_remove_reflection, {}, owner);
        EXPECT_FALSE(g_ErrorOccurred);
    }
}

TEST_F(WorldTest, TwistWrapsTheAngleOncePerCall) {
    struct Case {
        double dir, amount, expected;
    };
    CInstance* self = Make(o_visuals);
    // A result is moved by a single turn, and only when it is below 0 or above 360. So 365 becomes
    // 5 and -5 becomes 355, 360 stays as it is, 800 only comes down to 440, and -430 only comes up
    // to -70.
    for (const Case& c :
         {Case{355, 10, 5}, {5, -10, 355}, {355, 5, 360}, {0, 800, 440}, {360, 0, 360}, {-30, -400, -70}}) {
        game::Set(self, VAR_dir, c.dir);
        Run(twl_Script_twist, {c.amount}, self);
        EXPECT_DOUBLE_EQ(Var(self, VAR_dir), c.expected) << c.dir << " + " << c.amount;
    }
}

TEST_F(WorldTest, TwistOfATextAngleIsTheRunnersTypeError) {
    CInstance* self = Make(o_visuals);
    // The script adds its amount to dir, and a number cannot be added to text, so the runner's own
    // error has to come out of the call.
    game::Set(self, VAR_dir, "north");
    Run(twl_Script_twist, {10}, self);
    EXPECT_TRUE(g_ErrorOccurred);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("unable to add a number to string"), std::string::npos) << g_ErrorLast;
}

TEST_F(WorldTest, DisapDestroysOnTheCallAfterTheFadeEnds) {
    CInstance* self = Make(o_visuals);
    // The id is taken while the instance exists and tested before each call, because self must not
    // be used once the script has destroyed it.
    const double id = Id(self);
    int calls = 0;
    while (Alive(id) && calls < 100) {
        Run(twl_Script_disap, {0.05}, self);
        ++calls;
    }
    // At 0.05 a call, 20 calls take the alpha from 1 to 0, and the next one destroys the instance.
    // The limit of 100 in the loop only keeps a fade that never ends from hanging the test.
    EXPECT_EQ(calls, 21);
}

TEST_F(WorldTest, KillEffectBurstsAndOnlyThePlayerLeavesAFigure) {
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player);
        // What the previous round left is cleared first, so the exact counts below belong to this
        // round alone.
        for (int32_t object : {o_kill_eff_2, o_player_kill_flash, o_player_die})
            for (CInstance* i : InstancesOf(object)) Command_InstanceDestroy(i);
        CInstance* self = Make(player ? o_player : o_visuals, 100, 50);
        game::Set(self, VAR_side, -1);
        // The burst point (200, 70) differs from the instance's own place (100, 50), which lets
        // the checks tell them apart: the fragments start at the first, the player's figure at the
        // second.
        Run(twl_Script_kill_effect, {200, 70, 5}, self);
        EXPECT_EQ(Count(o_player_kill_flash), 1);
        const auto fragments = InstancesOf(o_kill_eff_2);
        ASSERT_EQ(fragments.size(), 36u);
        int fast = 0, slow = 0;
        for (CInstance* f : fragments) {
            EXPECT_FLOAT_EQ(f->m_x, 200);
            EXPECT_FLOAT_EQ(f->m_y, 70);
            const double direction = Var(f, VAR_direction);
            // The fragments form two rings of 18, each 20 degrees apart: one at the full speed of
            // 5 on 0, 20, 40 and so on, the other at half speed, turned by 10 degrees to fill the
            // gaps. A fragment with any other speed is counted in neither ring, and the totals
            // then fall short.
            if (std::fabs(Var(f, VAR_speed) - 5) < 1e-6) {
                ++fast;
                EXPECT_EQ(std::fmod(direction, 20), 0) << direction;
            } else if (std::fabs(Var(f, VAR_speed) - 2.5) < 1e-6) {
                ++slow;
                EXPECT_EQ(std::fmod(direction, 20), 10) << direction;
            }
        }
        EXPECT_EQ(fast, 18);
        EXPECT_EQ(slow, 18);
        const auto figures = InstancesOf(o_player_die);
        ASSERT_EQ(figures.size(), player ? 1u : 0u);
        if (player) {
            // The side of -1 set above is what selects this sprite.
            EXPECT_EQ(figures[0]->m_spriteIndex, spr_hero_die_l);
            EXPECT_FLOAT_EQ(figures[0]->m_x, 100);
            EXPECT_NEAR(Var(figures[0], VAR_speed), 0.5, 1e-6);
        }
        Command_InstanceDestroy(self);
    }
}

TEST_F(WorldTest, NirvanaTakesThePlayerOutOfPlay) {
    CInstance* camera = Make(o_viewer);
    CInstance* player = Make(o_player, 300, 120);
    // Control, air and speed start at values other than 0, so the zeros expected below can only
    // come from the script.
    game::Set(camera, VAR_obj, o_player);
    game::Set(player, VAR_control, 1);
    game::Set(player, VAR_air, 2);
    game::Set(player, VAR_speed, 3);
    Run(twl_Script_player_nirvana, {}, player);
    // The number -4 is the runner's "noone": the camera is left with nothing to follow.
    EXPECT_DOUBLE_EQ(Var(camera, VAR_obj), -4);
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 0);
    EXPECT_DOUBLE_EQ(Var(player, VAR_reflexor), -1);
    EXPECT_DOUBLE_EQ(Var(player, VAR_air), 0);
    EXPECT_DOUBLE_EQ(Var(player, VAR_speed), 0);
    EXPECT_DOUBLE_EQ(Var(player, VAR_visible), 0);
    // Both coordinates change sign, so the place the player is sent to depends on where it was.
    // The spark below stands at the old x of 300, not at the new one.
    EXPECT_DOUBLE_EQ(Var(player, VAR_x), -300);
    EXPECT_DOUBLE_EQ(Var(player, VAR_y), -120);
    const auto sparks = InstancesOf(o_death_spark);
    ASSERT_EQ(sparks.size(), 1u);
    EXPECT_FLOAT_EQ(sparks[0]->m_x, 300);
}

TEST_F(WorldTest, StringSplitCutsAtEachSeparator) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // A separator at the start or two in a row give an empty piece, but one at the end does not.
    // With "::" the cut is at the first colon and only that one character is skipped, so the
    // second colon stays at the head of the next piece.
    const Case cases[] = {
        {"Q|Yes|No", "|", {"Q", "Yes", "No"}},
        {"ab|cd", "|", {"ab", "cd"}},
        {"ab|", "|", {"ab"}},
        {"|ab", "|", {"", "ab"}},
        {"a||b", "|", {"a", "", "b"}},
        {"whole", "|", {"whole"}},
        {"a::b", "::", {"a", ":b"}},  // the separator is taken as one character long
    };
    for (const Case& c : cases)
        EXPECT_EQ(Elements(Run(twl_Script_string_split, {c.text, c.separator, 0})), c.pieces) << c.text;
    // An empty text writes nothing and gives back the third argument.
    const Val nothing = Run(twl_Script_string_split, {"", "|", 7});
    EXPECT_FALSE(nothing.IsString());
    EXPECT_DOUBLE_EQ(nothing.Real(), 7);
}

// Random texts of letters, two-byte letters and separators split as a plain cut at each separator
// would, without a last empty piece.
TEST_F(WorldTest, StringSplitOfRandomTextsMatchesAPlainCut) {
    // The fixed seed gives the same 200 texts on every run, so a failure can be repeated.
    std::mt19937 random(41);
    // The third letter takes two bytes in UTF-8; a split that mixed up byte and character
    // positions would cut in the wrong place after it.
    const char* letters[] = {"a", "b", "\xc3\xa9", "|"};
    for (int n = 0; n < 200; ++n) {
        std::string text;
        // Lengths run from 0 to 11 letters. For an empty text the script gives back its third
        // argument, 0, which has to read as no pieces at all.
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) text += letters[random() % 4];
        std::vector<std::string> expected;
        std::string piece;
        // Walking byte by byte is sound here, since no byte of a multi-byte UTF-8 character can
        // equal the separator.
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '|') {
                expected.push_back(piece);
                piece.clear();
            } else {
                piece += text[k];
            }
        }
        if (!piece.empty()) expected.push_back(piece);
        EXPECT_EQ(Elements(Run(twl_Script_string_split, {text.c_str(), "|", 0})), expected) << text;
    }
}

TEST_F(WorldTest, StringSplitLeavesTheCallersArrayAlone) {
    Val mine = Run(twl_Script_string_split, {"x|y|z", "|", 0});
    // The third argument is the array the pieces are written into: "a" and "b" replace the first
    // two elements and the old "z" remains. The writes must go to a copy, or the caller's array
    // would change with them.
    const Val split = Run(twl_Script_string_split, {"a|b", "|", mine});
    EXPECT_EQ(Elements(split), (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(Elements(mine), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(WorldTest, PrintRJoinsTheElementsWithCommas) {
    Val array;
    Value_SetReal(Value_GetArrayElementForWrite(array.Raw(), 0), 3);
    Value_SetString(Value_GetArrayElementForWrite(array.Raw(), 1), "a");
    Value_SetReal(Value_GetArrayElementForWrite(array.Raw(), 2), 1.5);
    // A whole number prints without decimals and a fractional one with two, so 1.5 comes out as
    // 1.50.
    EXPECT_STREQ(Run(twl_Script_print_r, {array}).Text(), "3,a,1.50");
    // The second argument is the index to start from; starting at 3, just past the last element,
    // gives an empty text and no error.
    EXPECT_STREQ(Run(twl_Script_print_r, {array, 1}).Text(), "a,1.50");
    EXPECT_STREQ(Run(twl_Script_print_r, {array, 3}).Text(), "");
    EXPECT_STREQ(Run(twl_Script_print_r, {12}).Text(), "Not an array given");
    EXPECT_STREQ(Run(twl_Script_print_r, {"3,a"}).Text(), "Not an array given");
}

TEST_F(WorldTest, QuestFlagsAreCaseSensitiveAndASecondSetIsASecondEntry) {
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"RRR_powerup"}).Real(), 0);
    Run(twl_Script_Q_set, {"RRR_powerup"});
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"RRR_powerup"}).Real(), 1);
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"rrr_powerup"}).Real(), 0);
    Run(twl_Script_Q_set, {"RRR_powerup"});
    // Setting a flag again appends without looking for it first, so the list grows to 2, while the
    // check still answers 1 and not the number of entries.
    EXPECT_DOUBLE_EQ(Builtin("ds_list_size", {game::GlobalReal(GLOBAL_QUEST)}).Real(), 2);
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"RRR_powerup"}).Real(), 1);
    // Only the live list is searched; a reset empties both.
    Builtin("ds_list_add", {game::GlobalReal(GLOBAL_PROGRESS), "intro"});
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"intro"}).Real(), 0);
    Run(twl_Script_Q_reset);
    EXPECT_DOUBLE_EQ(Builtin("ds_list_size", {game::GlobalReal(GLOBAL_QUEST)}).Real(), 0);
    EXPECT_DOUBLE_EQ(Builtin("ds_list_size", {game::GlobalReal(GLOBAL_PROGRESS)}).Real(), 0);
}

TEST_F(WorldTest, DialogueScriptsFillTheBoxesQueuesInStep) {
    CInstance* creator = Make(o_freind, 30, 40);
    const Val box = Run(twl_Script_dlg_create, {}, creator);
    CInstance* dialogue = Command_InstanceFind(static_cast<int32_t>(box.Real()), 0);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->m_objectIndex, o_dialogue);
    EXPECT_FLOAT_EQ(dialogue->m_x, 30);
    EXPECT_DOUBLE_EQ(Var(dialogue, VAR_parent), Id(creator));
    Run(twl_Script_dlg_add_text, {box, o_player, "one"}, creator);
    Run(twl_Script_dlg_add_text, {box, o_freind, "two"}, creator);
    // An id that names no instance adds nothing, silently.
    Run(twl_Script_dlg_add_text, {999999, o_player, "lost"}, creator);
    Run(twl_Script_dlg_add_text, {-4, o_player, "lost"}, creator);
    EXPECT_FALSE(g_ErrorOccurred);
    const Val texts = game::Get(dialogue, VAR_texts);
    const Val objs = game::Get(dialogue, VAR_objs);
    // Each added line puts its text in one queue and its speaker in the other. The two are matched
    // by position alone, so their sizes must stay equal, and a refused line must leave both
    // untouched.
    ASSERT_DOUBLE_EQ(Builtin("ds_queue_size", {texts}).Real(), 2);
    ASSERT_DOUBLE_EQ(Builtin("ds_queue_size", {objs}).Real(), 2);
    EXPECT_STREQ(Builtin("ds_queue_head", {texts}).Text(), "one");
    EXPECT_DOUBLE_EQ(Builtin("ds_queue_head", {objs}).Real(), o_player);
    EXPECT_STREQ(Builtin("ds_queue_tail", {texts}).Text(), "two");
    EXPECT_DOUBLE_EQ(Builtin("ds_queue_tail", {objs}).Real(), o_freind);
}

TEST_F(WorldTest, FloatingLabelsAndSparkRings) {
    Run(twl_Script_add_text, {64, 32, "SHARD"});
    const auto labels = InstancesOf(o_checkpoint_text);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Text(labels[0], VAR_text), "SHARD");
    EXPECT_FLOAT_EQ(labels[0]->m_x, 64);
    // A negative vertical speed moves the label up, as y grows downwards.
    EXPECT_DOUBLE_EQ(Var(labels[0], VAR_vspeed), -4);

    CInstance* self = Make(o_visuals, 10, 20);
    Run(twl_Script_jelly_sparks, {12}, self);
    const auto sparks = InstancesOf(o_spark);
    ASSERT_EQ(sparks.size(), 12u);
    std::vector<double> directions;
    for (CInstance* s : sparks) {
        directions.push_back(Var(s, VAR_direction));
        EXPECT_EQ(s->m_spriteIndex, spr_spark_big);
        EXPECT_GE(Var(s, VAR_speed), 2);
        EXPECT_LT(Var(s, VAR_speed), 5);
        const double frame = Var(s, VAR_image_index);
        EXPECT_TRUE(frame == 0 || frame == 1) << frame;
    }
    // Sorting frees the check from the order in which the sparks are listed. Twelve sparks share
    // the circle, so neighbours are 30 degrees apart, from 0 to 330.
    std::sort(directions.begin(), directions.end());
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(directions[i], 30.0 * i, 1e-4);
}

TEST_F(WorldTest, BossNameShowsEachBannerOnce) {
    CInstance* caller = Make(o_visuals, 80, 90);
    EXPECT_DOUBLE_EQ(Run(twl_Script_boss_name, {"vampire", 255, o_bossname_vampire}, caller).Real(), 1);
    const auto banners = InstancesOf(o_bossname);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(Text(banners[0], VAR_name), "VAMPIRE");
    EXPECT_DOUBLE_EQ(Var(banners[0], VAR_image_blend), 255);
    // The banner sits at x 0 whatever the caller's place, while the decoration takes the caller's
    // x of 80.
    EXPECT_FLOAT_EQ(banners[0]->m_x, 0);
    const auto decorations = InstancesOf(o_bossname_vampire);
    ASSERT_EQ(decorations.size(), 1u);
    EXPECT_DOUBLE_EQ(Var(decorations[0], VAR_parent), Id(banners[0]));
    // A greater depth is drawn earlier, so the decoration appears behind its banner.
    EXPECT_DOUBLE_EQ(Var(decorations[0], VAR_depth), Var(banners[0], VAR_depth) + 1);
    EXPECT_FLOAT_EQ(decorations[0]->m_x, 80);

    // The result tells whether a banner was made: a name already shown gives 0, and so does one
    // the script does not know. Neither adds a banner to the count.
    EXPECT_DOUBLE_EQ(Run(twl_Script_boss_name, {"vampire", 255, o_bossname_vampire}, caller).Real(), 0);
    EXPECT_DOUBLE_EQ(Run(twl_Script_boss_name, {"nobody", 255}, caller).Real(), 0);
    EXPECT_EQ(Count(o_bossname), 1);

    // The fourth argument is the banner's hand-back flag.
    EXPECT_DOUBLE_EQ(Run(twl_Script_boss_name, {"death", 0xFF00FF, o_bossname_death, 1}, caller).Real(), 1);
    ASSERT_EQ(Count(o_bossname), 2);
    // The first banner is still there, so index 1 means the new one only as long as InstancesOf
    // lists instances in the order they were made.
    EXPECT_DOUBLE_EQ(Var(InstancesOf(o_bossname)[1], VAR_player), 1);
}

}  // namespace

// A list of arguments built at run time past the helpers' limit is refused through the runner's
// error report and nothing is called (a braced list that long does not compile); one at the limit
// passes whole.
TEST_F(WorldTest, AnArgumentListPastTheLimitRaisesAnErrorAndCallsNothing) {
    // These are static because a lambda that captures nothing is needed to convert to a plain
    // function pointer, and it can still reach statics. They are reset by hand since their values
    // outlast a single run of the test.
    static int calls, passed;
    calls = passed = 0;
    const NativeScript counted = [](CInstance*, CInstance*, Value* result, int argc, Value**) {
        ++calls;
        passed = argc;
        return result;
    };
    CInstance* self = Make(o_visuals);
    const std::initializer_list<game::Val> atLimit = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const std::initializer_list<game::Val> pastLimit = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    // This ties the two lists to the real limit: 0 to 31 makes exactly 32 arguments, 0 to 32 makes
    // one too many. If kMaxArgs changes, both lists have to change with it.
    ASSERT_EQ(atLimit.size(), game::kMaxArgs);
    game::Script(counted, self, self, atLimit);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(passed, 32);
    EXPECT_FALSE(g_ErrorOccurred);

    game::Script(counted, self, self, pastLimit);
    // The count is still 1 from the call at the limit, which shows that the script was never
    // entered with the longer list.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g_ErrorOccurred);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("passes 33 arguments, more than 32"), std::string::npos) << g_ErrorLast;

    // The built-in calls refuse it the same way: choose would answer one of its arguments. (A
    // fatal report is shown once: the next one is let through here.)
    g_ErrorOccurred = g_ErrorShown = false;
    EXPECT_EQ(game::Call(self, self, FUNC_choose, pastLimit).Real(), 0);
    EXPECT_TRUE(g_ErrorOccurred);
    // With every value 7, choose could only answer 7, so a result of 0 means it was not called.
    // The raw pointers below point into this vector, which must stay alive and keep its size until
    // the call is over.
    std::vector<game::Val> held(33, game::Val(7));
    const std::initializer_list<const Value*> raw = {
        held[0].Raw(),  held[1].Raw(),  held[2].Raw(),  held[3].Raw(),  held[4].Raw(),  held[5].Raw(),  held[6].Raw(),
        held[7].Raw(),  held[8].Raw(),  held[9].Raw(),  held[10].Raw(), held[11].Raw(), held[12].Raw(), held[13].Raw(),
        held[14].Raw(), held[15].Raw(), held[16].Raw(), held[17].Raw(), held[18].Raw(), held[19].Raw(), held[20].Raw(),
        held[21].Raw(), held[22].Raw(), held[23].Raw(), held[24].Raw(), held[25].Raw(), held[26].Raw(), held[27].Raw(),
        held[28].Raw(), held[29].Raw(), held[30].Raw(), held[31].Raw(), held[32].Raw()};
    g_ErrorOccurred = g_ErrorShown = false;
    EXPECT_EQ(game::CallWith(self, self, FUNC_choose, raw).Real(), 0);
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(WorldTest, TheBuiltinHelperPassesEveryArgumentPastSixteen) {
    const game::Val list = Builtin("ds_list_create");
    // The list handle and 24 values make 25 arguments, more than 16 but within the limit of 32.
    // Finding 23 at index 23 shows that the last one arrived in its proper place.
    Builtin("ds_list_add",
            {list, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    EXPECT_EQ(Builtin("ds_list_size", {list}).Real(), 24);
    EXPECT_EQ(Builtin("ds_list_find_value", {list, 23}).Real(), 23);
}
