// Vector sprites: reading the vector data format (every count, index and
// length checked against the bytes left), gradient lookup textures, bitmap
// items, the masks carried in the data, and loading a sprite from vector data
// or a vector sprite file.
#include "Files/Sprite/Sprite_Vector.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Form_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/Image_Limits.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/MemoryManager.h"

namespace {

// Packs the four channels with alpha in the top byte: red 0x11, green 0x22, blue 0x33, alpha 0xFF
// gives 0xFF112233.
uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Words from a byte range; a read past the end marks the reader bad and gives 0.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    // The first failure sticks: later ones keep its text, and every read checks it. The parsing
    // code can therefore read several words in a row and test once, before it trusts a size or
    // builds something from the values.
    const char* error = nullptr;

    size_t Left() const { return size_t(end - p); }
    bool Fail(const char* what) {
        if (!error) error = what;
        // Moving to the end leaves nothing to read, so size checks against Left() fail too once
        // the reader is bad.
        p = end;
        return false;
    }
    uint32_t U32() {
        if (error || Left() < 4) return Fail("the vector data ends early"), 0;
        uint32_t v;
        // Copied rather than read through a cast pointer, since the data may start at an address
        // that is not aligned for a 32-bit word.
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    uint32_t Colour() {  // red, green, blue, alpha bytes
        if (error || Left() < 4) return Fail("the vector data ends early"), 0;
        const uint32_t c = Argb(p[0], p[1], p[2], p[3]);
        p += 4;
        return c;
    }
    void Skip(size_t words) {
        for (size_t i = 0; i < words; ++i) U32();
    }
    // `n` bytes, then the padding to a multiple of 4; null when they are not there.
    const uint8_t* Block(uint64_t n) {
        // Rounds up to whole words, so 5 bytes take up 8 and 0 bytes take up none. The 64-bit type
        // lets a caller add several 32-bit lengths without wrapping.
        const uint64_t padded = (n + 3) & ~uint64_t(3);
        if (error || padded > Left()) return Fail("a block runs past the vector data"), nullptr;
        const uint8_t* at = p;
        p += padded;
        return at;
    }
    // A count of records of at least `minWords` words each that can still be there.
    uint32_t Count(uint64_t minWords) {
        const uint32_t n = U32();
        if (error) return 0;
        // The product is taken in 64 bits so a huge count cannot wrap to a small one. Callers
        // resize arrays straight from the result, so this check also bounds the memory asked for:
        // with 100 bytes left and 25-word records, the largest count accepted is 1.
        if (uint64_t(n) * std::max<uint64_t>(minWords, 1) * 4 > Left())
            return Fail("a count runs past the vector data"), 0;
        return n;
    }
    void Floats(std::vector<float>& out, uint32_t pairs) {
        // The array is sized before anything is read, so the caller must already have checked the
        // count against the bytes left, as ReadGeometry does with its word total.
        out.resize(size_t(pairs) * 2);
        for (float& f : out) f = F32();
    }
    void Indices(std::vector<uint16_t>& out, uint32_t records, uint32_t per) {
        out.resize(size_t(records) * per);
        // Each index takes a full 32-bit word in the data, and the low 16 bits are kept.
        for (uint16_t& i : out) i = static_cast<uint16_t>(U32() & 0xFFFF);
    }
};

void ReadMatrix(Reader& r, float m[6]) {
    for (int i = 0; i < 6; ++i) m[i] = r.F32();
}

// An empty array passes even with a limit of 0, which lets a shape leave out an array together
// with the points it would refer to.
bool IndicesBelow(const std::vector<uint16_t>& indices, size_t limit) {
    for (uint16_t i : indices)
        if (i >= limit) return false;
    return true;
}

// Reads one style, whose length depends on its type. `readSoFar` is the index of the shape being
// read, so a bitmap style can refer only to items that come earlier in the data.
void ReadFill(Reader& r, VectorFill& f, const std::vector<VectorItem>& items, size_t readSoFar) {
    f.type = r.I32();
    if (f.type == VECTOR_FILL_SOLID) {
        f.colour = r.Colour();
    } else if (f.type == VECTOR_FILL_GRADIENT) {
        f.gradientKind = r.I32();
        ReadMatrix(r, f.matrix);
        // Nine words are stored for a matrix; the six in use have been read, and these three must
        // be stepped over to reach the next field.
        r.Skip(3);
        const uint32_t stops = r.Count(2);
        f.stops.resize(stops);
        for (auto& s : f.stops) {
            s.position = r.I32();
            s.colour = r.Colour();
        }
        // A failed read leaves zeros in the stops, so no texture is made from them.
        if (!r.error) Vector_BuildGradientTexture(f);
    } else if (f.type == VECTOR_FILL_BITMAP) {
        f.flags = r.U32();
        f.bitmapId = r.I32();
        ReadMatrix(r, f.matrix);
        r.Skip(3);
        // The first item with a matching id wins. With no match bitmapItem stays -1, which does
        // not make the data bad.
        for (size_t i = 0; i < readSoFar; ++i)
            if (items[i].id == f.bitmapId) {
                f.bitmapItem = int32_t(i);
                break;
            }
    } else {
        // No further words are taken for a type that is not listed above, so the next style starts
        // right after the type word.
        f.type = VECTOR_FILL_NONE;  // an empty style
    }
}

// Reads one triangle set: three leading words, the array lengths, then the arrays in the same
// order as the lengths. The order of the calls below is the layout of the data and must not
// change.
void ReadGeometry(Reader& r, VectorGeometry& g, int32_t version) {
    r.U32();
    g.fill = r.I32();
    g.line = r.I32();
    uint32_t counts[9] = {};
    // Later versions add lengths: version 4 has 5, version 5 has 7 with the fill fringe, version 6
    // and up has 9 with the line fringe. Lengths that are not present stay 0, so their arrays come
    // out empty.
    const int n = version >= 6 ? 9 : version >= 5 ? 7 : 5;
    for (int i = 0; i < n; ++i) counts[i] = r.U32();
    // Words per record of each array; the total must still be there.
    static constexpr uint32_t WORDS[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
    // Summed in 64 bits and checked before any array is sized. For example, 4 points and 2
    // triangles need 4 * 2 + 2 * 3 = 14 words, or 56 bytes.
    uint64_t words = 0;
    for (int i = 0; i < 9; ++i) words += uint64_t(counts[i]) * WORDS[i];
    if (r.error) return;
    if (words * 4 > r.Left()) {
        r.Fail("a shape's arrays run past the vector data");
        return;
    }
    r.Floats(g.points, counts[0]);
    r.Indices(g.pairs, counts[1], 2);
    r.Indices(g.triangles, counts[2], 3);
    r.Floats(g.linePoints, counts[3]);
    r.Indices(g.lineTriangles, counts[4], 3);
    r.Indices(g.fillFringeEdges, counts[5], 2);
    r.Floats(g.fillFringeOffsets, counts[6]);
    r.Indices(g.lineFringeEdges, counts[7], 2);
    r.Floats(g.lineFringeOffsets, counts[8]);
    // Drawing reads points through these indices: one past the points is bad data.
    const size_t points = counts[0], linePoints = counts[3];
    // A fringe edge index has to fit both the point array and the offset array, hence the smaller
    // of the two lengths as its limit.
    if (!IndicesBelow(g.pairs, points) || !IndicesBelow(g.triangles, points) ||
        !IndicesBelow(g.lineTriangles, linePoints) ||
        !IndicesBelow(g.fillFringeEdges, std::min<size_t>(points, counts[6])) ||
        !IndicesBelow(g.lineFringeEdges, std::min<size_t>(linePoints, counts[8])))
        r.Fail("a shape's index names a point it does not have");
}

// Reads the sub-shapes of one item. In each, the styles come before the geometry, and the three
// counts are checked together before any array is sized.
void ReadShape(Reader& r, VectorItem& item, const std::vector<VectorItem>& items, size_t readSoFar, int32_t version) {
    for (float& b : item.bounds) b = r.F32();
    item.shapes.resize(r.Count(3));
    for (auto& s : item.shapes) {
        const uint32_t fills = r.U32(), lines = r.U32(), geometry = r.U32();
        if (r.error) return;
        // These are the smallest sizes possible: one word for a fill (its type), one for a line
        // colour, and eight for a geometry (three leading words and at least five lengths).
        if ((uint64_t(fills) + lines + uint64_t(geometry) * 8) * 4 > r.Left()) {
            r.Fail("a shape's styles run past the vector data");
            return;
        }
        s.fills.resize(fills);
        for (auto& f : s.fills) ReadFill(r, f, items, readSoFar);
        s.lineColours.resize(lines);
        for (auto& c : s.lineColours) c = r.Colour();
        s.geometry.resize(geometry);
        for (auto& g : s.geometry) {
            ReadGeometry(r, g, version);
            if (r.error) return;
        }
    }
}

// Three byte lengths are followed by the three blocks laid end to end, with padding only after the
// last. What each block holds depends on the format; see Vector_DecodeBitmap.
void ReadBitmap(Reader& r, VectorItem& item, const uint8_t* shared, size_t sharedSize) {
    const int32_t format = r.I32();
    item.width = r.I32();
    item.height = r.I32();
    const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
    const uint8_t* blocks = r.Block(uint64_t(a) + b + c);
    if (!blocks) return;
    // A bitmap that does not decode leaves the texture at -1 without marking the reader bad, so
    // the rest of the sprite still loads.
    item.texture = Vector_DecodeBitmap(format, item.width, item.height, blocks, a, blocks + a, b, blocks + a + b, c,
                                       shared, sharedSize);
    if (item.texture >= 0 && Texture_Exists(item.texture)) item.device = Texture_GetDeviceTexture(item.texture);
}

// Takes exactly 25 words (4 + 4 + 4 + 4 + 6 + 3), the record size Vector_Read passes to Count; the
// two must change together.
void ReadPlacement(Reader& r, VectorPlacement& p) {
    p.draw = r.U32() != 0;
    p.item = r.I32();
    p.depth = r.I32();
    p.clipDepth = r.I32();
    for (int32_t& m : p.multiply) m = r.I32();
    for (int32_t& a : p.add) a = r.I32();
    // Bounds become pixels here, so 200 turns into 10. The matrix that follows is kept as stored,
    // its translation included.
    for (float& b : p.bounds) b = r.F32() * VECTOR_UNIT;
    ReadMatrix(r, p.matrix);
    r.Skip(3);
}

// Pixels of `pixels` (count w x h, 0xAARRGGBB words) as a texture.
int32_t TextureOf(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
    return Texture_CreateFromData(w, h, pixels.data(), pixels.size() * 4);
}

// Makes a texture from decoded pixels, first replacing their alpha when a zlib block of alpha
// bytes is given. A null `pixels`, meaning the decoder gave nothing, returns -1.
int32_t TextureOfDecoded(uint32_t* pixels, int32_t w, int32_t h, const uint8_t* alpha, size_t alphaSize) {
    if (!pixels) return -1;
    const size_t count = size_t(w) * size_t(h);
    if (alpha && alphaSize > 0) {
        // Byte i of the inflated block is the alpha of pixel i.
        std::vector<uint8_t> a(count, 0xFF);
        z_stream z{};
        if (inflateInit(&z) == Z_OK) {
            z.next_in = const_cast<Bytef*>(alpha);
            z.avail_in = static_cast<uInt>(std::min<size_t>(alphaSize, 0xFFFFFFFFu));
            z.next_out = a.data();
            // Output is capped at one byte per pixel, so a longer stream cannot write past the
            // array.
            z.avail_out = static_cast<uInt>(count);
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        for (size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(a[i]) << 24;
    }
    const int32_t id = Texture_CreateFromData(w, h, pixels, count * 4);
    return id;
}

}  // namespace

// Finds the first stop at or after the position and blends it with the one before, channel by
// channel. Positions outside the stops take the nearest end colour, and a gradient with no stops
// gives 0. The search relies on stops in ascending order.
uint32_t Vector_GradientColour(const VectorFill& g, int32_t position) {
    if (g.stops.empty()) return 0;
    position = std::clamp(position, 0, 255);
    if (position < g.stops.front().position) return g.stops.front().colour;
    if (position > g.stops.back().position) return g.stops.back().colour;
    size_t next = 0;
    while (next < g.stops.size() && g.stops[next].position < position) ++next;
    if (next >= g.stops.size()) return g.stops.back().colour;
    const VectorGradientStop& n = g.stops[next];
    const VectorGradientStop& p = g.stops[next > 0 ? next - 1 : 0];
    // Happens when the position is exactly that of the first stop, where `n` and `p` are the same
    // stop; returning here avoids a division by zero.
    if (n.position == p.position) return p.colour;
    // Stop positions are the data's words: the distances are 64-bit.
    const uint32_t t = uint32_t(((int64_t(position) - p.position) * 256) / (int64_t(n.position) - p.position));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t nc = (n.colour >> shift) & 0xFF, pc = (p.colour >> shift) & 0xFF;
        const uint32_t c = ((nc * t) >> 8) + ((pc * (256 - t)) >> 8);
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

// Samples Vector_GradientColour into a lookup image, so the stops must be filled in first. An
// unknown gradient kind leaves the fill without a texture.
void Vector_BuildGradientTexture(VectorFill& f) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (f.gradientKind == VECTOR_GRADIENT_LINEAR) {
        w = 256, h = 1;
        for (int32_t i = 0; i < 256; ++i) pixels.push_back(Vector_GradientColour(f, i));
    } else if (f.gradientKind == VECTOR_GRADIENT_RADIAL) {
        w = h = 64;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The distance from texel (31, 31), where 31 texels span the whole gradient: a
                // distance of 10 gives position 82. Corners lie farther out, about 45 at (63, 63),
                // and Vector_GradientColour clamps them to 255.
                const float d = std::sqrt(float((x - 31) * (x - 31) + (y - 31) * (y - 31)));
                pixels.push_back(Vector_GradientColour(f, int32_t(d / 31.0f * 255.0f)));
            }
    } else {
        return;
    }
    f.texture = TextureOf(pixels, w, h);
    f.device = Texture_Exists(f.texture) ? Texture_GetDeviceTexture(f.texture) : nullptr;
}

// Formats 0 to 4 are encoded images whose size comes from the decoder, so `w` and `h` matter only
// to the raw formats 5 to 9. Block `a` holds the image, `b` the zlib alpha of format 2, and `c`
// the palette of formats 5 and 8.
int32_t Vector_DecodeBitmap(int32_t format, int32_t w, int32_t h, const uint8_t* a, size_t aSize, const uint8_t* b,
                            size_t bSize, const uint8_t* c, size_t cSize, const uint8_t* shared, size_t sharedSize) {
    int32_t dw = 0, dh = 0;
    switch (format) {
        case 0: {
            if (shared && sharedSize > 0) {
                // The bytes shared by the whole sprite go in front of the item's own, and the two
                // are decoded as one JPEG stream. Without shared bytes the item is decoded alone,
                // as format 1 is.
                std::vector<uint8_t> joined(shared, shared + sharedSize);
                joined.insert(joined.end(), a, a + aSize);
                return TextureOfDecoded(JPEG_Decode(joined.data(), joined.size(), &dw, &dh), dw, dh, nullptr, 0);
            }
            [[fallthrough]];
        }
        case 1: return TextureOfDecoded(JPEG_Decode(a, aSize, &dw, &dh), dw, dh, nullptr, 0);
        case 2: return TextureOfDecoded(JPEG_Decode(a, aSize, &dw, &dh), dw, dh, b, bSize);
        case 3: {
            uint8_t* pixels = PNG_LoadImage(a, aSize, &dw, &dh);
            if (!pixels) return -1;
            // The texture has to be made before PNG_FreeImage is called, because it is built from
            // the decoder's buffer.
            const int32_t id = Texture_CreateFromData(dw, dh, pixels, size_t(dw) * size_t(dh) * 4);
            PNG_FreeImage();
            return id;
        }
        case 4: return TextureOfDecoded(GIF_Decode(a, aSize, &dw, &dh), dw, dh, nullptr, 0);
        case 5:
        case 8:
        case 6:
        case 7:
        case 9: {
            if (w < 1 || h < 1 || !Image_SizeAllowed(w, h)) return -1;
            const bool palette = format == 5 || format == 8;
            // Palette rows hold one byte per pixel and are padded to a multiple of 4: a width of 5
            // makes rows of 8, so 3 rows need 24 bytes. The other formats use four bytes per pixel
            // and need no padding.
            const size_t row = palette ? (size_t(w) + 3) & ~size_t(3) : size_t(w) * 4;
            if (row * size_t(h) > aSize) return -1;  // the pixels are not all there
            std::vector<uint32_t> pixels(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint32_t colour = 0;
                    if (palette) {
                        const size_t entry = a[size_t(y) * row + size_t(x)];
                        // An index past the end of the palette leaves the pixel at 0, fully
                        // transparent. A 40-byte palette covers entries 0 to 9.
                        if (entry * 4 + 4 <= cSize)
                            colour = Argb(c[entry * 4], c[entry * 4 + 1], c[entry * 4 + 2], c[entry * 4 + 3]);
                    } else {
                        const uint8_t* q = a + size_t(y) * row + size_t(x) * 4;
                        colour = Argb(q[0], q[1], q[2], q[3]);
                    }
                    pixels[size_t(y) * w + x] = colour;
                }
            return TextureOf(pixels, w, h);
        }
        default: return -1;
    }
}

float Sprite_WrapOffset(float value, float period) {
    // Written as a negated test so that a NaN period also returns the value unchanged.
    if (!(period > 0)) return value;
    const float q = value / period;
    // Taking the floor, not truncating, brings negative values into the period: -3 with period 10
    // gives q = -0.3, floor -1, and so 7.
    return (q - std::floor(q)) * period;
}

// Reads in stored order: header, shared bytes, items, sprite-wide values, frames, then masks. The
// masks are not copied, so the caller must keep `data` alive while they are in use. The result
// belongs to the caller and is released with Vector_Free.
VectorData* Vector_Read(const uint8_t* data, size_t size, const char** error) {
    Reader r{data, data + size};
    auto* v = new VectorData();
    const uint32_t first = r.U32();
    // The top bit of the first word says that a version word follows; the other 31 bits are the
    // shared block's length. So 0x80000010 means an explicit version and 16 shared bytes, while
    // 0x00000010 means version 4 and 16 shared bytes.
    v->version = (first & 0x80000000u) ? r.I32() : 4;
    const uint32_t sharedSize = first & 0x7FFFFFFFu;
    const uint8_t* shared = r.Block(sharedSize);
    // Sized once, before the loop: the item references passed down while reading would dangle if
    // the array grew later.
    v->items.resize(r.Count(2));
    for (size_t i = 0; i < v->items.size() && !r.error; ++i) {
        VectorItem& item = v->items[i];
        item.kind = r.I32();
        item.id = r.I32();
        if (item.kind == VECTOR_ITEM_SHAPE)
            ReadShape(r, item, v->items, i, v->version);
        else if (item.kind == VECTOR_ITEM_BITMAP)
            ReadBitmap(r, item, shared, sharedSize);
    }
    v->unused = r.U32();
    const int32_t frames = r.I32();
    for (float& b : v->bounds) b = r.F32() * VECTOR_UNIT;
    const uint32_t masks = r.U32();
    v->maskWidth = r.I32();
    v->maskHeight = r.I32();
    // A frame takes at least five words, a placement count and four bounds, so 2 frames need 40
    // bytes. Negative counts are refused before the conversion to an unsigned size.
    if (!r.error && (frames < 0 || uint64_t(frames) * 5 * 4 > r.Left())) r.Fail("the frame count runs past the vector data");
    if (!r.error) {
        v->frameCount = frames;
        v->frames.resize(size_t(frames));
    }
    for (auto& f : v->frames) {
        f.placements.resize(r.Count(25));
        for (float& b : f.bounds) b = r.F32() * VECTOR_UNIT;
        for (auto& p : f.placements) ReadPlacement(r, p);
        if (r.error) break;
    }
    // Each mask has at least its size word. The mask count is stored before the frames, but the
    // masks themselves come after them.
    if (!r.error && uint64_t(masks) * 4 > r.Left()) r.Fail("the mask count runs past the vector data");
    if (!r.error) v->masks.resize(masks);
    for (auto& m : v->masks) {
        m.size = r.U32();
        m.bytes = r.Block(m.size);
        if (r.error) break;
    }
    // The mask size matters only when there are masks; data without any may carry any values here.
    if (!r.error && !v->masks.empty() && (v->maskWidth < 1 || v->maskHeight < 1 ||
                                          !Image_SizeAllowed(v->maskWidth, v->maskHeight)))
        r.Fail("the vector masks have a size the runner does not take");
    if (r.error) {
        if (error) *error = r.error;
        // Items read before the failure may already own textures, so the partial data goes through
        // Vector_Free and not a plain delete.
        Vector_Free(v);
        return nullptr;
    }
    return v;
}

void Vector_Free(VectorData* v) {
    if (!v) return;
    // Textures are held by id and have no destructor here, so both the bitmap items' and the
    // gradient fills' must be released before the records that hold the ids are deleted.
    for (auto& item : v->items) {
        if (item.texture >= 0) Texture_Free(item.texture);
        for (auto& s : item.shapes)
            for (auto& f : s.fills)
                if (f.texture >= 0) Texture_Free(f.texture);
    }
    delete v;
}

// ---- CSprite ------------------------------------------------------------------

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin, const char** error) {
    if (!data) return false;
    VectorData* v = Vector_Read(data, size, error);
    if (!v) return false;
    FreeVectorData();
    m_pVector = v;
    m_kind = SPRITE_KIND_VECTOR;
    const bool fromFile = !m_fromDataFile;
    if (!v->masks.empty()) {
        // Masks fix the size at their own dimensions, since CreateVectorMasks unpacks width *
        // height bytes for each. Size and m_precise must therefore be set before that call.
        m_width = v->maskWidth;
        m_height = v->maskHeight;
        if (fromFile) m_precise = true;
    } else {
        m_width = int32_t(v->bounds[1]);
        m_height = int32_t(v->bounds[3]);
        if (fromFile) m_precise = false;
    }
    CreateVectorMasks();
    if (fromFile) {
        m_bboxMode = BBOX_AUTOMATIC;
        m_preload = true;
    }
    // A data file sprite without precise masks keeps the box and origin it already has; `xOrigin`
    // and `yOrigin` are then ignored.
    if (fromFile || m_precise) {
        m_bboxLeft = int32_t(v->bounds[0]);
        m_bboxRight = int32_t(v->bounds[1]);
        m_bboxTop = int32_t(v->bounds[2]);
        m_bboxBottom = int32_t(v->bounds[3]);
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
    }
    m_frameCount = v->frameCount;
    m_transparent = true;
    // The cull radius of a vector sprite: the farthest box corner, truncated.
    const float ox = float(m_xOrigin), oy = float(m_yOrigin);
    const float l = float(m_bboxLeft), t = float(m_bboxTop), rgt = float(m_bboxRight), b = float(m_bboxBottom);
    // Signs do not matter, as both distances are squared. A box from (0, 0) to (30, 40) with its
    // origin at (0, 0) gives a radius of 50; with the origin at (15, 20) it gives 25.
    const float corners[4][2] = {{ox - l, oy - t}, {rgt - ox, oy - t}, {ox - l, b - oy}, {rgt - ox, b - oy}};
    float best = 0;
    for (const auto& c : corners) best = std::max(best, std::sqrt(c[0] * c[0] + c[1] * c[1]));
    // As a float the limit rounds to 2^31, so any value below it fits the conversion to int32_t;
    // larger ones are set to the maximum.
    m_cullRadius = best < 2147483647.0f ? int32_t(best) : 2147483647;
    return true;
}

bool CSprite::LoadFromVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin) {
    if (!path) return false;
    size_t size = 0;
    // The save area is tried first, so a file there takes precedence over one of the same name in
    // the bundle.
    void* bytes = LoadSave_ReadSaveFile(path, &size);
    if (!bytes) bytes = LoadSave_ReadBundleFile(path, &size);
    if (!bytes) return false;
    // Done only once the bytes are in hand, so a missing file leaves the sprite unchanged. Data
    // that is found but turns out bad leaves it cleared.
    Clear();
    // A file's data is copied: the masks' runs are read now, the rest is held in
    // the sprite's own records.
    const bool ok = LoadVectorData(static_cast<const uint8_t*>(bytes), size, xOrigin, yOrigin, nullptr);
    // The unpacked masks in m_pMasks stay. The run pointers must go before the buffer is freed.
    if (m_pVector) m_pVector->masks.clear();  // they pointed into the file's bytes
    MemoryManager_Free(bytes);
    return ok;
}

void CSprite::FreeVectorData() {
    Vector_Free(m_pVector);
    // Cleared so that a second call does nothing, as Vector_Free accepts null.
    m_pVector = nullptr;
}

// Unpacks the runs into one byte per pixel for each mask. The old masks are dropped first, even
// when there are no runs to build from, so calling this again after LoadFromVectorFile would leave
// the sprite without masks.
void CSprite::CreateVectorMasks() {
    if (!m_pVector) return;
    FreeMasks();
    const auto& runs = m_pVector->masks;
    if (!m_precise || runs.empty() || m_width < 1 || m_height < 1) return;
    const size_t pixels = size_t(m_width) * size_t(m_height);
    m_pMasks = static_cast<SpriteMask*>(MemoryManager_Alloc(sizeof(SpriteMask) * runs.size(), __FILE__, __LINE__, true));
    m_maskCount = int32_t(runs.size());
    m_masksPresent = true;
    m_separateMasks = m_maskCount == m_frameCount;
    for (size_t i = 0; i < runs.size(); ++i) {
        SpriteMask& m = m_pMasks[i];
        m.size = static_cast<int32_t>(pixels);
        m.bytes = static_cast<uint8_t*>(MemoryManager_Alloc(pixels, __FILE__, __LINE__, true));
        // Bit 7 the value, bits 0-6 the run length minus 1; no run writes past the mask.
        size_t at = 0;
        for (uint32_t k = 0; k < runs[i].size && at < pixels; ++k) {
            const uint8_t run = runs[i].bytes[k];
            // For example, 0x83 writes four ones and 0x04 moves on over five pixels. The last run
            // is cut to the pixels that remain.
            const size_t n = std::min<size_t>((run & 0x7F) + 1u, pixels - at);
            if (run & 0x80) std::memset(m.bytes + at, 1, n);
            at += n;
        }
    }
}
