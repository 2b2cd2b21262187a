// Drawing the room: each frame the application surface is kept up, views follow
// their instances, every visible view draws the room's backgrounds, instances and
// tiles merged by depth, and foregrounds into its port; then the application
// surface goes to the window and the GUI layer and the cursor are drawn on top.
#pragma once

#include <cstdint>

void DrawRoom();
// One view's content over a rectangle of the room (left, top, right, bottom).
void DrawTheRoom(int32_t left, int32_t top, int32_t right, int32_t bottom);
void Draw_ResizeWindowForRoom();
// The GUI space: view port of the whole window, its projection and transform.
void Main_BeginGuiDraw();
void Main_ApplyGuiTransform();
// True while the GUI passes run.
bool Draw_IsDrawingGui();
