// Drawing a path as a line strip of points about 4 pixels apart.
#include <cmath>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Path/Path_Class.h"

void CPath::Draw(float x, float y, bool absolute) const {
    double ox = x, oy = y;
    if (!absolute) {
        double sx = 0, sy = 0, speed = 0;
        GetPosition(0, &sx, &sy, &speed);
        ox = x - sx;
        oy = y - sy;
    }
    const double segments = std::nearbyint(double(GetLength()) / 4.0);  // halves to even
    if (!(segments >= 1)) return;
    // The strip holds at most as many vertices as the builder keeps.
    const int32_t s = int32_t(std::fmin(segments, double(DRAW_MAX_PRIMITIVE_VERTICES - 1)));
    Draw_PrimitiveBegin(3, -1);
    for (int32_t i = 0; i <= s; ++i) {
        double px = 0, py = 0, speed = 0;
        GetPosition(double(i) / s, &px, &py, &speed);
        Draw_Vertex(float(px + ox), float(py + oy));
    }
    Draw_PrimitiveEnd();
}
