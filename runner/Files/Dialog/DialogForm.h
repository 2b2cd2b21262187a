// The player dialogs as the runner draws them in the game window: the message,
// question, text-entry and login forms, their edit fields and buttons, the keys
// and clicks that work them, and their picture drawn with the runner's own
// renderer and font. What shows a form and feeds it events is the window back
// end (DialogWindow.h); the form itself knows nothing of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum DialogFormKind : int32_t { FORM_INPUT = 0, FORM_QUESTION = 1, FORM_MESSAGE = 2, FORM_LOGIN = 3 };

// The keys a form answers; the back end maps the platform's keys to these.
enum DialogFormKey : int32_t {
    FORM_KEY_ENTER,
    FORM_KEY_ESCAPE,
    FORM_KEY_TAB,
    FORM_KEY_BACKSPACE,
    FORM_KEY_DELETE,
    FORM_KEY_LEFT,
    FORM_KEY_RIGHT,
    FORM_KEY_HOME,
    FORM_KEY_END,
};

// At most this many characters in one edit field.
constexpr size_t FORM_FIELD_LIMIT = 4096;

struct DialogField {
    std::string text;  // UTF-8
    size_t caret = 0;  // a byte offset at a character's start
};

struct DialogForm {
    DialogFormKind kind = FORM_MESSAGE;
    std::string caption, prompt;
    DialogField fields[2];  // input: the text; login: user name and password
    int32_t focus = 0;      // the edit field that takes typing
    int32_t result = -1;    // -1 open, 1 OK or Yes, 0 Cancel or No
};

// A rectangle in window pixels: left, top, right, bottom.
struct DialogRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Holds(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where a form's parts stand in a window of the given size: centred, scaled
// from its layout units by the font's character size, and made smaller when
// the window is smaller than the form.
struct DialogLayout {
    DialogRect panel, title, prompt;
    DialogRect edits[2], labels[2];
    DialogRect buttons[2];  // [0] confirms (OK, Yes), [1] cancels (Cancel, No)
    int32_t editCount = 0, buttonCount = 0;
    float scale = 1;  // of the text
};

// A new open form; the field texts are cut to their limit and the carets put
// at their ends.
DialogForm DialogForm_Make(DialogFormKind kind, const char* caption, const char* prompt, const char* first,
                           const char* second);
// Typed text into the focused field at its caret (control characters and
// whatever passes the limit are dropped).
void DialogForm_Type(DialogForm& form, const char* utf8);
void DialogForm_Key(DialogForm& form, DialogFormKey key);
// A click at window pixel (x, y) of a window width x height: a button answers,
// an edit field takes the focus.
void DialogForm_Click(DialogForm& form, float x, float y, int32_t width, int32_t height);

DialogLayout DialogForm_Layout(const DialogForm& form, int32_t width, int32_t height);
// Draws the form over the whole target of width x height (the back buffer):
// the current frame's drawing state is used and left as it was.
void DialogForm_Draw(const DialogForm& form, int32_t width, int32_t height);
// The text a field shows: the password as one '*' a character.
std::string DialogForm_Shown(const DialogForm& form, int32_t field);

// Panel colours (0xBBGGRR), shared with the tests that read the picture back.
constexpr int32_t FORM_BACKDROP = 0x303030;
constexpr int32_t FORM_PANEL = 0xF0F0F0;
constexpr int32_t FORM_TITLE = 0x904010;
constexpr int32_t FORM_EDIT = 0xFFFFFF;
