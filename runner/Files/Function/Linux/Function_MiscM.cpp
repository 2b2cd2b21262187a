// The misc built-ins' platform side: SDL for the window and the clipboard,
// setpriority for the scheduling priority.
#include "Files/Function/Linux/Function_MiscM.h"

#include <SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

SDL_Window* g_MainWindow = nullptr;

bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void MiscM_SetMainWindow(SDL_Window* window) { g_MainWindow = window; }

SDL_Window* MiscM_MainWindow() {
    if (!VideoReady()) return nullptr;
    return g_MainWindow ? g_MainWindow : SDL_GL_GetCurrentWindow();
}

bool MiscM_HasDevice() { return VideoReady() && SDL_GL_GetCurrentContext() != nullptr; }

bool Window_HasFocus() {
    SDL_Window* window = MiscM_MainWindow();
    return window && SDL_GetKeyboardFocus() == window;
}

void MiscM_SetCaption(const char* text) {
    if (SDL_Window* window = MiscM_MainWindow()) SDL_SetWindowTitle(window, text ? text : "");
}

bool MiscM_ClipboardHasText() { return VideoReady() && SDL_HasClipboardText() == SDL_TRUE; }

char* MiscM_ClipboardGetText() {
    if (!MiscM_ClipboardHasText()) return nullptr;
    char* text = SDL_GetClipboardText();  // always a block, "" on failure
    char* copy = nullptr;
    if (text && *text) {
        const size_t n = std::strlen(text);
        copy = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
        std::memcpy(copy, text, n + 1);
    }
    SDL_free(text);
    return copy;
}

void MiscM_ClipboardSetText(const char* text) {
    if (VideoReady()) SDL_SetClipboardText(text ? text : "");
}

void MiscM_SetPriority(ProgramPriority priority) {
    // Linux has one nice value per thread: the class gives the base and the
    // thread priority moves it. Raising the priority needs privileges that the
    // runner never asks for, so a refusal is ignored.
    static const int CLASS_NICE[4] = {19, 0, -10, -20};
    int nice = CLASS_NICE[priority.processClass & 3] - priority.threadPriority;
    if (nice > 19) nice = 19;
    if (nice < -20) nice = -20;
    const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, nice);
}
