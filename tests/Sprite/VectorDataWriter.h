// Writes vector sprite data for tests: shapes with solid, gradient and bitmap
// fills, lines, fringes, bitmap items, frames of placements and run-length masks,
// in the little-endian word format the runner reads. Coordinates are in
// twentieths of a pixel, as in the format.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vecdata {

using Point = std::pair<float, float>;
using Tri = std::array<uint16_t, 3>;
using Edge = std::pair<uint16_t, uint16_t>;

// The type chooses which fields Build writes: colour for 1, the kind, matrix and stops for 2, the
// flags, bitmapId and matrix for 3. Any other type goes out as its type word alone, so the rest of
// the fill has no effect.
struct Fill {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: empty
    uint32_t colour = 0xFFFFFFFF;  // ARGB
    int32_t gradientKind = 0;
    // Row by row, so each translation sits at the end of its row, at indices 2 and 5; the default
    // is the identity.
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
    std::vector<std::pair<int32_t, uint32_t>> stops{};  // position, ARGB
    uint32_t flags = 0;
    int32_t bitmapId = 0;
};

// The edges and triangles hold 16-bit indices, which Build widens to 32-bit words and does not
// check against the point lists, so a test can write an index past the points.
struct Geometry {
    // Both are written as they stand, so the default line of -1 goes out as 0xFFFFFFFF.
    int32_t fill = 0, line = -1;
    std::vector<Point> points{};
    std::vector<Edge> pairs{};
    std::vector<Tri> triangles{};
    std::vector<Point> linePoints{};
    std::vector<Tri> lineTriangles{};
    // Fill fringes reach the bytes from version 5 on and line fringes from version 6 on; for a
    // lower version Build leaves them out, counts included.
    std::vector<Edge> fillFringeEdges{};
    std::vector<Point> fillFringeOffsets{};
    std::vector<Edge> lineFringeEdges{};
    std::vector<Point> lineFringeOffsets{};
};

struct SubShape {
    std::vector<Fill> fills{};
    std::vector<uint32_t> lines{};  // ARGB
    std::vector<Geometry> geometry{};
};

struct Item {
    // Kind 1 uses shapes, kind 2 uses the size and the three byte blocks. For another kind only
    // the kind and id words are written.
    int32_t kind = 1;
    int32_t id = 0;
    std::vector<SubShape> shapes{};  // kind 1
    int32_t format = 6, width = 0, height = 0;  // kind 2
    std::vector<uint8_t> a{}, b{}, c{};
};

struct Placement {
    bool draw = true;
    // The item is an index into Data's items, not an Item id: RedSquare places item 0, whose id is
    // 1.
    int32_t item = 0, depth = 1, clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256}, add{0, 0, 0, 0};
    std::array<float, 4> bounds{};
    std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
};

struct Frame {
    std::vector<Placement> placements{};
    std::array<float, 4> bounds{};  // min x, max x, min y, max y
};

struct Data {
    int32_t version = 6;  // 4: no version word
    std::vector<uint8_t> shared{};
    std::vector<Item> items{};
    std::vector<Frame> frames{};
    std::array<float, 4> bounds{};  // min x, max x, min y, max y
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks{};  // run-length bytes
};

// A rectangle from (x0, y0) to (x1, y1) as two triangles, filled with fill 0.
inline Geometry Rect(float x0, float y0, float x1, float y1, int32_t fill = 0) {
    Geometry g;
    g.fill = fill;
    g.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way.
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    return g;
}

inline Item Shape(int32_t id, std::vector<Fill> fills, std::vector<Geometry> geometry) {
    Item item;
    item.kind = 1;
    item.id = id;
    // Everything goes into one sub-shape without line colours; a caller who wants lines adds them
    // to shapes[0] afterwards.
    item.shapes.push_back({std::move(fills), {}, std::move(geometry)});
    return item;
}

// An append-only byte buffer. The word methods do not align themselves, so whoever appends raw
// bytes has to call Pad before the next word to keep the words on 4-byte boundaries.
class Writer {
public:
    std::vector<uint8_t> out{};
    // The bytes are copied in the host's order, which is the format's little-endian order on a
    // little-endian host.
    void U32(uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    // The bits are kept, not the value converted: 1.0f goes out as the word 0x3F800000.
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // Turns the ARGB value into the byte order red, green, blue, alpha: 0x80FF4000 becomes FF 40
    // 00 80.
    void Rgba(uint32_t argb) {
        out.insert(out.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    }
    // Counts from the start of the buffer: a length of 5 gains three zero bytes, a length of 8
    // gains none.
    void Pad() {
        while (out.size() % 4) out.push_back(0);
    }
    void Points(const std::vector<Point>& p) {
        for (auto [x, y] : p) F32(x), F32(y);
    }
    void Edges(const std::vector<Edge>& e) {
        for (auto [a, b] : e) U32(a), U32(b);
    }
    void Tris(const std::vector<Tri>& t) {
        for (const Tri& tri : t)
            for (uint16_t i : tri) U32(i);
    }
};

// Writes the header, items, totals, frames and masks in that order. Nothing is validated, so tests
// can describe broken data as easily as good data. Each list's count goes out before its contents,
// since a reader has no other way to find where the list ends.
inline std::vector<uint8_t> Build(const Data& d) {
    Writer w;
    if (d.version == 4) {
        w.U32(uint32_t(d.shared.size()));
    } else {
        // The top bit marks that a version word follows; the lower 31 bits are the shared size. An
        // empty shared block at version 6 gives 0x80000000, then 6.
        w.U32(0x80000000u | uint32_t(d.shared.size()));
        w.U32(uint32_t(d.version));
    }
    w.out.insert(w.out.end(), d.shared.begin(), d.shared.end());
    w.Pad();
    w.U32(uint32_t(d.items.size()));
    for (const Item& item : d.items) {
        w.U32(uint32_t(item.kind));
        w.U32(uint32_t(item.id));
        if (item.kind == 1) {
            for (int i = 0; i < 4; ++i) w.F32(0);
            w.U32(uint32_t(item.shapes.size()));
            for (const SubShape& s : item.shapes) {
                w.U32(uint32_t(s.fills.size()));
                w.U32(uint32_t(s.lines.size()));
                w.U32(uint32_t(s.geometry.size()));
                for (const Fill& f : s.fills) {
                    w.U32(uint32_t(f.type));
                    if (f.type == 1) {
                        w.Rgba(f.colour);
                    } else if (f.type == 2) {
                        w.U32(uint32_t(f.gradientKind));
                        for (float m : f.matrix) w.F32(m);
                        w.U32(0), w.U32(0), w.U32(0);
                        w.U32(uint32_t(f.stops.size()));
                        for (auto [pos, c] : f.stops) w.U32(uint32_t(pos)), w.Rgba(c);
                    } else if (f.type == 3) {
                        w.U32(f.flags);
                        w.U32(uint32_t(f.bitmapId));
                        for (float m : f.matrix) w.F32(m);
                        w.U32(0), w.U32(0), w.U32(0);
                    }
                }
                for (uint32_t c : s.lines) w.Rgba(c);
                for (const Geometry& g : s.geometry) {
                    w.U32(0);
                    w.U32(uint32_t(g.fill));
                    w.U32(uint32_t(g.line));
                    // These count elements, not words: a Rect writes 4 for its points, and eight
                    // floats follow later.
                    w.U32(uint32_t(g.points.size()));
                    w.U32(uint32_t(g.pairs.size()));
                    w.U32(uint32_t(g.triangles.size()));
                    w.U32(uint32_t(g.linePoints.size()));
                    w.U32(uint32_t(g.lineTriangles.size()));
                    // The version tests here must match those around the contents below, or the
                    // counts and the data fall out of step. Version 4 has five counts, version 5
                    // seven and version 6 nine.
                    if (d.version >= 5) {
                        w.U32(uint32_t(g.fillFringeEdges.size()));
                        w.U32(uint32_t(g.fillFringeOffsets.size()));
                    }
                    if (d.version >= 6) {
                        w.U32(uint32_t(g.lineFringeEdges.size()));
                        w.U32(uint32_t(g.lineFringeOffsets.size()));
                    }
                    w.Points(g.points);
                    w.Edges(g.pairs);
                    w.Tris(g.triangles);
                    w.Points(g.linePoints);
                    w.Tris(g.lineTriangles);
                    if (d.version >= 5) {
                        w.Edges(g.fillFringeEdges);
                        w.Points(g.fillFringeOffsets);
                    }
                    if (d.version >= 6) {
                        w.Edges(g.lineFringeEdges);
                        w.Points(g.lineFringeOffsets);
                    }
                }
            }
        } else if (item.kind == 2) {
            w.U32(uint32_t(item.format));
            w.U32(uint32_t(item.width));
            w.U32(uint32_t(item.height));
            w.U32(uint32_t(item.a.size()));
            w.U32(uint32_t(item.b.size()));
            w.U32(uint32_t(item.c.size()));
            // The three blocks are joined without gaps and padded once at the end: sizes 3, 2 and
            // 0 give five bytes and three of padding.
            for (const auto* block : {&item.a, &item.b, &item.c}) w.out.insert(w.out.end(), block->begin(), block->end());
            w.Pad();
        }
    }
    w.U32(0);
    w.U32(uint32_t(d.frames.size()));
    for (float b : d.bounds) w.F32(b);
    // The mask count and size stand before the frames, while the mask bytes come after them.
    w.U32(uint32_t(d.masks.size()));
    w.U32(uint32_t(d.maskWidth));
    w.U32(uint32_t(d.maskHeight));
    for (const Frame& f : d.frames) {
        w.U32(uint32_t(f.placements.size()));
        for (float b : f.bounds) w.F32(b);
        for (const Placement& p : f.placements) {
            w.U32(p.draw ? 1 : 0);
            w.U32(uint32_t(p.item));
            w.U32(uint32_t(p.depth));
            w.U32(uint32_t(p.clipDepth));
            for (int32_t m : p.multiply) w.U32(uint32_t(m));
            for (int32_t a : p.add) w.U32(uint32_t(a));
            for (float b : p.bounds) w.F32(b);
            for (float m : p.matrix) w.F32(m);
            w.U32(0), w.U32(0), w.U32(0);
        }
    }
    for (const auto& m : d.masks) {
        // The length excludes the padding: a two-byte mask writes 2, its two bytes and two zeros.
        w.U32(uint32_t(m.size()));
        w.out.insert(w.out.end(), m.begin(), m.end());
        w.Pad();
    }
    return w.out;
}

// One frame of one red square from (0, 0) to (size, size) pixels, as simple
// valid data.
inline Data RedSquare(float size) {
    Data d;
    // Pixels become twentieths here, so a size of 4 gives a square 80 units wide.
    d.items.push_back(Shape(1, {Fill{.type = 1, .colour = 0xFFFF0000}}, {Rect(0, 0, size * 20, size * 20)}));
    d.frames.push_back({{Placement{}}, {0, size * 20, 0, size * 20}});
    d.bounds = {0, size * 20, 0, size * 20};
    return d;
}

}  // namespace vecdata
