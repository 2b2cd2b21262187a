// The dialogue box: the start of a conversation, the speaker and the camera for each line, question
// lines cut into prompt and answers, the box drawn above the speaker, and the end handed back.
#include "Files/Base/Console.h"
#include "GameCode/DialogueFixture.h"

using namespace gametest;
using game::Val;

// Left and right choose among a question's answers. X is the action key in these tests: it moves
// past a plain line, takes the chosen answer of a question, and closes the box after the last
// line.
constexpr int vk_left = 37, vk_right = 39, vk_x = 'X';

namespace {

// Each test starts from values that only a finished conversation should change: no control for the
// player, no target for the camera and "no" as the friend's answers. A check on one of them
// therefore tells whether the box, or the callback at its end, has run.
class DialogueBoxTest : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        player_ = Make(o_player, 20, 150);
        game::Set(player_, VAR_height, 18);
        // Control starts at 0, so a 1 read later shows that the friend's user event 0 has run.
        game::Set(player_, VAR_control, 0);
        camera_ = Make(o_viewer);
        // -4 is GameMaker's noone: the camera follows nothing until a box gives it a target.
        game::Set(camera_, VAR_obj, -4);
        friend_ = Make(o_freind, 100, 150);
        game::Set(friend_, VAR_answers, "no");
    }
    CInstance* player_ = nullptr;
    CInstance* camera_ = nullptr;
    CInstance* friend_ = nullptr;  // the creator: its user event 0 gives the player control back
};

// No frame runs between the start and the checks, so with no line to show, the whole ending must
// happen within the start call itself.
TEST_F(DialogueBoxTest, AnEmptyBoxEndsAndCallsBackInsideTheStart) {
    const double box = Box(friend_, {});
    StartBox(friend_, box);
    EXPECT_FALSE(Alive(box));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);  // the creator's user event 0 has run
    // The end leaves the camera on the object index o_player, whereas during a line it holds the
    // id of one instance.
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), o_player);
    EXPECT_EQ(Text(friend_, VAR_answers), "no");  // no question answered: nothing handed back
}

TEST_F(DialogueBoxTest, ACreatorGoneBeforeTheEndGetsNoCallback) {
    const double box = Box(friend_, {});
    Command_InstanceDestroy(friend_);
    // The start runs as the player here, because the friend that made the box is already
    // destroyed.
    StartBox(player_, box);
    EXPECT_FALSE(Alive(box));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_FALSE(g_ErrorOccurred);
}

// Seen from the friend at x 100, the figures stand 30 and 200 pixels away, so the one at 130 must
// become both the speaker and the camera's target.
TEST_F(DialogueBoxTest, TheLineGoesToTheNearestInstanceOfItsSpeaker) {
    CInstance* nearFigure = Make(o_stolen_reflection, 130, 150);
    Make(o_stolen_reflection, 300, 150);
    const double box = Box(friend_, {{o_stolen_reflection, "Who?"}});
    StartBox(friend_, box);
    CInstance* dialogue = BoxInstance(box);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_DOUBLE_EQ(Var(dialogue, VAR_action), 1);
    EXPECT_EQ(Text(dialogue, VAR_curtext), "Who?");
    EXPECT_DOUBLE_EQ(Var(dialogue, VAR_curobj), Id(nearFigure));
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), Id(nearFigure));
    EXPECT_DOUBLE_EQ(Var(dialogue, VAR_question), 0);
}

TEST_F(DialogueBoxTest, ASpeakerWithoutAnInstanceDrawsNothingAndTheLineWaits) {
    const double box = Box(friend_, {{o_my_reflection, "Anyone?"}});
    StartBox(friend_, box);
    CInstance* dialogue = BoxInstance(box);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_DOUBLE_EQ(Var(dialogue, VAR_curobj), -4);
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), -4);
    DrawnFrame();
    EXPECT_TRUE(BlackFace().Empty());
    // No key is pressed in these frames: a line whose speaker is missing is neither skipped nor
    // ends the box.
    Frames(30);
    EXPECT_TRUE(Alive(box));
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// Piece 0 is the prompt, so the index starts at 1, the first answer. A bar at the very end adds no
// piece, though "Q|" still counts as a question, while the empty piece in the middle of "Q||A" is
// kept.
TEST_F(DialogueBoxTest, AQuestionLineIsCutIntoItsPromptAndAnswers) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    for (const Case& c : {Case{"Buy?|Yes|No", {"Buy?", "Yes", "No"}}, {"Q|", {"Q"}}, {"Q||A", {"Q", "", "A"}}}) {
        SCOPED_TRACE(c.text);
        const double box = Box(friend_, {{o_player, c.text}});
        StartBox(friend_, box);
        CInstance* dialogue = BoxInstance(box);
        ASSERT_NE(dialogue, nullptr);
        EXPECT_DOUBLE_EQ(Var(dialogue, VAR_question), 1);
        EXPECT_DOUBLE_EQ(Var(dialogue, VAR_index), 1);
        EXPECT_EQ(Text(dialogue, VAR_curtext), c.pieces[0]);
        EXPECT_EQ(Elements(game::Get(dialogue, VAR_answ)), c.pieces);
        Command_InstanceDestroy(dialogue);
    }
}

// The bottom edge lies 1.5 times the speaker's height above its y: for y 150, that is 123 at
// height 18 and 114 at height 24. From there the face reaches up by the text's height plus 8, and
// sideways by half its width plus 4.
TEST_F(DialogueBoxTest, TheBoxStandsAboveTheSpeakerAtItsHeightTimesTheOffset) {
    struct Case {
        const char* text;
        double height;
    };
    CInstance* speaker = Make(o_stolen_reflection, 180, 150);
    for (const Case& c : {Case{"Hello#world", 18}, {"Tall one", 24}, {"Buy it?|Yes|No", 18}}) {
        SCOPED_TRACE(c.text);
        game::Set(speaker, VAR_height, c.height);
        const double box = Box(friend_, {{o_stolen_reflection, c.text}});
        StartBox(friend_, box);
        CInstance* dialogue = BoxInstance(box);
        ASSERT_NE(dialogue, nullptr);
        DrawnFrame();
        const double X = speaker->m_x;
        const double B = speaker->m_y - c.height * 1.5;
        // The text must be measured in the font the box draws with, or the expected width and
        // height would not match the face.
        Builtin("draw_set_font", {f_main});
        const Val prompt = game::Get(dialogue, VAR_curtext);
        double w = Builtin("string_width", {prompt}).Real();
        double h = Builtin("string_height", {prompt}).Real();
        // A question needs room for a row of answers below the prompt, so it is one text line
        // taller and at least as wide as the measured string plus 36. The box keeps that minimum
        // width in tqw.
        if (Var(dialogue, VAR_question) > 0.5) {
            h += Builtin("string_height", {"QUESTION"}).Real();
            w = std::max(w, Builtin("string_width", {"Not an array given"}).Real() + 16.0 * 2 + 4);
            EXPECT_DOUBLE_EQ(Var(dialogue, VAR_tqw), Builtin("string_width", {"Not an array given"}).Real() + 36);
        }
        const Rect face = BlackFace();
        ASSERT_FALSE(face.Empty());
        EXPECT_NEAR(face.left, X - w / 2 - 4, 1.0);
        EXPECT_NEAR(face.top, B - h - 8, 1.0);
        EXPECT_NEAR(face.right, X + w / 2 + 4, 1.0);
        EXPECT_NEAR(face.bottom, B, 1.0);
        // Measured anew every frame: the box follows a speaker that moves.
        game::Set(speaker, VAR_x, speaker->m_x + 30);
        // The record is cleared before this frame. If the earlier vertices were still in it, the
        // smallest left edge would be the old one, 30 pixels back.
        DrawnFrame();
        EXPECT_NEAR(BlackFace().left, X + 30 - w / 2 - 4, 1.0);
        // All cases share one speaker, so it goes back to x 180 before the next.
        game::Set(speaker, VAR_x, 180);
        Command_InstanceDestroy(dialogue);
    }
}

// The index runs from 1 to the number of answers and never rests on the prompt at 0. With two
// answers, left from 1 wraps to 2; with three, right from 3 wraps to 1; a single answer stays at
// 1.
TEST_F(DialogueBoxTest, LeftAndRightMoveAmongTheAnswersAndWrapAround) {
    struct Case {
        const char* text;
        std::vector<int> keys;
        std::vector<double> index;  // after each key
    };
    const Case cases[] = {
        {"Buy?|Yes|No", {vk_left, vk_right, vk_right, vk_right}, {2, 1, 2, 1}},
        {"Pick|A|B|C", {vk_right, vk_right, vk_right, vk_left}, {2, 3, 1, 3}},
        {"Sure?|Only", {vk_left, vk_right}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double box = Box(friend_, {{o_player, c.text}});
        StartBox(friend_, box);
        CInstance* dialogue = BoxInstance(box);
        ASSERT_NE(dialogue, nullptr);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            Tap(c.keys[k]);
            EXPECT_DOUBLE_EQ(Var(dialogue, VAR_index), c.index[k]) << "key " << k;
        }
        EXPECT_TRUE(Alive(box));
        Command_InstanceDestroy(dialogue);
    }
}

TEST_F(DialogueBoxTest, AnswersGoBackToTheCreatorJoinedAndToTheDebugOutput) {
    // Static, so that the lambda below can reach it without a capture; it also outlives the test,
    // hence the clearing.
    static std::string sunk;
    sunk.clear();
    Console_SetDebuggerSink([](const char* text, size_t length) { sunk.append(text, length); });
    const double box =
        Box(friend_, {{o_player, "Hello"}, {o_freind, "Buy?|Yes|No"}, {o_player, "Really?|Yes|No"}, {o_freind, "Bye"}});
    StartBox(friend_, box);
    Tap(vk_x);  // past "Hello"
    Tap(vk_x);  // Yes
    CInstance* dialogue = BoxInstance(box);
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(Text(dialogue, VAR_curtext), "Really?");
    Tap(vk_right);
    Tap(vk_x);  // No
    EXPECT_EQ(Text(dialogue, VAR_curtext), "Bye");
    EXPECT_EQ(Text(friend_, VAR_answers), "no");  // nothing handed back before the end
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    Tap(vk_x);
    Console_SetDebuggerSink(nullptr);
    EXPECT_FALSE(Alive(box));
    // The answers come in the order asked, joined by a comma; the plain lines "Hello" and "Bye"
    // add nothing.
    EXPECT_EQ(Text(friend_, VAR_answers), "Yes,No");
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_NE(sunk.find("Yes,No\n"), std::string::npos) << sunk;
}

// Left alone would wrap from Yes to No. Getting "Yes" shows that the action reads the index before
// the arrow moves it.
TEST_F(DialogueBoxTest, TheActionInTheSameStepAsLeftTakesTheAnswerShownBefore) {
    const double box = Box(friend_, {{o_player, "Buy?|Yes|No"}});
    StartBox(friend_, box);
    KeyDown(vk_left);
    KeyDown(vk_x);
    Frames(1);
    KeyUp(vk_left);
    KeyUp(vk_x);
    Frames(1);
    EXPECT_FALSE(Alive(box));
    EXPECT_EQ(Text(friend_, VAR_answers), "Yes");
}

TEST_F(DialogueBoxTest, EachPressShowsTheNextLineAndLinesAddedLaterComeLast) {
    CInstance* figure = Make(o_stolen_reflection, 400, 150);
    const double box = Box(friend_, {{o_player, "one"}, {o_stolen_reflection, "two"}});
    StartBox(friend_, box);
    CInstance* dialogue = BoxInstance(box);
    ASSERT_NE(dialogue, nullptr);
    Frames(5);
    EXPECT_EQ(Text(dialogue, VAR_curtext), "one");  // no time-out
    // Added while "one" is showing, this line must still come after "two", which was already
    // waiting.
    Run(twl_Script_dlg_add_text, {box, o_player, "three"}, friend_);
    Tap(vk_x);
    EXPECT_EQ(Text(dialogue, VAR_curtext), "two");
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), Id(figure));
    Tap(vk_x);
    EXPECT_EQ(Text(dialogue, VAR_curtext), "three");
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), Id(player_));
    Tap(vk_x);
    EXPECT_FALSE(Alive(box));
}

// From the friend's last place at x 0, the figure at 10 would be the nearest. Finding the one at
// 110 instead shows that the search no longer starts from the creator.
TEST_F(DialogueBoxTest, OnceTheCreatorIsGoneTheSpeakerIsSoughtFromTheBox) {
    CInstance* nearBox = Make(o_stolen_reflection, 110, 150);
    Make(o_stolen_reflection, 10, 150);  // nearest to where the creator was last
    const double box = Box(friend_, {{o_player, "one"}, {o_stolen_reflection, "two"}});
    StartBox(friend_, box);
    game::Set(friend_, VAR_x, 0);  // the creator walks off beside the far figure, then goes
    Command_InstanceDestroy(friend_);
    Tap(vk_x);
    EXPECT_DOUBLE_EQ(Var(BoxInstance(box), VAR_curobj), Id(nearBox));
    Tap(vk_x);
    EXPECT_FALSE(Alive(box));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);  // no callback
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
