// Drawing the room: each frame the application surface is kept up, views follow
// their instances, every visible view draws the room's backgrounds, instances and
// tiles merged by depth, and foregrounds into its port; then the application
// surface goes to the window and the GUI layer and the cursor are drawn on top.
#pragma once

#include <cstdint>

// The whole frame's drawing for the current room (nothing without a room).
void DrawRoom();
// One view's content over a rectangle of the room (left, top, right, bottom).
void DrawTheRoom(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Sizes the screen for the current room: the box of its visible ports, or the room.
void Draw_ResizeWindowForRoom();
// The GUI space: view port of the whole window, its projection and transform.
void Main_BeginGuiDraw();
void Main_ApplyGuiTransform();
// The GUI transform (GUI units to the centred window) and its inverse (window
// pixels, origin top-left, to GUI units), both as row-vector matrices.
void Draw_ComputeGuiTransform(float transform[16], float inverse[16], float& gx, float& gy, float& ox, float& oy);
// True while the GUI passes run.
bool Draw_IsDrawingGui();
// The application surface scaled into a rectangle of the window, letterboxed
// when `keepAspect`; `setStates` switches culling, depth, lighting, fog, blending,
// alpha test and stencil off around it.
void Draw_ApplicationSurfaceToWindow(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                     bool keepAspect, bool setStates);

// The application surface settings the game can change.
void Draw_SetApplicationSurfaceEnable(bool on);
bool Draw_GetApplicationSurfaceEnable();
void Draw_SetApplicationSurfaceDrawEnable(bool on);
bool Draw_GetApplicationSurfaceDrawEnable();
// The application surface takes this size at the next frame.
void Draw_RequestApplicationSurfaceResize(int32_t width, int32_t height);
// The GUI settings: a GUI size (-1 for the window's), or maximise with its scales
// and offsets (2147483648.0 for an offset not given).
void Draw_SetGuiSize(int32_t width, int32_t height);
void Draw_SetGuiMaximise(bool on, float xscale, float yscale, float xoffset, float yoffset);
// The GUI size set (-1 where none is).
void Draw_GetGuiSize(int32_t& width, int32_t& height);
// The GUI bounds of the last frame (left, top, right, bottom in GUI units).
void Draw_GetGuiBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
// The view scale factors (application surface over the box of the ports).
void Draw_GetViewScale(float& sx, float& sy);
// The game step moves the cursor sprite's frame on once per step.
void Draw_AdvanceCursorFrame();
// The shown virtual keys as white rectangles over the frame, carried from GUI
// units into window pixels through the letterbox (after each game step).
void IO_DrawVirtualKeys();
// Back to the start: application surface enabled, in use and drawn at the game's
// window size, no GUI settings, scale 1 (start of a game; tests).
void Draw_ResetState();
