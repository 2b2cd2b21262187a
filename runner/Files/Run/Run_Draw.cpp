// Drawing the room.
#include "Files/Run/Run_Draw.h"

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

struct DrawState {
    bool drawingGui = false;
};
DrawState g_Draw;

}  // namespace

bool Draw_IsDrawingGui() { return g_Draw.drawingGui; }

void Main_ApplyGuiTransform() {}

void Main_BeginGuiDraw() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    GraphicsFlush();
    GR_D3D_SetViewPort(0, 0, w, h);
    float projection[16];
    Matrix_BuildOrtho(projection, static_cast<float>(w), static_cast<float>(-h), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    Main_ApplyGuiTransform();
}

void DrawRoom() {}
void DrawTheRoom(int32_t, int32_t, int32_t, int32_t) {}
void Draw_ResizeWindowForRoom() {}
