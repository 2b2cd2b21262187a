// The 3D primitive builder and the shape generators.
#include "Files/Graphics/Graphics_Draw3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_RenderState.h"

// Gathers vertices one at a time into a single global store and sends them as primitives to the
// vertex batch, or to a sink when one is set. D3D_PrimitiveBegin empties the store and settles
// texture and limit, the vertex calls all pass through Add, and D3D_PrimitiveEnd submits what was
// gathered. When a primitive outgrows its limit, Add submits the part so far and carries over the
// vertices that join it to the rest. The shape generators run the same begin, vertex, end path
// inside a ShapeFrame, which flushes the batch and switches texture repeat around them.
PrimitiveBuilder3D g_PrimitiveBuilder3D;

namespace {

// While null, ended primitives go to the vertex batch.
D3DPrimitiveSink g_Sink = nullptr;
// Vertices per submitted piece, indexed by kind. 999 divides by three and 1000 by two, so a list
// cut at its limit ends on a whole triangle or line. The 0 is replaced by the store's size in
// D3D_PrimitiveBegin.
constexpr int32_t LIMITS[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

// The page entry's rectangle of its page, as the 2D builder keeps it.
void MapUV(float& u, float& v) {
    // The entry and page size live in the 2D builder and are filled by D3D_PrimitiveBegin, so they
    // must stay as set there until the last vertex is added. With sourceX 64, targetWidth 32 and a
    // page 256 wide, u = 0.5 becomes (64 + 16) / 256 = 0.3125.
    const PrimitiveBuilder& b = g_PrimitiveBuilder;
    // Without a page entry the pair already refers to the whole texture and passes unchanged.
    if (!b.entry) return;
    u = static_cast<float>(static_cast<double>(b.entry->sourceX) + static_cast<double>(b.entry->targetWidth) * u) /
        b.pageWidth;
    v = static_cast<float>(static_cast<double>(b.entry->sourceY) + static_cast<double>(b.entry->targetHeight) * v) /
        b.pageHeight;
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    PrimitiveBuilder3D& b = g_PrimitiveBuilder3D;
    // Tested before storing, so a primitive of exactly 1000 vertices still goes out whole and only
    // the 1001st causes a split.
    if (b.count >= b.limit) D3D_PrimitiveFlushPartial();
    if (b.count >= D3D_MAX_PRIMITIVE_VERTICES) return;  // a kind without a limit never overflows the store
    MapUV(u, v);
    b.vertices[b.count++] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

// Shape vertices: the draw colour, a normal and a texture pair.
void Shape(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Add(x, y, z, nx, ny, nz, D3D_DrawColourWord(), u, v);
}

// The frame every shape is drawn in: flushed before and after, texture repeat on for its own batch.
class ShapeFrame {
public:
    // The old repeat setting is read before the body changes it. The flush comes first so that
    // vertices already waiting are drawn with the setting they were queued under.
    ShapeFrame() : m_repeat(GR_D3D_GetRepeat()) {
        GraphicsFlush();
        GR_D3D_SetRepeat(true);
    }
    // Runs on early returns too, so a wall or floor of zero length also restores the setting. The
    // shape's own vertices must be flushed before repeat goes back.
    ~ShapeFrame() {
        GraphicsFlush();
        GR_D3D_SetRepeat(m_repeat);
    }

private:
    bool m_repeat;
};

// Unit circle points plus the centre and radii that scale them. The arrays hold 129 entries: at
// most 128 steps and the closing point.
struct Ring {
    int32_t n;
    float c[129], s[129];
    float cx, cy, rx, ry;
};
// Fits an ellipse to the box x1..x2, y1..y2: x from 10 to 30 gives cx = 20 and rx = 10. Reversed
// corners give a negative radius, which mirrors the ring.
Ring MakeRing(float x1, float y1, float x2, float y2, int32_t steps) {
    Ring r{};
    r.n = std::clamp(steps, 3, 128);
    // Runs to n inclusive, so the last point lies a full turn from the first and closes the shape.
    // It has to be a separate point because its texture u is the full repeat where the first has
    // 0.
    for (int32_t i = 0; i <= r.n; ++i) {
        const auto a = static_cast<float>((2.0 * i) * PI_F / static_cast<double>(static_cast<float>(r.n)));
        r.c[i] = static_cast<float>(std::cos(static_cast<double>(a)));
        r.s[i] = static_cast<float>(std::sin(static_cast<double>(a)));
    }
    r.cx = static_cast<float>((static_cast<double>(x1) + x2) * 0.5);
    r.cy = static_cast<float>((static_cast<double>(y1) + y2) * 0.5);
    r.rx = static_cast<float>((static_cast<double>(x2) - x1) * 0.5);
    r.ry = static_cast<float>((static_cast<double>(y2) - y1) * 0.5);
    return r;
}
float RingX(const Ring& r, int32_t i) { return static_cast<float>(r.cx + static_cast<double>(r.c[i]) * r.rx); }
float RingY(const Ring& r, int32_t i) { return static_cast<float>(r.cy + static_cast<double>(r.s[i]) * r.ry); }
// Texture coordinate at step i of n: with repeat 2 and 8 steps, step 4 gives 1.0 and step 8 gives
// 2.0.
float Step(int32_t i, float repeat, int32_t n) { return static_cast<float>(i * static_cast<double>(repeat) / n); }

// Walks the ring backwards, opposite to the cylinder's top cap, so that the cap's winding faces
// down along its normal (0, 0, -1). The whole cap uses the texture pair (0, 0).
void BottomFan(const Ring& r, float z1, int64_t texture) {
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    Shape(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
    for (int32_t i = r.n; i >= 0; --i) Shape(RingX(r, i), RingY(r, i), z1, 0, 0, -1, 0, 0);
    D3D_PrimitiveEnd();
}

}  // namespace

void D3D_SetPrimitiveSink(D3DPrimitiveSink sink) { g_Sink = sink; }

// Clearing bit 0 costs at most one step of blue: 0xFF0000FF becomes 0xFF0000FE.
uint32_t D3D_DrawColourWord() { return g_DrawState.colour & ~1u; }
// The bit is set on the 0xBBGGRR value before the conversion, where it is the lowest bit of red.
uint32_t D3D_OwnColourWord(int32_t colour, float alpha) {
    return Colour_ToARGBByte(colour | 1, Colour_AlphaToByte(alpha));
}

// Starts a primitive and discards whatever the store still held. The texture number may be a
// texture id, a page entry's handle or -1 for none. The kind is not rejected here;
// D3D_PrimitiveEnd ignores one it can't draw.
void D3D_PrimitiveBegin(int32_t kind, int64_t texture) {
    PrimitiveBuilder3D& b = g_PrimitiveBuilder3D;
    PrimitiveBuilder& p = g_PrimitiveBuilder;
    b.count = 0;
    b.kind = kind;
    b.texture = -1;
    // Cleared on each begin, otherwise the previous primitive's page rectangle would still be
    // applied by MapUV. A page size of 1 keeps its divisions defined when the entry's page has no
    // device texture.
    p.entry = nullptr;
    p.pageWidth = p.pageHeight = 1.0f;
    // The range is tested before the cast, so a large handle can't be cut down to 32 bits and
    // match some unrelated texture id.
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) {
        b.texture = static_cast<int32_t>(texture);
    } else if (texture != -1) {
        // A page entry's handle; any other number is no texture (never an address).
        if (const TexturePageEntry* e = TexturePage_FromHandle(texture)) {
            p.entry = e;
            b.texture = e->texture;
            if (const DeviceTexture* page = Texture_GetDeviceTexture(e->texture)) {
                p.pageWidth = static_cast<float>(page->Width());
                p.pageHeight = static_cast<float>(page->Height());
            }
        }
    }
    // A kind outside the table collects up to the store's size and draws nothing.
    b.limit = kind >= 0 && kind <= 6 ? LIMITS[kind] : D3D_MAX_PRIMITIVE_VERTICES;
    // Catches kind 0, whose table entry is 0; left so, Add would flush before every vertex.
    if (b.limit == 0) b.limit = D3D_MAX_PRIMITIVE_VERTICES;
}

// Parts a vertex call doesn't take are passed as zero. With a page entry bound, the texture pair
// (0, 0) still goes through MapUV and lands on the entry's corner, not the page's.
void D3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, D3D_DrawColourWord(), 0, 0); }
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, D3D_OwnColourWord(colour, alpha), 0, 0);
}
void D3D_VertexTexture(float x, float y, float z, float u, float v) { Add(x, y, z, 0, 0, 0, D3D_DrawColourWord(), u, v); }
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    Add(x, y, z, 0, 0, 0, D3D_OwnColourWord(colour, alpha), u, v);
}
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Add(x, y, z, nx, ny, nz, D3D_DrawColourWord(), 0, 0);
}
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, D3D_OwnColourWord(colour, alpha), 0, 0);
}
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Add(x, y, z, nx, ny, nz, D3D_DrawColourWord(), u, v);
}
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha) {
    Add(x, y, z, nx, ny, nz, D3D_OwnColourWord(colour, alpha), u, v);
}

// Submits the store but leaves the count and vertices as they are, because
// D3D_PrimitiveFlushPartial reads them afterwards to carry vertices over. Only the next begin
// empties the store.
void D3D_PrimitiveEnd() {
    const PrimitiveBuilder3D& b = g_PrimitiveBuilder3D;
    if (b.kind < PR_POINTLIST || b.kind > PR_TRIANGLEFAN || b.count <= 0) return;
    if (g_Sink) {
        // The sink receives the builder's own array, which later vertices overwrite, so it must
        // copy what it wants to keep. A primitive over its limit arrives as several calls.
        g_Sink(b.kind, b.texture, b.vertices, b.count);
        return;
    }
    const DeviceTexture* t = Texture_GetDeviceTexture(b.texture);
    // 36 is the size of a Vertex3D, nine 4-byte fields, and must match it for the copy below. When
    // no room is returned the primitive is dropped.
    void* room = GR_Batch_AllocVerts(b.kind, t ? &t->gpu : nullptr, 36, b.count);
    if (room) std::memcpy(room, b.vertices, sizeof(Vertex3D) * static_cast<size_t>(b.count));
}

// Submits the vertices so far and moves to the front those the next piece needs to continue
// without a gap. List kinds carry nothing over.
void D3D_PrimitiveFlushPartial() {
    PrimitiveBuilder3D& b = g_PrimitiveBuilder3D;
    D3D_PrimitiveEnd();
    const int32_t n = b.count;
    switch (b.kind) {
        case PR_LINESTRIP:
            // The last point becomes the first of the next piece, so the line across the cut is
            // still drawn.
            b.vertices[0] = b.vertices[n - 1];
            b.count = n > 0 ? 1 : 0;
            break;
        case PR_TRIANGLESTRIP: {
            if (n < 2) {
                b.count = 0;
                break;
            }
            const Vertex3D a = b.vertices[n - 2], c = b.vertices[n - 1];
            // Triangles in a strip alternate their winding. After an even count the next triangle
            // has an even number, as the first of a new strip does, so two vertices are enough.
            if (n % 2 == 0) {
                b.vertices[0] = a, b.vertices[1] = c;
                b.count = 2;
            } else {
                // After an odd count, say 5, the next triangle would be number 3, an odd one.
                // Doubling the first vertex adds an empty triangle 0, so the next real one is
                // number 1 and keeps its winding.
                b.vertices[0] = a, b.vertices[1] = a, b.vertices[2] = c;
                b.count = 3;
            }
            break;
        }
        case PR_TRIANGLEFAN:
            if (n < 2) {
                b.count = 0;
                break;
            }
            // The hub stays in vertex 0 and the last rim point moves beside it, so the next vertex
            // completes the triangle that follows.
            b.vertices[1] = b.vertices[n - 1];
            b.count = 2;
            break;
        default: b.count = 0; break;
    }
}

// Draws 36 vertices, six per face. Corners aren't shared between faces because each face needs its
// own normal and texture pairs.
void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
    ShapeFrame frame;
    D3D_PrimitiveBegin(PR_TRIANGLELIST, texture);
    struct Corner {
        float x, y, z, u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[4];  // the six vertices are c0 c1 c2 c2 c3 c0
    };
    // For x1 < x2, y1 < y2 and z1 < z2, the first three corners of each face turn
    // counter-clockwise about its normal. Keep that order when editing, or the face ends up wound
    // the other way.
    const Face faces[6] = {
        {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vr}, {x2, y2, z1, hr, vr}, {x2, y1, z1, hr, 0}}},
        {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, hr, 0}, {x2, y2, z2, hr, vr}, {x1, y2, z2, 0, vr}}},
        {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, vr}, {x2, y2, z2, hr, vr}, {x2, y2, z1, hr, 0}}},
        {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, vr}, {x2, y1, z2, hr, vr}, {x2, y1, z1, hr, 0}}},
        {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, vr}, {x1, y1, z2, hr, vr}, {x1, y1, z1, hr, 0}}},
        {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, vr}, {x1, y2, z2, hr, vr}, {x1, y2, z1, hr, 0}}},
    };
    static constexpr int ORDER[6] = {0, 1, 2, 2, 3, 0};
    for (const Face& f : faces)
        for (int k : ORDER) Shape(f.c[k].x, f.c[k].y, f.c[k].z, f.nx, f.ny, f.nz, f.c[k].u, f.c[k].v);
    D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                      bool closed, int32_t steps) {
    ShapeFrame frame;
    const Ring r = MakeRing(x1, y1, x2, y2, steps);
    if (closed) {
        D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
        // The cap's vertices share one texture pair, so it takes a single point of the texture.
        Shape(r.cx, r.cy, z2, 0, 0, 1, 0, vr);
        for (int32_t i = 0; i <= r.n; ++i) Shape(RingX(r, i), RingY(r, i), z2, 0, 0, 1, 0, vr);
        D3D_PrimitiveEnd();
    }
    D3D_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
    // Each step adds an upper and a lower point, at most 258 vertices for 128 steps, so the side
    // stays below the limit and is never split.
    for (int32_t i = 0; i <= r.n; ++i) {
        const float u = Step(i, hr, r.n);
        Shape(RingX(r, i), RingY(r, i), z2, r.c[i], r.s[i], 0, u, vr);
        Shape(RingX(r, i), RingY(r, i), z1, r.c[i], r.s[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomFan(r, z1, texture);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                  bool closed, int32_t steps) {
    ShapeFrame frame;
    const Ring r = MakeRing(x1, y1, x2, y2, steps);
    D3D_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
    for (int32_t i = 0; i <= r.n; ++i) {
        const float u = Step(i, hr, r.n);
        // The tip is repeated at every step because each copy carries its own u. Half the strip's
        // triangles therefore have two corners at the tip and cover nothing.
        Shape(r.cx, r.cy, z2, 0, 0, 1, u, vr);
        Shape(RingX(r, i), RingY(r, i), z1, r.c[i], r.s[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomFan(r, z1, texture);
}

// Stacks strips from z2 down to z1, each joining two neighbouring rings. The texture's v grows
// downwards, from 0 at z2 to vr at z1, opposite to the cylinder.
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                       int32_t steps) {
    ShapeFrame frame;
    const Ring r = MakeRing(x1, y1, x2, y2, steps);
    const auto cz = static_cast<float>((static_cast<double>(z1) + z2) * 0.5);
    const auto rz = static_cast<float>((static_cast<double>(z2) - z1) * 0.5);
    // Half as many bands as steps, rounded up, since they span half a turn: 24 steps give 12 bands
    // and 3 give 2.
    const int32_t m = (r.n + 1) / 2;
    for (int32_t j = 0; j < m; ++j) {
        const auto a0 = static_cast<float>(static_cast<float>(j) * PI_F / static_cast<float>(m));
        const auto a1 = static_cast<float>(static_cast<float>(j + 1) * PI_F / static_cast<float>(m));
        const auto s0 = static_cast<float>(std::sin(static_cast<double>(a0))), c0 = static_cast<float>(std::cos(static_cast<double>(a0)));
        const auto s1 = static_cast<float>(std::sin(static_cast<double>(a1))), c1 = static_cast<float>(std::cos(static_cast<double>(a1)));
        const float v0 = Step(j, vr, m), v1 = Step(j + 1, vr, m);
        D3D_PrimitiveBegin(PR_TRIANGLESTRIP, texture);
        for (int32_t i = 0; i <= r.n; ++i) {
            const float u = Step(i, hr, r.n);
            // s0 shrinks the ring towards the poles and c0 sets its height. The normal is that of
            // a unit sphere and isn't adjusted for unequal radii.
            Shape(static_cast<float>(r.cx + r.c[i] * (static_cast<double>(s0) * r.rx)),
                  static_cast<float>(r.cy + r.s[i] * (static_cast<double>(s0) * r.ry)),
                  static_cast<float>(cz + static_cast<double>(c0) * rz), r.c[i] * s0, r.s[i] * s0, c0, u, v0);
            Shape(static_cast<float>(r.cx + r.c[i] * (static_cast<double>(s1) * r.rx)),
                  static_cast<float>(r.cy + r.s[i] * (static_cast<double>(s1) * r.ry)),
                  static_cast<float>(cz + static_cast<double>(c1) * rz), r.c[i] * s1, r.s[i] * s1, c1, u, v1);
        }
        D3D_PrimitiveEnd();
    }
}

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
    ShapeFrame frame;
    const float dx = x2 - x1, dy = y2 - y1;
    const auto length = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dy * dy + dx * dx))));
    // Without a horizontal extent there is no direction to take a normal from, and the divisions
    // below would be by zero.
    if (length == 0.0f) return;
    // The wall's direction turned a quarter: from (0, 0) to (3, 4) the length is 5 and the normal
    // (0.8, -0.6). Swapping the end points turns it to the other side.
    const float nx = dy / length, ny = -dx / length;
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    Shape(x1, y1, z1, nx, ny, 0, 0, 0);
    Shape(x2, y2, z1, nx, ny, 0, hr, 0);
    Shape(x2, y2, z2, nx, ny, 0, hr, vr);
    Shape(x1, y1, z2, nx, ny, 0, 0, vr);
    D3D_PrimitiveEnd();
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
    ShapeFrame frame;
    // The floor slopes along x only: the x1 edge lies at z1 and the x2 edge at z2. The y extent
    // plays no part in the length test.
    const float dx = x2 - x1, dz = z2 - z1;
    const auto length = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dz * dz + dx * dx))));
    if (length == 0.0f) return;
    // Perpendicular to the slope: dx = 4 and dz = 3 give (-0.6, 0, 0.8), and a level floor with x2
    // > x1 gives straight up.
    const float nx = -dz / length, nz = dx / length;
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, texture);
    Shape(x1, y1, z1, nx, 0, nz, 0, 0);
    Shape(x1, y2, z1, nx, 0, nz, 0, vr);
    Shape(x2, y2, z2, nx, 0, nz, hr, vr);
    Shape(x2, y1, z2, nx, 0, nz, hr, 0);
    D3D_PrimitiveEnd();
}
