/*
 * Turns calls for points, lines, shapes and bars into vertices written straight into space
 * reserved from the vertex batch. The shared draw state supplies the current ARGB colour, the
 * alpha byte, the pixel offset and the circle tables. Calls without a colour argument use the
 * stored colour, while shape calls given game colours join them to the current alpha. Free-form
 * primitives take another path: a begin call picks the kind and texture, vertex calls collect into
 * one shared builder, and the end call copies the usable ones into the batch. Depth is read when
 * vertices are made, so a later depth change does not move them.
 */
#include "Files/Graphics/Graphics_Draw.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Error.h"

// Must stay above s_tableInit: objects in one source file are initialised in order, and that
// constructor writes the circle tables in here. The top byte of colour mirrors alpha, and the
// setters below keep the two in step.
DrawState g_DrawState;
// Holds one primitive at a time; a new Draw_PrimitiveBegin drops whatever was collected before it.
PrimitiveBuilder g_PrimitiveBuilder;

namespace {

// The tables for the start-up precision, so that circles drawn before Draw_Init
// still have a shape.
struct TableInit {
    TableInit() { Draw_SetCirclePrecision(24); }
} s_tableInit;

// Bits 24-31 of the game colour are ignored; the alpha comes from the last Draw_SetAlpha.
uint32_t Argb(int32_t colour) { return Colour_ToARGBByte(colour, g_DrawState.alpha); }

// Reserves untextured vertices of position and colour. The stride of 16 and the struct have to
// change together, as do the 24 and VertexTexColour in Colour24, and the caller fills all the
// vertices it asked for.
VertexColour* Colour16(int type, int32_t count) {
    return static_cast<VertexColour*>(GR_Batch_AllocVerts(type, nullptr, 16, count));
}
VertexTexColour* Colour24(int type, int32_t count) {
    return static_cast<VertexTexColour*>(GR_Batch_AllocVerts(type, nullptr, 24, count));
}
VertexTexColour V24(float x, float y, float z, uint32_t colour) { return VertexTexColour{x, y, z, colour, 0.0f, 0.0f}; }

// A right or bottom edge on a whole number is moved just inside the next pixel.
float NudgeWhole(float edge) { return edge == std::floor(edge) ? edge + 0.01f : edge; }

// Builds a quad by moving both ends half the width to each side, at right angles to the line. With
// no pixel offset, (0,0) to (10,0) at width 4 gives nx 2 and ny 0, so the corners are (0,2),
// (10,2), (10,-2) and (0,-2).
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero below. NaN passes the first test, since it differs from
    // 0, and so needs its own. Leaving before the reservation means no unfilled vertices are
    // queued.
    if (!(length != 0.0f) || std::isnan(length)) return;
    const float px = g_DrawState.pixelOffsetX, py = g_DrawState.pixelOffsetY;
    const float X1 = x1 + px, Y1 = y1 + py, X2 = x2 + px, Y2 = y2 + py;
    const float h = width * 0.5f;
    const float nx = (X2 - X1) * h / length, ny = (Y2 - Y1) * h / length;
    const float z = D3D_GetDepth();
    VertexColour* v = Colour16(PR_TRIANGLEFAN, 4);
    v[0] = VertexColour{X1 - ny, Y1 + nx, z, c1};
    v[1] = VertexColour{X2 - ny, Y2 + nx, z, c2};
    v[2] = VertexColour{X2 + ny, Y2 - nx, z, c2};
    v[3] = VertexColour{X1 + ny, Y1 - nx, z, c1};
}

// Corners are used as given, without the pixel offset that lines and points add. An outline takes
// a fourth vertex, equal to the first, to close the strip.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
    const float z = D3D_GetDepth();
    VertexTexColour* v = Colour24(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
    v[0] = V24(x1, y1, z, c1);
    v[1] = V24(x2, y2, z, c2);
    v[2] = V24(x3, y3, z, c3);
    if (outline) v[3] = v[0];
}

// The filled rectangle of Draw_Rectangle with its corners already ordered.
void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    // The pixel offset goes on the right and bottom edges only; the left and top stay where the
    // caller put them.
    const float r = x2 + g_DrawState.pixelOffsetX, b = y2 + g_DrawState.pixelOffsetY;
    const float z = D3D_GetDepth();
    VertexTexColour* v = Colour24(PR_TRIANGLELIST, 6);
    v[0] = V24(x1, y1, z, colour);
    v[1] = V24(r, y1, z, colour);
    v[2] = V24(r, b, z, colour);
    // The two triangles share the diagonal from top left to bottom right, so its ends are
    // repeated.
    v[3] = v[2];
    v[4] = V24(x1, b, z, colour);
    v[5] = v[0];
}

}  // namespace

void Draw_Init() { Draw_SetCirclePrecision(24); }

void Draw_SetColour(int32_t colour) { g_DrawState.colour = Argb(colour); }

void Draw_SetAlpha(float alpha) {
    if (!(alpha > 0.0f)) alpha = 0.0f;  // NaN as 0
    if (alpha > 1.0f) alpha = 1.0f;
    g_DrawState.alpha = static_cast<int32_t>(alpha * 255.0f);
    // Stored in the colour as well, so that calls using the current colour see the new alpha
    // without another Draw_SetColour. An alpha of 0.5 is kept as 127, and Draw_GetAlpha then
    // returns about 0.498.
    g_DrawState.colour = Colour_ReplaceAlpha(g_DrawState.colour, g_DrawState.alpha);
}

// Swaps red and blue back to the game's order but leaves the alpha in the top byte: ARGB
// 0x80996633 returns as 0x80336699. The result is therefore negative from alpha 128 up;
// Draw_SetColour ignores that byte.
int32_t Draw_GetColour() {
    const uint32_t c = g_DrawState.colour;
    return static_cast<int32_t>((c & 0xFF000000u) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

float Draw_GetAlpha() { return static_cast<float>(g_DrawState.alpha) / 255.0f; }
uint32_t Draw_GetColourARGB() { return g_DrawState.colour; }

void Draw_SetCirclePrecision(int32_t precision) {
    // Rounded down to a multiple of 4, so 30 becomes 28. The rounded rectangle splits the tables
    // into four equal quarters and relies on this.
    precision = std::clamp(precision, 4, DRAW_MAX_PRECISION) & ~3;
    g_DrawState.precision = precision;
    // Fills precision + 1 entries. The last is the full turn, so outlines close and code reading
    // entry i + 1 needs no wrap-around.
    for (int32_t i = 0; i <= precision; ++i) {
        const double angle = static_cast<double>(i) * 2.0 * 3.1415927410125732 / static_cast<double>(precision);
        g_DrawState.cosTable[i] = static_cast<float>(std::cos(angle));
        g_DrawState.sinTable[i] = static_cast<float>(std::sin(angle));
    }
}

int32_t Draw_GetCirclePrecision() { return g_DrawState.precision; }

void Draw_Clear(uint32_t colour) { GR_D3D_Clear(colour, 1.0f, 0, 7); }

void Draw_ClearAlpha(uint32_t colour, float alpha) {
    // The alpha byte is ORed in, so it is exact only when the top byte of colour is 0.
    GR_D3D_Clear((static_cast<uint32_t>(Colour_AlphaToByte(alpha)) << 24) | colour, 1.0f, 0, 7);
}

void Draw_Point(float x, float y) {
    VertexColour* v = Colour16(PR_POINTLIST, 1);
    v[0] = VertexColour{x + g_DrawState.pixelOffsetX, y + g_DrawState.pixelOffsetY, D3D_GetDepth(), g_DrawState.colour};
}

void Draw_PointColour(float x, float y, int32_t colour) {
    VertexColour* v = Colour16(PR_POINTLIST, 1);
    v[0] = VertexColour{x + g_DrawState.pixelOffsetX, y + g_DrawState.pixelOffsetY, D3D_GetDepth(), Argb(colour)};
}

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2) {
    const float px = g_DrawState.pixelOffsetX, py = g_DrawState.pixelOffsetY, z = D3D_GetDepth();
    VertexColour* v = Colour16(PR_LINELIST, 2);
    v[0] = VertexColour{x1 + px, y1 + py, z, Argb(colour1)};
    v[1] = VertexColour{x2 + px, y2 + py, z, Argb(colour2)};
}

void Draw_Line(float x1, float y1, float x2, float y2) {
    const float px = g_DrawState.pixelOffsetX, py = g_DrawState.pixelOffsetY, z = D3D_GetDepth();
    VertexColour* v = Colour16(PR_LINELIST, 2);
    v[0] = VertexColour{x1 + px, y1 + py, z, g_DrawState.colour};
    v[1] = VertexColour{x2 + px, y2 + py, z, g_DrawState.colour};
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, g_DrawState.colour, g_DrawState.colour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2) {
    WideLine(x1, y1, x2, y2, width, Argb(colour1), Argb(colour2));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = g_DrawState.colour;
    Triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1,
                         int32_t colour2, int32_t colour3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, Argb(colour1), Argb(colour2), Argb(colour3), outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    // FilledRectangle expects ordered corners, and the offset must land on the true right and
    // bottom edges.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const uint32_t c = g_DrawState.colour;
    if (!outline) {
        FilledRectangle(x1, y1, x2, y2, c);
        return;
    }
    const float px = g_DrawState.pixelOffsetX, py = g_DrawState.pixelOffsetY, z = D3D_GetDepth();
    // The outline shifts all four edges by the offset, unlike the filled form.
    const float l = x1 + px, r = x2 + px, t = y1 + py, b = y2 + py;
    VertexTexColour* s = Colour24(PR_LINESTRIP, 5);
    s[0] = V24(l, t, z, c);
    s[1] = V24(r, t, z, c);
    s[2] = V24(r, b, z, c);
    s[3] = V24(l, b, z, c);
    s[4] = s[0];
    // The corners as points, so that the pixels the strip's ends leave out are lit.
    VertexTexColour* p = Colour24(PR_POINTLIST, 4);
    for (int i = 0; i < 4; ++i) p[i] = s[i];
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, int32_t colour3,
                          int32_t colour4, bool outline) {
    // The offset joins the second corner before the corners are ordered, so with x1 greater than
    // x2 it can end up on the left edge. With no offset, x2 = 10 on the right becomes 10.01.
    // Colours go by final position: top left, top right, bottom right, bottom left.
    const float rx = x2 + g_DrawState.pixelOffsetX, by = y2 + g_DrawState.pixelOffsetY;
    const float left = std::min(x1, rx), right = NudgeWhole(std::max(x1, rx));
    const float top = std::min(y1, by), bottom = NudgeWhole(std::max(y1, by));
    const float z = D3D_GetDepth();
    VertexTexColour* v = Colour24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    v[0] = V24(left, top, z, Argb(colour1));
    v[1] = V24(right, top, z, Argb(colour2));
    v[2] = V24(right, bottom, z, Argb(colour3));
    v[3] = V24(left, bottom, z, Argb(colour4));
    // Closes the strip of an outline; in the fan it only adds a triangle without area.
    v[4] = v[0];
}

// Scales the unit circle in the tables to half the box size around its middle. Filled, it makes
// one triangle from the centre per step, so precision 24 takes 72 vertices and the colour runs
// from centre to edge. An outline takes 25 and ignores centreARGB.
void Draw_EllipseColourARGB(float x1, float y1, float x2, float y2, uint32_t centreARGB, uint32_t edgeARGB,
                            bool outline) {
    const DrawState& s = g_DrawState;
    const float X1 = x1 + s.pixelOffsetX, X2 = x2 + s.pixelOffsetX;
    const float Y1 = y1 + s.pixelOffsetY, Y2 = y2 + s.pixelOffsetY;
    const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
    // The absolute value lets the box corners come in either order, and a negative circle radius
    // draws like a positive one.
    const float rx = std::fabs(X1 - X2) / 2.0f, ry = std::fabs(Y1 - Y2) / 2.0f;
    const float z = D3D_GetDepth();
    const int32_t n = s.precision;
    if (outline) {
        VertexColour* v = Colour16(PR_LINESTRIP, n + 1);
        for (int32_t i = 0; i <= n; ++i)
            v[i] = VertexColour{cx + s.cosTable[i] * rx, cy + s.sinTable[i] * ry, z, edgeARGB};
        return;
    }
    VertexColour* v = Colour16(PR_TRIANGLELIST, 3 * n);
    for (int32_t i = 0; i < n; ++i, v += 3) {
        v[0] = VertexColour{cx, cy, z, centreARGB};
        v[1] = VertexColour{cx + s.cosTable[i] * rx, cy + s.sinTable[i] * ry, z, edgeARGB};
        v[2] = VertexColour{cx + s.cosTable[i + 1] * rx, cy + s.sinTable[i + 1] * ry, z, edgeARGB};
    }
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    Draw_EllipseColourARGB(x1, y1, x2, y2, g_DrawState.colour, g_DrawState.colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, bool outline) {
    Draw_EllipseColourARGB(x1, y1, x2, y2, Argb(colour1), Argb(colour2), outline);
}

void Draw_Circle(float x, float y, float r, bool outline) { Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void Draw_CircleColour(float x, float y, float r, int32_t colour1, int32_t colour2, bool outline) {
    Draw_EllipseColour(x - r, y - r, x + r, y + r, colour1, colour2, outline);
}

void Draw_RoundRectColourARGB(float x1, float y1, float x2, float y2, float xradius, float yradius,
                              uint32_t centreARGB, uint32_t edgeARGB, bool outline) {
    const DrawState& s = g_DrawState;
    const float X1 = x1 + s.pixelOffsetX, X2 = x2 + s.pixelOffsetX;
    const float Y1 = y1 + s.pixelOffsetY, Y2 = y2 + s.pixelOffsetY;
    const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
    const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
    // The radii are full widths and heights of the corner ellipses, halved when the arcs are
    // placed. A width of 100 with xradius 20 puts the arc centres 40 from the middle, and the arc
    // adds 10 to reach the edge at 50. Capping at the full size stops an oversized radius from
    // pushing the arc centres past each other.
    const float cw = std::min(xradius, w), ch = std::min(yradius, h);
    const float dx = w / 2.0f - cw / 2.0f, dy = h / 2.0f - ch / 2.0f;
    const float z = D3D_GetDepth();
    const int32_t n = s.precision, quarter = n / 4;
    // One centre, four arcs of quarter + 1 points and one closing point make n + 6; at precision
    // 24 that is 1 + 28 + 1 = 30.
    VertexTexColour* v = Colour24(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
    v[0] = V24(cx, cy, z, centreARGB);
    // Quarter arcs around the four inner corners, clockwise from the bottom right.
    const float arcX[4] = {cx + dx, cx - dx, cx - dx, cx + dx};
    const float arcY[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
    int32_t k = 1;
    // Each arc includes both of its end angles, so the jump from one arc's last point to the next
    // one's first draws the straight side.
    for (int arc = 0; arc < 4; ++arc)
        for (int32_t i = arc * quarter; i <= (arc + 1) * quarter; ++i)
            v[k++] = V24(arcX[arc] + s.cosTable[i] * cw / 2.0f, arcY[arc] + s.sinTable[i] * ch / 2.0f, z, edgeARGB);
    v[k] = v[1];  // k == n + 5
    // A strip must not start at the centre, or a line would run from there to the edge.
    if (outline) v[0] = v[1];
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, int32_t colour1,
                          int32_t colour2, bool outline) {
    // Ordering and nudging come before the pixel offset, which the ARGB form adds to both corners.
    const float left = std::min(x1, x2), right = NudgeWhole(std::max(x1, x2));
    const float top = std::min(y1, y2), bottom = NudgeWhole(std::max(y1, y2));
    Draw_RoundRectColourARGB(left, top, right, bottom, xradius, yradius, Argb(colour1), Argb(colour2), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline) {
    const float left = std::min(x1, x2), right = NudgeWhole(std::max(x1, x2));
    const float top = std::min(y1, y2), bottom = NudgeWhole(std::max(y1, y2));
    Draw_RoundRectColourARGB(left, top, right, bottom, xradius, yradius, g_DrawState.colour, g_DrawState.colour,
                             outline);
}

// Draws the shaft as a line, then a head whose tip is the end point. The head is size long, at
// most the whole line, and a third of that to each side. From (0,0) to (10,0) with size 6 the head
// is (4,2), (10,0), (4,-2).
void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length != 0.0f) || std::isnan(length)) return;
    const float sz = std::min(size, length);
    const float ux = sz * dx / length, uy = sz * dy / length;
    Draw_Line(x1, y1, x2, y2);
    const uint32_t c = g_DrawState.colour;
    const float z = D3D_GetDepth();
    VertexTexColour* v = Colour24(PR_TRIANGLELIST, 3);
    v[0] = V24(x2 - ux - uy / 3.0f, y2 - uy + ux / 3.0f, z, c);
    v[1] = V24(x2, y2, z, c);
    v[2] = V24(x2 - ux + uy / 3.0f, y2 - uy - ux / 3.0f, z, c);
}

// Lays two bevel triangles that meet on the diagonal from top right to bottom left, then covers
// all but a 2-unit rim with the current colour. The face must come last, since it hides the middle
// of both triangles. Swapping the two shades makes the button look pressed.
void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t white = Argb(0xFFFFFF), grey = Argb(0x808080);
    const float z = D3D_GetDepth();
    VertexTexColour* a = Colour24(PR_TRIANGLELIST, 3);
    const uint32_t first = up ? white : grey, second = up ? grey : white;
    a[0] = V24(x1, y1, z, first);
    a[1] = V24(x2, y1, z, first);
    a[2] = V24(x1, y2, z, first);
    VertexTexColour* b = Colour24(PR_TRIANGLELIST, 3);
    b[0] = V24(x1, y2, z, second);
    b[1] = V24(x2, y1, z, second);
    b[2] = V24(x2, y2, z, second);
    const float l = x1 + 2.0f, t = y1 + 2.0f, r = x2 - 2.0f, bo = y2 - 2.0f;
    // On a button narrower than 4 the inset edges cross: x from 0 to 3 gives l 2 and r 1. They are
    // put back in order for FilledRectangle.
    FilledRectangle(std::min(l, r), std::min(t, bo), std::max(l, r), std::max(t, bo), g_DrawState.colour);
}

// The amount is a percentage. The bar grows from the left by default, from the right for direction
// 1, from the top for 2 and from the bottom for 3. A bar from x 0 to 200 at 75 ends at 150.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    if (!(amount > 0.0f)) return;  // 0, below 0 and NaN show only the back
    if (amount > 100.0f) amount = 100.0f;
    const float t = amount / 100.0f;
    float left = x1, top = y1, right = x2, bottom = y2;
    switch (direction) {
        case 1: left = x2 - (x2 - x1) * t; break;
        case 2: bottom = y1 + (y2 - y1) * t; break;
        case 3: top = y2 - (y2 - y1) * t; break;
        default: right = x1 + (x2 - x1) * t; break;
    }
    // Two blends meet at 50, where the colour is exactly middle. An amount of 75 is halfway from
    // middle to maximum, and 25 halfway from minimum to middle.
    const int32_t colour = amount > 50.0f ? Colour_Lerp(middle, maximum, (amount - 50.0f) / 50.0f)
                                          : Colour_Lerp(minimum, middle, amount / 50.0f);
    Draw_RectangleColour(left, top, right, bottom, colour, colour, colour, colour, false);
    // This border follows the filled part; the one around the whole bar is drawn with the back.
    if (showBorder) Draw_RectangleColour(left, top, right, bottom, 0, 0, 0, 0, true);
}

namespace {

void AddVertex(float x, float y, uint32_t colour, float u, float v) {
    PrimitiveBuilder& b = g_PrimitiveBuilder;
    // Vertices beyond the fixed array are dropped without an error, which keeps the write in
    // bounds.
    if (b.count >= DRAW_MAX_PRIMITIVE_VERTICES) return;
    b.vertices[b.count++] = PrimitiveBuilder::Vertex{x, y, D3D_GetDepth(), colour, u, v};
}

void AddTextured(float x, float y, float u, float v, uint32_t colour) {
    const PrimitiveBuilder& b = g_PrimitiveBuilder;
    // With an entry 32 wide at x 64 on a page 256 wide, u 0.5 becomes (16 + 64) / 256 = 0.3125.
    // Without an entry the coordinates pass through unchanged.
    if (b.entry) {
        // 0..1 maps onto the entry's rectangle of its page.
        u = (static_cast<float>(b.entry->targetWidth) * u + static_cast<float>(b.entry->sourceX)) / b.pageWidth;
        v = (static_cast<float>(b.entry->targetHeight) * v + static_cast<float>(b.entry->sourceY)) / b.pageHeight;
    }
    AddVertex(x, y, colour, u, v);
}

// Uses the alpha passed with the vertex in place of the current one, unlike Argb.
uint32_t OwnAlpha(int32_t colour, float alpha) { return Colour_ToARGBByte(colour, Colour_AlphaToByte(alpha)); }

}  // namespace

// Clears the builder first, so nothing from the previous primitive carries over, then resolves the
// texture. -1 means none; a number that is an existing texture wins over a page entry handle.
void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    PrimitiveBuilder& b = g_PrimitiveBuilder;
    b.count = 0;
    b.kind = kind;
    b.entry = nullptr;
    b.texture = -1;
    b.pageWidth = b.pageHeight = 1.0f;
    if (texture == -1) return;
    // The range is tested before narrowing, so a large handle cannot be cut down to some other
    // texture's index.
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) {
        b.texture = static_cast<int32_t>(texture);
        return;
    }
    // A number from game code is only a page entry when it is a live handle; it
    // is never taken as an address.
    const TexturePageEntry* entry = TexturePage_FromHandle(texture);
    if (!entry) {
        Error_Raise("Illegal texture supplied.");
        return;
    }
    b.entry = entry;
    b.texture = entry->texture;
    // Without a device texture the page size stays 1 from the reset above, so AddTextured does not
    // divide by zero.
    if (const DeviceTexture* page = Texture_GetDeviceTexture(entry->texture)) {
        b.pageWidth = static_cast<float>(page->Width());
        b.pageHeight = static_cast<float>(page->Height());
    }
}

void Draw_Vertex(float x, float y) { AddVertex(x, y, g_DrawState.colour, 0.0f, 0.0f); }

void Draw_VertexColour(float x, float y, int32_t colour, float alpha) {
    AddVertex(x, y, OwnAlpha(colour, alpha), 0.0f, 0.0f);
}

void Draw_VertexTexture(float x, float y, float u, float v) { AddTextured(x, y, u, v, g_DrawState.colour); }

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
    AddTextured(x, y, u, v, OwnAlpha(colour, alpha));
}

// Works out how many whole primitives the collected vertices make and queues them. Seven vertices
// give 2 triangles as a list, using 6 of them, but 5 as a strip or fan. The builder is left as it
// is, so another call without a begin queues the same vertices again.
void Draw_PrimitiveEnd() {
    const PrimitiveBuilder& b = g_PrimitiveBuilder;
    int32_t primitives = 0, used = b.count;
    switch (b.kind) {
        case PR_POINTLIST: primitives = b.count; break;
        case PR_LINELIST: primitives = b.count / 2, used = primitives * 2; break;
        case PR_LINESTRIP: primitives = b.count - 1; break;
        case PR_TRIANGLELIST: primitives = b.count / 3, used = primitives * 3; break;
        case PR_TRIANGLESTRIP:
        case PR_TRIANGLEFAN: primitives = b.count - 2; break;
        default: return;
    }
    // Also catches strips and fans that are too short, whose count comes out as 0 or negative.
    if (primitives < 1) return;
    // Lists queue only the vertices of whole primitives, so that a spare vertex
    // cannot shift the next list appended to the same run.
    const DeviceTexture* page = Texture_GetDeviceTexture(b.texture);
    static_assert(sizeof(PrimitiveBuilder::Vertex) == sizeof(VertexTexColour));
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(b.kind, page ? &page->gpu : nullptr, 24, used));
    for (int32_t i = 0; i < used; ++i) {
        const PrimitiveBuilder::Vertex& s = b.vertices[i];
        v[i] = VertexTexColour{s.x, s.y, s.z, s.colour, s.u, s.v};
    }
}
