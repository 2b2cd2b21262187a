// The drawing state (draw colour and alpha, circle precision) and the untextured
// 2D primitives. Every primitive writes its vertices straight into the vertex
// batch, at the current 2D drawing depth.
//
// Colours passed in are game colours 0xBBGGRR; ARGB(k) below means the colour k
// with red and blue swapped and the draw alpha in the top byte.
#pragma once

#include <cstdint>

constexpr int32_t DRAW_MAX_PRECISION = 64;

struct DrawState {
    uint32_t colour = 0xFF000000;  // ARGB; opaque black at start
    int32_t alpha = 255;           // the alpha byte of `colour`
    // Added to points, lines, rectangles, ellipses and round rectangles so that a
    // primitive at whole coordinates lands on pixel centres.
    float pixelOffsetX = 1.0f, pixelOffsetY = 1.0f;
    int32_t precision = 24;  // segments of a full circle: a multiple of 4 in 4..64
    float cosTable[DRAW_MAX_PRECISION + 1] = {};
    float sinTable[DRAW_MAX_PRECISION + 1] = {};
};
extern DrawState g_DrawState;

// State.
void Draw_Init();                      // start-up: circle precision 24
void Draw_SetColour(int32_t colour);   // draw colour = ARGB(colour)
void Draw_SetAlpha(float alpha);       // clamped to 0..1, byte = trunc(alpha*255)
// The draw colour as 0xBBGGRR with the alpha byte kept in bits 24-31 (callers that
// hand it to game code keep the low 24 bits).
int32_t Draw_GetColour();
float Draw_GetAlpha();                 // alpha byte / 255
uint32_t Draw_GetColourARGB();         // the draw colour as vertices carry it
// Clamped to 4..64, then rounded down to a multiple of 4; refills the tables.
void Draw_SetCirclePrecision(int32_t precision);
int32_t Draw_GetCirclePrecision();

// Clearing the current target (colour as GR_D3D_Clear takes it).
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, float alpha);

// Primitives.
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, int32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2);
// A line `width` wide as a quad; a zero-length (or not-a-number) line draws nothing.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1,
                         int32_t colour2, int32_t colour3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner colours: top-left, top-right, bottom-right, bottom-left.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, int32_t colour3,
                          int32_t colour4, bool outline);
void Draw_EllipseColourARGB(float x1, float y1, float x2, float y2, uint32_t centreARGB, uint32_t edgeARGB,
                            bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, int32_t colour1, int32_t colour2, bool outline);
void Draw_RoundRectColourARGB(float x1, float y1, float x2, float y2, float xradius, float yradius,
                              uint32_t centreARGB, uint32_t edgeARGB, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, int32_t colour1,
                          int32_t colour2, bool outline);
// A shaft with a filled head `size` long at (x2, y2); a zero-length arrow draws nothing.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 from the left, 1 from the right, 2 from the top, 3 from the bottom.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder);
