// The window's state, its events, the letterbox and the mouse mapping through views.
#include <SDL.h>

#include "Files/Graphics_API/Linux/Window_Icon.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_State.h"
#include "GraphicsFixture.h"

namespace {

using gfx::DeviceTest;

class Window : public DeviceTest {
protected:
    void TearDown() override {
        delete room_;
        Run_Room = nullptr;
        DeviceTest::TearDown();
    }
    // A back buffer of w x h with the aspect kept and an application surface of aw x ah.
    void Letterboxed(int32_t w, int32_t h, int32_t aw, int32_t ah) {
        g_WindowState.pendingWidth = w;
        g_WindowState.pendingHeight = h;
        ASSERT_TRUE(GR_D3D_Reset());
        g_WindowState.keepAspect = true;
        g_WindowState.requestedWidth = w;
        g_WindowState.requestedHeight = h;
        Window_SetApplicationSurface(true, aw, ah);
    }
    CRoom* MakeRoom() {
        room_ = new CRoom();
        Run_Room = room_;
        return room_;
    }
    CRoom* room_ = nullptr;
};

TEST_F(Window, AFourThreeSurfaceInASixteenNineWindowHasBarsLeftAndRight) {
    Letterboxed(1920, 1080, 640, 480);
    int32_t l, t, r, b;
    Window_GetLetterboxRect(l, t, r, b);
    EXPECT_EQ(l, 240);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 1680);
    EXPECT_EQ(b, 1080);
    // The left edge of the picture is room x 0, not the left edge of the window.
    int32_t rx = -1, ry = -1;
    Window_MapToRoom(240, 0, rx, ry);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
}

TEST_F(Window, ASixteenNineSurfaceInAFourThreeWindowHasBarsTopAndBottom) {
    Letterboxed(800, 600, 1280, 720);
    int32_t l, t, r, b;
    Window_GetLetterboxRect(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 75);
    EXPECT_EQ(r, 800);
    EXPECT_EQ(b, 525);
}

TEST_F(Window, WithoutKeepAspectTheLetterboxIsTheWholeBackBuffer) {
    Letterboxed(1920, 1080, 640, 480);
    g_WindowState.keepAspect = false;
    int32_t l, t, r, b;
    Window_GetLetterboxRect(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 1920);
    EXPECT_EQ(b, 1080);
}

TEST_F(Window, TheHigherViewWinsWhereTwoVisibleViewsOverlap) {
    CRoom* room = MakeRoom();
    room->m_pViews[0]->visible = room->m_pViews[1]->visible = true;
    Window_SetApplicationSurface(true, 640, 480);
    // View 0 shows room (0,0)-(640,480) over the whole window; view 1 shows
    // room (1000,1000)-(1320,1240) in the window's top-left quarter.
    Window_SetViewPort(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1);
    Window_SetViewPort(1, 0, 0, 320, 240, 1000, 1000, 320, 240, 0, -1);
    int32_t rx = 0, ry = 0;
    Window_MapToRoom(100, 50, rx, ry);
    EXPECT_EQ(rx, 1100);
    EXPECT_EQ(ry, 1050);
    // Outside view 1's port the point lies in view 0 only.
    Window_MapToRoom(500, 400, rx, ry);
    EXPECT_EQ(rx, 500);
    EXPECT_EQ(ry, 400);
    // A view drawn into a surface, or not visible, takes no part.
    room->m_pViews[1]->visible = false;
    Window_MapToRoom(100, 50, rx, ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(Window_ActiveViewPorts(), 2);
    Window_ClearViewPort(1);
    Window_ClearViewPort(1);
    EXPECT_EQ(Window_ActiveViewPorts(), 1);
}

TEST_F(Window, WithoutViewsTheMouseScalesToTheRoom) {
    CRoom* room = MakeRoom();
    room->m_width = 1280;
    room->m_height = 960;
    int32_t rx = 0, ry = 0;
    Window_MapToRoom(320, 240, rx, ry);  // a 640 x 480 client
    EXPECT_EQ(rx, 640);
    EXPECT_EQ(ry, 480);
}

TEST_F(Window, AZeroClientSizeNeverDividesByZero) {
    CRoom* room = MakeRoom();
    room->m_pViews[0]->visible = true;
    g_WindowState.requestedWidth = g_WindowState.requestedHeight = 0;
    Window_SetViewPort(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1);
    int32_t rx = 7, ry = 7;
    Window_MapPortToRoom(0, 10, 10, rx, ry);
    EXPECT_EQ(rx, 7);  // nothing written
    Window_ClearViewPorts();
    Window_MapToRoom(10, 10, rx, ry);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    // A port of zero size maps nothing either.
    Window_SetViewPort(2, 0, 0, 0, 0, 0, 0, 640, 480, 0, -1);
    rx = 7;
    Window_MapPortToRoom(2, 10, 10, rx, ry);
    EXPECT_EQ(rx, 7);
}

TEST_F(Window, RoomPointsMapToThePortAndBackThroughARotatedView) {
    Window_SetApplicationSurface(true, 640, 480);
    Window_SetViewPort(3, 100, 50, 200, 100, 0, 0, 400, 200, 30, -1);
    int32_t wx, wy, rx = 0, ry = 0;
    Window_RoomToWindow(3, 123, 77, wx, wy);
    Window_MapPortToRoom(3, wx, wy, rx, ry);
    EXPECT_NEAR(rx, 123, 2);
    EXPECT_NEAR(ry, 77, 2);
    Window_RoomToWindow(31 + 1, 12.4f, 7.6f, wx, wy);  // no such entry: the rounded point
    EXPECT_EQ(wx, 12);
    EXPECT_EQ(wy, 8);
}

TEST_F(Window, ColourKeepsItsAlphaInsideAndGivesTheColourBack) {
    Window_SetColour(255);
    EXPECT_EQ(Window_GetColour(), 255u);
    EXPECT_EQ(g_WindowState.colour, 0xFF0000FFu);
}

TEST_F(Window, CursorConstantsSelectTheirTableEntries) {
    const int32_t table[][2] = {{0, 0},   {-1, 1},   {-2, 0},   {-3, 2},   {-4, 3},   {-5, 1},  {-6, 4},
                                {-9, 7},  {-10, 8},  {-11, 9},  {-12, 10}, {-13, 11}, {-18, 11}, {-19, 12},
                                {-20, 13}, {-21, 10}, {-22, 14}, {-23, -1}, {1, -1}};
    for (const auto& row : table) EXPECT_EQ(Window_CursorEntry(row[0]), row[1]) << row[0];
    Window_SetCursor(-20);
    EXPECT_EQ(Window_GetCursor(), -20);
    EXPECT_EQ(g_WindowState.cursorEntry, 13);
    Window_SetCursor(-99);  // kept for window_get_cursor, the cursor shown stays
    EXPECT_EQ(Window_GetCursor(), -99);
    EXPECT_EQ(g_WindowState.cursorEntry, 13);
}

TEST_F(Window, SizeRequestsWaitForTheResetCountdown) {
    Window_SetSize(0, 300);
    EXPECT_EQ(g_WindowState.pendingWidth, -1);
    Window_SetSize(640, 480);  // the client size: only stored
    EXPECT_EQ(g_WindowState.pendingWidth, 640);
    EXPECT_EQ(g_FrameTiming.displayResetCountdown, 0);
    Window_SetSize(800, 600);
    EXPECT_EQ(g_FrameTiming.displayResetCountdown, 10);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    EXPECT_EQ(dev->resetWidth, 800);
    EXPECT_EQ(g_WindowState.clientWidth, 800);
    EXPECT_EQ(g_WindowState.pendingWidth, -1);
    int32_t w, h;
    GR_D3D_GetScreenSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 800);
}

TEST_F(Window, FullScreenGoesThroughTheNextResetAndComesBackToTheWindowedSize) {
    Window_SetFullscreen(true);
    EXPECT_EQ(g_FrameTiming.displayResetCountdown, 1);
    EXPECT_EQ(g_WindowState.savedWidth, 640);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    EXPECT_EQ(dev->resetWidth, 1920);  // the desktop, whatever the game asked for
    EXPECT_EQ(dev->resetHeight, 1080);
    Window_SetFullscreen(false);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    EXPECT_EQ(dev->resetWidth, 640);
    EXPECT_EQ(dev->resetHeight, 480);
    EXPECT_EQ(g_WindowState.savedWidth, -1);
}

TEST_F(Window, LimitsOfZeroOrLessMeanNone) {
    Window_SetMinWidth(0);
    Window_SetMaxHeight(-4);
    Window_SetMaxWidth(900);
    EXPECT_EQ(g_WindowState.minWidth, -1);
    EXPECT_EQ(g_WindowState.maxHeight, -1);
    EXPECT_EQ(g_WindowState.maxWidth, 900);
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
    Window_SetCaption("Tarnwick");
    EXPECT_STREQ(Window_GetCaption(), "Tarnwick");
}

SDL_Event WindowEvent(uint8_t kind, int32_t a = 0, int32_t b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

TEST_F(Window, WindowEventsResizeFocusAndClose) {
    Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));  // our own size: nothing
    EXPECT_EQ(g_FrameTiming.displayResetCountdown, 0);
    Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 700));
    EXPECT_EQ(g_FrameTiming.displayResetCountdown, 10);
    EXPECT_EQ(g_WindowState.pendingWidth, 1000);
    EXPECT_TRUE(g_WindowState.resized);
    Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(g_WindowState.focus);
    Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(g_WindowState.focus);
    g_RunState.running = true;
    Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(g_RunState.running);
}

}  // namespace

namespace {

// Bringing the window to the front shows a hidden window and leaves it not always on top;
// without a window it does nothing.
TEST(WindowFront, AHiddenWindowIsShownAndRaisedWithoutStayingOnTop) {
    SDL_Window* const saved = g_WindowState.window;
    const bool savedShown = g_WindowState.shown;
    g_WindowState.window = nullptr;
    Window_BringToFront();
    EXPECT_FALSE(g_WindowState.shown);

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 32, 24, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    g_WindowState.window = window;
    Window_BringToFront();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_TRUE(g_WindowState.shown);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    g_WindowState.window = saved;
    g_WindowState.shown = savedShown;
}

}  // namespace

namespace {

// The runner's icon is compiled in: transparent corners around an opaque picture of more than
// one colour, the same pixels in the surface the window is given.
TEST(WindowIcon, TheRunnersOwnIconIsCompiledIn) {
    const auto& pixels = Window_IconPixels();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * WINDOW_ICON_SIZE + x)]; };
    const int last = WINDOW_ICON_SIZE - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) EXPECT_EQ(at(x, y) >> 24, 0u) << x << "," << y;
    EXPECT_EQ(at(16, 16) >> 24, 0xFFu);
    EXPECT_EQ(at(5, 16) >> 24, 0xFFu);
    EXPECT_NE(at(16, 16), at(5, 16));  // a picture, not a filled square

    SDL_Surface* surface = Window_MakeIconSurface();
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, WINDOW_ICON_SIZE);
    EXPECT_EQ(surface->h, WINDOW_ICON_SIZE);
    EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y)
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x)
            ASSERT_EQ(static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x], at(x, y)) << x << "," << y;
    SDL_FreeSurface(surface);
    EXPECT_EQ(Window_SetDefaultIcon(nullptr), nullptr);  // no window: nothing to give it to
    // That the created window carries it is checked on a real window by the gpu test
    // GameWindow.TheWindowCarriesTheRunnersIcon: a GL window on the offscreen driver loads a
    // GL library whose allocations read as leaked once it is unloaded again.
}

}  // namespace
