// The drawn dialogs' forms without a window: editing the fields (carets over
// multi-byte characters, the length limit, control characters), the keys that
// answer, the login's two fields and hidden password, clicks on the laid-out
// buttons and fields, the layout fitted to long prompts and small windows; and
// the scripted back end a headless run answers with.
#include "Files/Dialog/DialogForm.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Dialog/InputQuery.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/Switches.h"

namespace {

float MidX(const DialogRect& r) { return (r.x0 + r.x1) / 2; }
float MidY(const DialogRect& r) { return (r.y0 + r.y1) / 2; }

// The layout measures with the built-in font, which is made on first need.
class DialogForms : public testing::Test {
protected:
    void TearDown() override {
        Text_Shutdown();
        Texture_FreeAll();
    }
};

TEST_F(DialogForms, TypingAndEditingKeysWorkAtTheCaretOverWholeCharacters) {
    DialogForm f = DialogForm_Make(FORM_INPUT, "c", "p", "ab", nullptr);
    EXPECT_EQ(f.fields[0].caret, 2u);
    DialogForm_Type(f, "c\xC3\xA9");  // "cé"
    EXPECT_EQ(f.fields[0].text, "abc\xC3\xA9");
    DialogForm_Key(f, FORM_KEY_LEFT);  // before the é, both of its bytes
    EXPECT_EQ(f.fields[0].caret, 3u);
    DialogForm_Key(f, FORM_KEY_BACKSPACE);
    EXPECT_EQ(f.fields[0].text, "ab\xC3\xA9");
    DialogForm_Key(f, FORM_KEY_DELETE);
    EXPECT_EQ(f.fields[0].text, "ab");
    DialogForm_Key(f, FORM_KEY_HOME);
    DialogForm_Type(f, "\tx\r\x7F");  // control characters are dropped
    EXPECT_EQ(f.fields[0].text, "xab");
    DialogForm_Key(f, FORM_KEY_END);
    DialogForm_Key(f, FORM_KEY_RIGHT);
    EXPECT_EQ(f.fields[0].caret, 3u);
    DialogForm_Key(f, FORM_KEY_HOME);
    DialogForm_Key(f, FORM_KEY_BACKSPACE);  // nothing before the caret
    EXPECT_EQ(f.fields[0].text, "xab");
    EXPECT_EQ(f.result, -1);
}

TEST_F(DialogForms, FieldsHoldAtMostTheLimitOfCharacters) {
    const std::string longest(FORM_FIELD_LIMIT + 10, 'a');
    DialogForm f = DialogForm_Make(FORM_INPUT, "", "", longest.c_str(), nullptr);
    EXPECT_EQ(f.fields[0].text.size(), FORM_FIELD_LIMIT);
    DialogForm_Type(f, "b");
    EXPECT_EQ(f.fields[0].text.size(), FORM_FIELD_LIMIT);
    // Characters are counted, not bytes: two-byte ones fill it as far.
    std::string wide;
    for (size_t i = 0; i < FORM_FIELD_LIMIT - 1; ++i) wide += "\xC3\xA9";
    DialogForm g = DialogForm_Make(FORM_INPUT, "", "", wide.c_str(), nullptr);
    DialogForm_Type(g, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(g.fields[0].text.size(), 2 * FORM_FIELD_LIMIT);
}

TEST_F(DialogForms, KeysAnswerEachKindOnceAndThenNothingChanges) {
    struct Case {
        DialogFormKind kind;
        DialogFormKey key;
        int32_t result;
    };
    const Case cases[] = {
        {FORM_INPUT, FORM_KEY_ENTER, 1},     {FORM_INPUT, FORM_KEY_ESCAPE, 0},   {FORM_QUESTION, FORM_KEY_ENTER, 1},
        {FORM_QUESTION, FORM_KEY_ESCAPE, 0}, {FORM_MESSAGE, FORM_KEY_ESCAPE, 1}, {FORM_LOGIN, FORM_KEY_ESCAPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " key " << c.key);
        DialogForm f = DialogForm_Make(c.kind, "c", "p", "t", "u");
        DialogForm_Key(f, c.key);
        EXPECT_EQ(f.result, c.result);
        DialogForm_Key(f, c.key == FORM_KEY_ENTER ? FORM_KEY_ESCAPE : FORM_KEY_ENTER);
        DialogForm_Type(f, "z");
        EXPECT_EQ(f.result, c.result);
        if (c.kind == FORM_INPUT || c.kind == FORM_LOGIN) {
            EXPECT_EQ(f.fields[0].text, "t");
        }
    }
}

TEST_F(DialogForms, LoginTabsBetweenItsFieldsAndHidesThePassword) {
    DialogForm f = DialogForm_Make(FORM_LOGIN, "Login", "", "ann", "pw");
    DialogForm_Type(f, "e");
    DialogForm_Key(f, FORM_KEY_TAB);
    DialogForm_Type(f, "\xC3\xA9!");
    EXPECT_EQ(f.fields[0].text, "anne");
    EXPECT_EQ(f.fields[1].text, "pw\xC3\xA9!");
    EXPECT_EQ(DialogForm_Shown(f, 1), "****");
    EXPECT_EQ(DialogForm_Shown(f, 0), "anne");
    DialogForm_Key(f, FORM_KEY_TAB);
    EXPECT_EQ(f.focus, 0);
    // A form without fields takes no typing.
    DialogForm q = DialogForm_Make(FORM_QUESTION, "", "Go?", "x", nullptr);
    DialogForm_Type(q, "abc");
    EXPECT_EQ(q.fields[0].text, "");
}

TEST_F(DialogForms, ClicksOnTheLaidOutButtonsAndFields) {
    constexpr int32_t W = 720, H = 360;
    DialogForm login = DialogForm_Make(FORM_LOGIN, "Login", "", "", "");
    const DialogLayout l = DialogForm_Layout(login, W, H);
    ASSERT_EQ(l.editCount, 2);
    ASSERT_EQ(l.buttonCount, 2);
    DialogForm_Click(login, MidX(l.edits[1]), MidY(l.edits[1]), W, H);
    EXPECT_EQ(login.focus, 1);
    DialogForm_Click(login, l.panel.x0 + 1, l.panel.y1 - 1, W, H);  // on the panel, on nothing
    EXPECT_EQ(login.result, -1);
    DialogForm_Click(login, MidX(l.buttons[1]), MidY(l.buttons[1]), W, H);
    EXPECT_EQ(login.result, 0);

    DialogForm q = DialogForm_Make(FORM_QUESTION, "", "Go?", nullptr, nullptr);
    const DialogLayout ql = DialogForm_Layout(q, W, H);
    DialogForm_Click(q, MidX(ql.buttons[0]), MidY(ql.buttons[0]), W, H);
    EXPECT_EQ(q.result, 1);
    DialogForm m = DialogForm_Make(FORM_MESSAGE, "", "Hi", nullptr, nullptr);
    const DialogLayout ml = DialogForm_Layout(m, W, H);
    EXPECT_EQ(ml.buttonCount, 1);
    DialogForm_Click(m, MidX(ml.buttons[0]), MidY(ml.buttons[0]), W, H);
    EXPECT_EQ(m.result, 1);
}

TEST_F(DialogForms, LayoutFitsLongPromptsAndSmallWindows) {
    auto inside = [](const DialogRect& r, const DialogRect& outer) {
        return r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1;
    };
    const DialogForm shortForm = DialogForm_Make(FORM_INPUT, "", "Name?", "", nullptr);
    std::string prompt;
    for (int i = 0; i < 40; ++i) prompt += "a rather long prompt ";
    const DialogForm longForm = DialogForm_Make(FORM_INPUT, "", prompt.c_str(), "", nullptr);
    const DialogLayout a = DialogForm_Layout(shortForm, 1280, 720), b = DialogForm_Layout(longForm, 1280, 720);
    EXPECT_GT(b.buttons[0].y0, a.buttons[0].y0) << "a wrapped prompt pushes the controls down";
    EXPECT_GT(b.edits[0].y0, b.prompt.y0);
    EXPECT_GE(b.edits[0].y0, b.prompt.y1);
    for (const DialogLayout& l : {a, b}) {
        EXPECT_TRUE(inside(l.edits[0], l.panel));
        EXPECT_TRUE(inside(l.buttons[1], l.panel));
        EXPECT_FALSE(l.edits[0].Holds(MidX(l.buttons[0]), MidY(l.buttons[0])));
    }
    // A window smaller than the form shrinks it inside the window.
    const DialogLayout s = DialogForm_Layout(longForm, 160, 90);
    EXPECT_LT(s.scale, 1.0f);
    EXPECT_TRUE(inside(s.panel, DialogRect{0, 0, 160, 90}));
    EXPECT_TRUE(inside(s.buttons[1], s.panel));
}

// Random bytes typed and random keys pressed keep every field within its
// limit and its caret inside its text.
TEST_F(DialogForms, FuzzTypingAndKeysKeepTheFieldsSound) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFu; };
    for (int round = 0; round < 200; ++round) {
        DialogForm f = DialogForm_Make(round % 2 ? FORM_LOGIN : FORM_INPUT, "", "", "\xC3", "\xA9x");
        for (int step = 0; step < 300; ++step) {
            if (next() % 3 == 0) {
                DialogForm_Key(f, DialogFormKey(next() % (FORM_KEY_END + 1)));
                f.result = -1;  // keep it open
            } else {
                char bytes[8] = {};
                const size_t n = 1 + next() % 7;
                for (size_t i = 0; i < n; ++i) bytes[i] = char(1 + next() % 255);
                DialogForm_Type(f, bytes);
            }
            for (const DialogField& field : f.fields) {
                ASSERT_LE(field.caret, field.text.size());
                ASSERT_LE(field.text.size(), 4 * FORM_FIELD_LIMIT);
            }
        }
        (void)DialogForm_Layout(f, 320, 200);
        (void)DialogForm_Shown(f, 1);
    }
}

// With no provider installed a headless run answers every dialog from the
// scripted back end: its defaults when no answers are scripted.
TEST_F(DialogForms, AHeadlessRunAnswersFromTheScriptedBackEnd) {
    InputQuery_SetProvider(nullptr);
    g_Switches.headless = true;
    InputQuery_SetScript({{true, "typed", ""}});
    std::string out = "kept";
    EXPECT_TRUE(InputQuery_GetString("c", "Name?", "d", &out));
    EXPECT_EQ(out, "typed");
    EXPECT_FALSE(InputQuery_ShowQuestion("c", "Go?"));
    EXPECT_FALSE(InputQuery_GetString("c", "Again?", "d", &out));
    EXPECT_EQ(out, "typed");
    std::string path;
    EXPECT_FALSE(Dialog_GetOpenFileName("Text|*.txt", "", "", "", &path));
    const std::vector<std::string> shown = {"input Name?", "question Go?", "input Again?", "open Text|*.txt"};
    EXPECT_EQ(InputQuery_ScriptLog(), shown);
    g_Switches.headless = false;
    InputQuery_SetScript({});
}

}  // namespace
