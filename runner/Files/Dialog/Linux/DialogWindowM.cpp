// The drawn dialogs over SDL: the modal loop (text input on, each event given
// to the form, the form drawn and presented, until the player answers it), and
// the form kept up over the game's frames while the game steps on.
#include <SDL.h>

#include "Files/Dialog/DialogWindow.h"
#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"

namespace {

bool KeyOf(SDL_Keycode key, DialogFormKey* out) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: *out = FORM_KEY_ENTER; return true;
        case SDLK_ESCAPE: *out = FORM_KEY_ESCAPE; return true;
        case SDLK_TAB: *out = FORM_KEY_TAB; return true;
        case SDLK_BACKSPACE: *out = FORM_KEY_BACKSPACE; return true;
        case SDLK_DELETE: *out = FORM_KEY_DELETE; return true;
        case SDLK_LEFT: *out = FORM_KEY_LEFT; return true;
        case SDLK_RIGHT: *out = FORM_KEY_RIGHT; return true;
        case SDLK_HOME: *out = FORM_KEY_HOME; return true;
        case SDLK_END: *out = FORM_KEY_END; return true;
        default: return false;
    }
}

void DrawFrame(const DialogForm& form) {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    Start_Frame();
    DialogForm_Draw(form, w, h);
    End_Frame(true);
}

// The form a mouse click at window point (x, y) is given to, in back-buffer pixels.
void ClickAt(DialogForm& form, int32_t x, int32_t y) {
    int ww = 0, wh = 0;
    int32_t bw = 0, bh = 0;
    SDL_GetWindowSize(g_WindowState.window, &ww, &wh);
    GR_D3D_GetBackBufferSize(bw, bh);
    const float sx = ww > 0 ? static_cast<float>(bw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(bh) / static_cast<float>(wh) : 1.0f;
    DialogForm_Click(form, static_cast<float>(x) * sx, static_cast<float>(y) * sy, bw, bh);
}

// The player's typing, keys and clicks given to the form; false for other events.
bool FeedForm(DialogForm& form, const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT: DialogForm_Type(form, e.text.text); return true;
        case SDL_KEYDOWN: {
            DialogFormKey key;
            if (KeyOf(e.key.keysym.sym, &key)) DialogForm_Key(form, key);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) ClickAt(form, e.button.x, e.button.y);
            return true;
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_MOUSEBUTTONUP: return true;
        default: return false;
    }
}

// The form kept up while the game steps on, and whether text input was on before it.
struct OpenForm {
    bool open = false;
    bool typing = false;
    DialogForm form;
};
OpenForm g_Open;

}  // namespace

bool DialogWindow_Available() { return g_GpuDevice != nullptr; }

bool DialogWindow_Open(const DialogForm& form) {
    if (!DialogWindow_Available() || g_Open.open) return false;
    g_Open.open = true;
    g_Open.form = form;
    g_Open.typing = SDL_IsTextInputActive();
    SDL_StartTextInput();
    return true;
}

void DialogWindow_Close() {
    if (!g_Open.open) return;
    g_Open.open = false;
    if (!g_Open.typing) SDL_StopTextInput();
}

int32_t DialogWindow_Poll(DialogForm* out) {
    if (!g_Open.open) return 0;
    if (g_Open.form.result < 0) return -1;
    *out = g_Open.form;
    DialogWindow_Close();
    return out->result;
}

bool DialogWindow_TakeEvent(const SDL_Event& event) { return g_Open.open && FeedForm(g_Open.form, event); }

void DialogWindow_DrawOpen() {
    if (!g_Open.open || !DialogWindow_Available()) return;
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    DialogForm_Draw(g_Open.form, w, h);
}

bool DialogWindow_Run(DialogForm& form) {
    if (!DialogWindow_Available()) return false;
    // A dialog asked for while a frame is drawn takes the window; the frame
    // goes on afterwards on a fresh scene.
    const bool open = GR_D3D_InScene();
    if (open) End_Frame(false);
    const bool typing = SDL_IsTextInputActive();
    SDL_StartTextInput();
    bool closed = false;
    DrawFrame(form);
    while (form.result < 0 && !closed) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        do {
            if (e.type == SDL_QUIT) closed = true;
            else FeedForm(form, e);
        } while (form.result < 0 && !closed && SDL_PollEvent(&e));
        if (form.result < 0 && !closed) DrawFrame(form);
    }
    if (!typing) SDL_StopTextInput();
    // The keys that worked the dialog are not the game's.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    if (closed) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    if (open) Start_Frame();
    return form.result >= 0;
}
