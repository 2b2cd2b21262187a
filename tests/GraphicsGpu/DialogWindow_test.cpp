// The drawn dialogs on the GL device: a text-entry form worked by SDL's own
// text and key events until Enter answers it, the frame that was open given
// back, and its picture read back (backdrop, panel, title bar, the edit field
// with the typed text ending at the caret, the buttons' labels); closing the
// window leaves the form unanswered and passes the close on to the game.
#include "Files/Dialog/DialogWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "Files/Graphics/Graphics_Text.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int32_t W = 720, H = 360;

void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}
void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class DialogWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        GlTest_StopDevice();
    }
};

TEST_F(DialogWindow, ATextEntryDialogTypedIntoWithKeyEventsIsAnsweredAndDrawn) {
    DialogForm form = DialogForm_Make(FORM_INPUT, "Tarn", "Your name?", "Jo", nullptr);
    PushText("hn");
    PushKey(SDLK_BACKSPACE);
    PushText("n!");
    PushKey(SDLK_RETURN);
    PushText("after");  // typed after the answer: not the dialog's
    ASSERT_TRUE(DialogWindow_Run(form));
    EXPECT_EQ(form.result, 1);
    EXPECT_EQ(form.fields[0].text, "John!");
    EXPECT_TRUE(GR_D3D_InScene()) << "the frame that was open goes on";
    SDL_Event left;
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT), 0);

    DialogForm_Draw(form, W, H);
    const std::vector<uint32_t> px = GlTest_ReadFrameABGR(W, H);
    auto at = [&](float x, float y) { return px[size_t(int(y)) * W + size_t(int(x))] & 0xFFFFFFu; };
    const DialogLayout l = DialogForm_Layout(form, W, H);
    EXPECT_EQ(at(2, 2), uint32_t(FORM_BACKDROP));
    EXPECT_EQ(at(l.panel.x0 + 3, l.panel.y1 - 3), uint32_t(FORM_PANEL));
    EXPECT_EQ(at(l.title.x1 - 3, (l.title.y0 + l.title.y1) / 2), uint32_t(FORM_TITLE));
    const DialogRect& e = l.edits[0];
    EXPECT_EQ(at(e.x1 - 4, e.y0 + 3), uint32_t(FORM_EDIT));
    // The typed text is drawn dark from the field's left, and the caret after it.
    int rightmost = -1, dark = 0;
    for (int y = int(e.y0) + 2; y < int(e.y1) - 2; ++y)
        for (int x = int(e.x0) + 2; x < int(e.x1) - 2; ++x)
            if (at(float(x), float(y)) == 0) {
                ++dark;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(dark, 20);
    Text_SetFont(-1);
    const float end = e.x0 + 4 * l.scale + float(Text_StringWidth("John!", -1, -1)) * l.scale;
    EXPECT_NEAR(rightmost, end, 2) << "the caret stands after the text";
    // Both buttons carry a label.
    for (int b = 0; b < 2; ++b) {
        const DialogRect& r = l.buttons[b];
        int labels = 0;
        for (int y = int(r.y0) + 3; y < int(r.y1) - 3; ++y)
            for (int x = int(r.x0) + 3; x < int(r.x1) - 3; ++x) labels += at(float(x), float(y)) == 0;
        EXPECT_GT(labels, 5) << "button " << b;
    }
}

TEST_F(DialogWindow, ClosingTheWindowLeavesTheFormOpenAndPassesTheCloseOn) {
    DialogForm form = DialogForm_Make(FORM_QUESTION, "Tarn", "Quit?", nullptr, nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(DialogWindow_Run(form));
    EXPECT_EQ(form.result, -1);
    SDL_Event again;
    EXPECT_EQ(SDL_PeepEvents(&again, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}

}  // namespace
