// CSprite: reading an SPRT entry, the box, the cull radius and the masks, and
// the pixel-mask collision tests.
#include "Files/Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Form_Image.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Profile/Profiler.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"

namespace {

// Angles nearer to 0 than this count as no rotation in FloorMap. PreciseCollision compares with
// exactly 0 instead.
constexpr float kAngleEpsilon = 0.0001f;
constexpr double kPi32 = 3.1415927410125732;  // pi as a 32-bit float

// Sine and cosine of the mask rotation for an angle in degrees.
void MaskRotation(float angle, float* s, float* c) {
    // The angle is negated because the maps go backwards, from the room to the mask. 90 degrees
    // gives a sine of about -1 and a cosine of about 0.
    const float t = static_cast<float>(-static_cast<double>(angle) * kPi32 / 180.0);
    *s = static_cast<float>(std::sin(static_cast<double>(t)));
    *c = static_cast<float>(std::cos(static_cast<double>(t)));
}

// A sprite placed in the room, mapping room pixels to its mask pixels with the
// floor rule of the point, rectangle, ellipse and line tests.
struct FloorMap {
    // The sprite's place in the room, then its origin in mask pixels.
    int32_t x, y, ox, oy;
    float sx, sy, s = 0, c = 1;
    bool exact;  // scales 1 and no rotation: plain integer offsets
    bool rotated;
    FloorMap(const CSprite* sprite, int32_t x_, int32_t y_, float xscale, float yscale, float angle, bool allowExact)
        : x(x_), y(y_), ox(sprite->m_xOrigin), oy(sprite->m_yOrigin), sx(xscale), sy(yscale) {
        const bool noAngle = std::fabs(angle) < kAngleEpsilon;
        exact = allowExact && noAngle && xscale == 1.0f && yscale == 1.0f;
        // So for a tiny angle only the point test takes the plain division; the area tests then
        // still go through sine and cosine unless both scales are 1.
        rotated = !noAngle || allowExact;  // the area tests use the rotated form unless exact
        MaskRotation(angle, &s, &c);
    }
    void Map(int64_t px, int64_t py, int32_t* mx, int32_t* my) const {
        // The 64-bit difference cannot overflow, however far apart the pixel and the sprite lie.
        const int64_t dx = px - x, dy = py - y;
        if (exact) {
            *mx = Narrow(dx + ox);
            *my = Narrow(dy + oy);
            return;
        }
        const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
        float fx, fy;
        if (rotated) {
            // Undoes the rotation first, then the scale, then adds the origin. At 90 degrees and
            // scale 1, a room pixel 5 above the sprite's position (dx 0, dy -5) lands 5 mask
            // pixels right of the origin.
            fx = (fdx * c + fdy * s) / sx + static_cast<float>(ox);
            fy = (fdy * c - fdx * s) / sy + static_cast<float>(oy);
        } else {
            // With the sprite at 100, scale 2 and origin 8, room pixel 105 gives 5 / 2 + 8 = 10.5
            // and so mask column 10.
            fx = fdx / sx + static_cast<float>(ox);
            fy = fdy / sy + static_cast<float>(oy);
        }
        *mx = FloorToInt(fx);
        *my = FloorToInt(fy);
    }
    // A value that does not fit becomes -1, which MaskPixel rejects like any other place outside
    // the mask.
    static int32_t Narrow(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : -1; }
    static int32_t FloorToInt(float v) {
        const double f = std::floor(static_cast<double>(v));
        // Written as a negated test so that NaN fails it too. A scale of 0 divides to infinity or
        // NaN, and both end here as -1.
        if (!(f > -2147483648.0 && f < 2147483647.0)) return -1;  // outside every mask
        return static_cast<int32_t>(f);
    }
};

// True only for a set pixel inside the sprite. A null mask counts as empty here, whereas
// PreciseCollision takes it as solid.
bool MaskPixel(const CSprite* sprite, const SpriteMask* mask, int32_t mx, int32_t my) {
    if (!mask) return false;
    if (mx < 0 || my < 0 || mx >= sprite->m_width || my >= sprite->m_height) return false;
    return mask->bytes[static_cast<size_t>(my) * static_cast<size_t>(sprite->m_width) + static_cast<size_t>(mx)] == 1;
}

// The overlap of two inclusive rectangles; false when empty.
bool Overlap(const SpriteRect& a, const SpriteRect& b, SpriteRect* out) {
    // Both edges belong to a rectangle, so 0..10 and 10..20 still share the one column 10.
    out->left = std::max(a.left, b.left);
    out->right = std::min(a.right, b.right);
    out->top = std::max(a.top, b.top);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left <= out->right && out->top <= out->bottom;
}

// The file offset just behind the first `words` four-byte words of an entry, in 64 bits so that a
// large frame count from the file cannot wrap it.
uint64_t ChunkWordEnd(uint64_t entry, uint64_t words) { return entry + 4 * words; }

}  // namespace

// Clear frees through the pointers and counts before it resets them, so they must already be null
// and zero when this body runs.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Gives back what the sprite owns and leaves an empty bitmap sprite of 1 by 1 pixel. LoadFromChunk
// relies on this to load over a sprite that is already in use.
void CSprite::Clear() {
    FreeVectorData();
    if (m_pSkeleton) m_pSkeleton->Free();
    delete m_pSkeleton;
    m_pSkeleton = nullptr;
    if (m_ownsTPE) {
        for (int32_t i = 0; i < m_ownTPECount; ++i) {
            // The handle is dropped while the entry still exists, so no handle is left for freed
            // memory.
            TexturePage_ForgetHandle(m_ppTPE[i]);
            MemoryManager_Free(m_ppTPE[i]);
        }
        MemoryManager_Free(m_ppTPE);
        m_ownsTPE = false;
        m_ownTPECount = 0;
    } else {
        MemoryManager_Free(m_ppTPE);  // the array is ours; the entries lie in the data file
    }
    m_ppTPE = nullptr;
    for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_ppBitmaps[i];
    MemoryManager_Free(m_ppBitmaps);
    m_ppBitmaps = nullptr;
    m_bitmapCount = 0;
    FreeTextures();
    MemoryManager_Free(m_pTextures);
    m_pTextures = nullptr;
    m_textureCount = 0;
    m_frameCount = 0;
    m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
    m_width = m_height = 1;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = BBOX_AUTOMATIC;
    m_precise = true;
    m_xOrigin = m_yOrigin = 0;
    FreeMasks();
    m_pName = nullptr;
    m_index = 0;
    m_kind = SPRITE_KIND_BITMAP;
    m_fromDataFile = false;
    m_cullRadius = 0;
}

void CSprite::FreeMasks() {
    // The flag, not the pointer, decides whether there are masks to free; GetMask and the
    // collision tests go by it too.
    if (m_masksPresent) {
        for (int32_t i = 0; i < m_maskCount; ++i) {
            MemoryManager_Free(m_pMasks[i].bytes);
            m_pMasks[i] = SpriteMask();
        }
        MemoryManager_Free(m_pMasks);
    }
    m_pMasks = nullptr;
    m_maskCount = 0;
    m_masksPresent = false;
}

// Reads the entry as four-byte words, with word 14 choosing between a bitmap sprite and the
// special kinds. Offsets, counts and lengths are compared with the chunk or file before the data
// behind them is used, and the code after each Form_Corrupt relies on that call not returning.
bool CSprite::LoadFromChunk(uint64_t entry, uint64_t chunkEnd) {
    Clear();
    auto word = [&](uint64_t w) { return Form_I32(entry + 4 * w); };
    m_width = word(1);
    m_height = word(2);
    if (m_width < 0 || m_height < 0) Form_Corrupt("a sprite has a negative size");
    // The file holds the box as left, right, bottom, top, which is not the order of SpriteRect.
    m_bboxLeft = word(3);
    m_bboxRight = word(4);
    m_bboxBottom = word(5);
    m_bboxTop = word(6);
    m_transparent = word(7) != 0;
    m_smooth = word(8) != 0;
    m_preload = word(9) != 0;
    m_bboxMode = word(10);
    m_precise = word(11) != 0;
    m_xOrigin = word(12);
    m_yOrigin = word(13);
    const int32_t frames = word(14);

    // In place of a frame count, -1 says that word 16 holds the kind of the sprite.
    if (frames == -1) {
        if (ChunkWordEnd(entry, 18) > chunkEnd) Form_Corrupt("a special sprite entry is truncated");
        m_kind = word(16);
        m_frameCount = 0;
        if (m_kind == SPRITE_KIND_SKELETON) {
            if (ChunkWordEnd(entry, 23) > chunkEnd) Form_Corrupt("a skeleton sprite entry is truncated");
            auto* skeleton = new CSkeletonSprite();
            m_pSkeleton = skeleton;
            skeleton->jsonLength = word(18);
            skeleton->atlasLength = word(19);
            skeleton->pageSize = word(20);
            skeleton->pageWidth = word(21);
            skeleton->pageHeight = word(22);
            // Tested before the lengths are widened to unsigned 64 bits, where a negative one
            // would turn into a huge number.
            if (skeleton->jsonLength < 0 || skeleton->atlasLength < 0 || skeleton->pageSize < 0)
                Form_Corrupt("a skeleton sprite has a negative length");
            const uint64_t blob = ChunkWordEnd(entry, 23);
            // Three 32-bit lengths cannot overflow a 64-bit sum, so the comparison with the
            // chunk's end holds.
            const uint64_t total = uint64_t(skeleton->jsonLength) + uint64_t(skeleton->atlasLength) + uint64_t(skeleton->pageSize);
            if (blob + total > chunkEnd) Form_Corrupt("a skeleton sprite's data lies outside the chunk");
            // JSON, atlas and page lie back to back behind word 22, so each one starts where the
            // one before it ends.
            skeleton->json = Form_Ptr(blob, 0);
            skeleton->atlasBlob = skeleton->json + skeleton->jsonLength;
            skeleton->page = skeleton->atlasBlob + skeleton->atlasLength;
            skeleton->LoadFromData();
            m_frameCount = SPRITE_SKELETON_FRAMES;
            return true;
        }
        if (m_kind == SPRITE_KIND_VECTOR) {
            m_fromDataFile = true;
            // The vector data runs to the end of the chunk at most: anything the
            // reader finds missing or out of range there is a corrupt file.
            const uint64_t data = ChunkWordEnd(entry, 18);
            // The text reported if the reader fails without setting a message of its own.
            const char* error = "the vector data is malformed";
            if (!LoadVectorData(Form_Ptr(data, chunkEnd - data), size_t(chunkEnd - data), m_xOrigin, m_yOrigin,
                                &error))
                Form_Corrupt(error);
            return true;
        }
        ComputeCullRadius();  // any other kind: an empty sprite
        return true;
    }
    if (frames < 0) Form_Corrupt("a sprite has a negative frame count");
    m_kind = SPRITE_KIND_BITMAP;
    // 15 fixed words, one offset for each frame and the mask count. With 3 frames the offsets are
    // at bytes 60, 64 and 68 and the count at 72, so the entry needs 19 words or 76 bytes.
    if (ChunkWordEnd(entry, 16 + uint64_t(frames)) > chunkEnd) Form_Corrupt("a sprite's frame count runs past the chunk");
    m_frameCount = frames;
    if (frames > 0) {
        m_ppTPE = static_cast<TexturePageEntry**>(
            MemoryManager_Alloc(sizeof(TexturePageEntry*) * size_t(frames), __FILE__, __LINE__, true));
        for (int32_t f = 0; f < frames; ++f) {
            const uint32_t offset = Form_U32(entry + 60 + 4 * uint64_t(f));
            // A frame may have no page entry; users of the array have to expect that.
            if (offset == 0) continue;
            if (!Form_InImage(offset, 22)) Form_Corrupt("a sprite frame's page entry lies outside the file");
            // Points straight into the data file, which is why Clear frees only the array unless
            // the sprite owns its entries.
            m_ppTPE[f] = reinterpret_cast<TexturePageEntry*>(Form_Ptr(offset, 22));
        }
    }
    const uint64_t maskCountAt = entry + 60 + 4 * uint64_t(frames);
    const int32_t masks = Form_I32(maskCountAt);
    if (masks >= 1) {
        // Each row is padded to whole bytes: a width of 10 takes 2 bytes, and a mask of 10 by 5
        // takes 10.
        const uint64_t rowBytes = (uint64_t(m_width) + 7) / 8;
        const uint64_t packed = rowBytes * uint64_t(m_height);
        const uint64_t data = maskCountAt + 4;
        // A mask of no pixels still counts one byte here, so that a huge count
        // of empty masks cannot pass.
        if (uint64_t(masks) * std::max<uint64_t>(packed, 1) > chunkEnd - data)
            Form_Corrupt("a sprite's masks run past the chunk");
        // Set when there is one mask for each frame. With fewer masks, GetMask wraps the frame
        // number around the masks there are.
        m_separateMasks = masks == frames;
        m_maskCount = masks;
        m_pMasks = static_cast<SpriteMask*>(MemoryManager_Alloc(sizeof(SpriteMask) * size_t(masks), __FILE__, __LINE__, true));
        m_masksPresent = true;
        const size_t pixels = size_t(m_width) * size_t(m_height);
        const uint8_t* bits = Form_Ptr(data, uint64_t(masks) * packed);
        for (int32_t m = 0; m < masks; ++m) {
            SpriteMask& mask = m_pMasks[m];
            mask.size = static_cast<int32_t>(pixels);
            // Unpacked to one byte for each pixel, so that the collision tests can index a pixel
            // directly.
            mask.bytes = static_cast<uint8_t*>(MemoryManager_Alloc(pixels, __FILE__, __LINE__, true));
            const uint8_t* row = bits + size_t(m) * packed;
            // The highest bit of a byte is the leftmost pixel: x = 10 reads byte 1 of the row,
            // shifted right by 5.
            for (int32_t y = 0; y < m_height; ++y, row += rowBytes)
                for (int32_t x = 0; x < m_width; ++x)
                    mask.bytes[size_t(y) * size_t(m_width) + size_t(x)] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    ComputeCullRadius();
    return true;
}

// The distance from the origin to the farthest corner, in unscaled pixels. A 30 by 40 sprite gets
// 50 with its origin at 0,0 and 25 with it at the centre.
void CSprite::ComputeCullRadius() {
    const int64_t ox = m_xOrigin, oy = m_yOrigin, w = m_width, h = m_height;
    const int64_t corners[4][2] = {{ox, oy}, {w - ox, oy}, {ox, h - oy}, {w - ox, h - oy}};
    int32_t best = 0;
    for (const auto& c : corners) {
        const float sum = static_cast<float>(c[0] * c[0]) + static_cast<float>(c[1] * c[1]);
        const float root = static_cast<float>(std::sqrt(static_cast<double>(sum)));
        // Rounded up, so that the circle does not fall short of the corner, and held at the
        // largest 32-bit value when it would not fit.
        const double up = std::ceil(static_cast<double>(root));
        const int32_t r = up < 2147483647.0 ? static_cast<int32_t>(up) : 2147483647;
        best = std::max(best, r);
    }
    m_cullRadius = best;
}

// Goes by the first rule that applies: a manual box stays, a full or non-transparent sprite takes
// its whole area, and otherwise the box comes from the vector bounds or the frames' pixels. The
// cull radius does not depend on the mode, so it is renewed before any of the returns.
void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (m_bboxMode == BBOX_MANUAL) return;
    if (!m_transparent || m_bboxMode == BBOX_FULL) {
        m_bboxLeft = 0;
        m_bboxTop = 0;
        // The box includes its right and bottom edge, hence the minus 1: a width of 16 gives
        // 0..15.
        m_bboxRight = m_width - 1;
        m_bboxBottom = m_height - 1;
        return;
    }
    if (m_frameCount == 0) {
        m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
        return;
    }
    if (m_kind == SPRITE_KIND_VECTOR) {
        if (m_pVector) {
            // The bounds are stored as both x values, then both y values, so the indexes run 0, 2,
            // 1, 3. The conversion drops the fraction towards zero.
            m_bboxLeft = int32_t(m_pVector->bounds[0]);
            m_bboxTop = int32_t(m_pVector->bounds[2]);
            m_bboxRight = int32_t(m_pVector->bounds[1]);
            m_bboxBottom = int32_t(m_pVector->bounds[3]);
        }
        return;
    }
    // The automatic box needs the frames' own pixels; a sprite drawing from the
    // data file's pages has none and keeps the box it has.
    if (m_bitmapCount < 1) return;
    // Starts inside out, with left and top at the far edge and right and bottom at 0, so that each
    // frame's box can only widen it.
    int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int32_t f = 0; f < m_frameCount && f < m_bitmapCount; ++f) {
        const CBitmap32* b = m_ppBitmaps[f];
        if (!b || !b->IsValid()) continue;
        // The bitmap hands out an allocated box, which has to be freed here for each frame.
        int32_t* box = b->GetBoundingBox();
        left = std::min(left, box[0]);
        top = std::min(top, box[1]);
        right = std::max(right, box[2]);
        bottom = std::max(bottom, box[3]);
        MemoryManager_Free(box);
    }
    m_bboxLeft = left;
    m_bboxTop = top;
    m_bboxRight = right;
    m_bboxBottom = bottom;
}

// Returns an allocated array of left, top, right and bottom that the caller must free with
// MemoryManager_Free. It is returned on every path, also for a frame out of range.
int32_t* CSprite::GetFrameBBox(int32_t frame) const {
    auto* box = static_cast<int32_t*>(MemoryManager_Alloc(4 * sizeof(int32_t), __FILE__, __LINE__, true));
    if (frame < 0 || frame >= m_frameCount) return box;
    if (m_kind == SPRITE_KIND_VECTOR) {
        if (m_pVector && size_t(frame) < m_pVector->frames.size()) {
            const float* b = m_pVector->frames[size_t(frame)].bounds;  // min x, max x, min y, max y
            box[0] = int32_t(b[0]), box[1] = int32_t(b[2]), box[2] = int32_t(b[1]), box[3] = int32_t(b[3]);
        }
        return box;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return box;
    // A frame with pixels of its own gives the box of those pixels (its own page
    // entry covers the whole frame); a data-file frame the place of its pixels
    // on the page.
    if (frame < m_bitmapCount && m_ppBitmaps[frame]) {
        int32_t* own = m_ppBitmaps[frame]->GetBoundingBox();
        std::memcpy(box, own, 4 * sizeof(int32_t));
        MemoryManager_Free(own);
    } else if (m_ppTPE && m_ppTPE[frame]) {
        const TexturePageEntry* e = m_ppTPE[frame];
        box[0] = e->targetX, box[1] = e->targetY;
        // Target plus size, so a target of 4 and a width of 10 give a right edge of 14.
        box[2] = e->targetX + e->sourceWidth, box[3] = e->targetY + e->sourceHeight;
    }
    return box;
}

void CSprite::SetBbox(const SpriteRect& rect) {
    // The other modes work out the box themselves, so a caller has to switch to the manual mode
    // first or the rectangle is ignored.
    if (m_bboxMode != BBOX_MANUAL) return;
    m_bboxLeft = rect.left;
    m_bboxTop = rect.top;
    m_bboxRight = rect.right;
    m_bboxBottom = rect.bottom;
}

void CSprite::SetBboxMode(int32_t mode) {
    // The range test needs BBOX_AUTOMATIC to stay the lowest mode and BBOX_MANUAL the highest.
    // Setting the present mode again does not work the box out anew.
    if (mode < BBOX_AUTOMATIC || mode > BBOX_MANUAL || mode == m_bboxMode) return;
    m_bboxMode = mode;
    // On a change to the manual mode this leaves the box alone, so SetBbox starts from the last
    // one in effect.
    ComputeBoundingBox();
}

TexturePageEntry* CSprite::GetTPE(int32_t frame) const {
    if (!m_ppTPE || m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP) return nullptr;
    // Frame numbers wrap both ways. Of 4 frames, 5 gives 1, and -1 has the remainder -1 and
    // becomes 3. The entry found can still be null.
    int32_t f = frame % m_frameCount;
    if (f < 0) f += m_frameCount;
    return m_ppTPE[f];
}

const SpriteMask* CSprite::GetMask(int32_t frame) const {
    if (!m_masksPresent || m_maskCount < 1) return nullptr;
    // Wraps by the number of masks, not of frames, so a single mask serves every frame.
    int32_t f = frame % m_maskCount;
    if (f < 0) f += m_maskCount;
    return &m_pMasks[f];
}

// Tests one room pixel against the mask. The box is not looked at here, unlike in the tests below.
bool CSprite::PointCollision(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) const {
    // A sprite without masks has no pixels to test, so it counts as hit. The rectangle, ellipse
    // and line tests do the same.
    if (!m_masksPresent) return true;
    if (m_frameCount < 1) return false;
    FloorMap map(this, x, y, xscale, yscale, angle, false);
    int32_t mx, my;
    map.Map(px, py, &mx, &my);
    return MaskPixel(this, GetMask(frame), mx, my);
}

// Walks the room pixels that the box and the rectangle share, maps each back to the mask and stops
// at the first set one. A small overlap is therefore cheap even for a large sprite.
bool CSprite::RectCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const SpriteRect& rect) const {
    if (!m_masksPresent) return true;
    if (m_frameCount < 1) return false;
    SpriteRect o;
    if (!Overlap(bbox, rect, &o)) return false;
    FloorMap map(this, x, y, xscale, yscale, angle, true);
    const SpriteMask* mask = GetMask(frame);
    // With 64-bit counters the loop also ends when the edge is the largest 32-bit value, where a
    // 32-bit counter would overflow.
    for (int64_t px = o.left; px <= o.right; ++px)
        for (int64_t py = o.top; py <= o.bottom; ++py) {
            int32_t mx, my;
            map.Map(px, py, &mx, &my);
            if (MaskPixel(this, mask, mx, my)) return true;
        }
    return false;
}

// Works like RectCollision, but skips the pixels outside the ellipse that fits the rectangle
// before it maps them.
bool CSprite::EllipseCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, const SpriteRect& rect) const {
    if (!m_masksPresent) return true;
    if (m_frameCount < 1) return false;
    SpriteRect o;
    if (!Overlap(bbox, rect, &o)) return false;
    // Centre and radius are halved as whole numbers: a rectangle from 0 to 9 gives centre 4 and
    // radius 4, so the ellipse spans 0..8.
    const float cx = static_cast<float>((int64_t(rect.left) + rect.right) / 2);
    const float cy = static_cast<float>((int64_t(rect.top) + rect.bottom) / 2);
    const float rx = static_cast<float>((int64_t(rect.right) - rect.left) / 2);
    const float ry = static_cast<float>((int64_t(rect.bottom) - rect.top) / 2);
    FloorMap map(this, x, y, xscale, yscale, angle, true);
    const SpriteMask* mask = GetMask(frame);
    for (int64_t px = o.left; px <= o.right; ++px)
        for (int64_t py = o.top; py <= o.bottom; ++py) {
            const double u = (static_cast<double>(px) - cx) / rx, v = (static_cast<double>(py) - cy) / ry;
            // Negated so that NaN is skipped too. A radius of 0 gives 0 / 0 at the centre and
            // infinity beside it, so such an ellipse hits nothing.
            if (!(u * u + v * v <= 1.0)) continue;
            int32_t mx, my;
            map.Map(px, py, &mx, &my);
            if (MaskPixel(this, mask, mx, my)) return true;
        }
    return false;
}

bool CSprite::LineCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (!m_masksPresent) return true;
    if (m_frameCount < 1) return false;
    if (x1 == x2 || y1 == y2)
        return RectCollision(frame, bbox, x, y, xscale, yscale, angle,
                             {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    float s, c;
    MaskRotation(angle, &s, &c);
    const SpriteMask* mask = GetMask(frame);
    // The rotated formula of FloorMap, but fed with fractional offsets, so a point between two
    // pixels of a sloping line is not rounded before it is turned and scaled.
    auto test = [&](float dx, float dy) {
        const float fx = (dx * c + dy * s) / xscale + static_cast<float>(m_xOrigin);
        const float fy = (dy * c - dx * s) / yscale + static_cast<float>(m_yOrigin);
        return MaskPixel(this, mask, FloorMap::FloorToInt(fx), FloorMap::FloorToInt(fy));
    };
    // Steps along the longer axis, one pixel at a time, so the line has no gaps; the slope gives
    // the other coordinate. Equal lengths go to the second branch.
    if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1)) {
        // Both ends are swapped together so that the loop can count upwards. The two y values
        // differ here, so the slope never divides by zero.
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        const float slope = static_cast<float>(int64_t(x2) - x1) / static_cast<float>(int64_t(y2) - y1);
        // Only the stepping axis is cut to the box; along the other one MaskPixel rejects what
        // lies outside the mask.
        for (int64_t py = std::max(bbox.top, y1); py <= std::min(bbox.bottom, y2); ++py) {
            // A line from 0,0 to 5,10 has slope 0.5, so at y = 4 it is at x = 2. Taking off the
            // sprite's position leaves the offset that test expects.
            const float dx = static_cast<float>(py - y1) * slope + static_cast<float>(x1) - static_cast<float>(x);
            if (test(dx, static_cast<float>(py - int64_t(y)))) return true;
        }
    } else {
        // The same walk with the axes exchanged: x is stepped and y follows from the slope.
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
        const float slope = static_cast<float>(int64_t(y2) - y1) / static_cast<float>(int64_t(x2) - x1);
        for (int64_t px = std::max(bbox.left, x1); px <= std::min(bbox.right, x2); ++px) {
            const float dy = static_cast<float>(px - x1) * slope + static_cast<float>(y1) - static_cast<float>(y);
            if (test(static_cast<float>(px - int64_t(x)), dy)) return true;
        }
    }
    return false;
}

namespace {

// The truncating map of the sprite-against-sprite test.
struct TruncMap {
    int32_t x, y, ox, oy;
    // Reciprocal scales, so each pixel costs a multiplication instead of a division.
    float isx, isy, s = 0, c = 1;
    void Init(const CSprite* sprite, int32_t x_, int32_t y_, float xscale, float yscale, float angle) {
        x = x_;
        y = y_;
        ox = sprite->m_xOrigin;
        oy = sprite->m_yOrigin;
        // A scale of 0 makes this infinite; the products are then infinite or NaN, and Trunc turns
        // them into -1.
        isx = 1.0f / xscale;
        isy = 1.0f / yscale;
        MaskRotation(angle, &s, &c);
    }
    // Cuts towards zero where FloorMap rounds down: -0.4 becomes 0 here and -1 there. A point less
    // than one pixel left of or above the mask therefore still reads its first column or row.
    static int32_t Trunc(float v) {
        if (!(v > -2147483648.0f && v < 2147483647.0f)) return -1;
        return static_cast<int32_t>(v);
    }
};

}  // namespace

// Walks the room pixels that both boxes share and looks each one up in both masks; the first pixel
// solid in both is a hit. The answer depends on the boxes fitting the placed sprites, since
// nothing outside their overlap is examined.
bool PreciseCollision(const CSprite* a, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA, float xscaleA,
                      float yscaleA, float angleA, const CSprite* b, int32_t frameB, const SpriteRect& boxB, int32_t xB,
                      int32_t yB, float xscaleB, float yscaleB, float angleB) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_PRECISE_COLLISION);
    if (a->m_frameCount < 1 || b->m_frameCount < 1) return false;
    SpriteRect o;
    if (!Overlap(boxA, boxB, &o)) return false;
    const SpriteMask* maskA = a->GetMask(frameA);
    const SpriteMask* maskB = b->GetMask(frameB);
    auto solidA = [&](int64_t mx, int64_t my) {
        if (mx < 0 || my < 0 || mx >= a->m_width || my >= a->m_height) return false;
        // Without masks the whole width by height of the sprite is solid. The range test above
        // comes first, so the index stays inside the mask.
        return !maskA || maskA->bytes[size_t(my) * size_t(a->m_width) + size_t(mx)] != 0;
    };
    auto solidB = [&](int64_t mx, int64_t my) {
        if (mx < 0 || my < 0 || mx >= b->m_width || my >= b->m_height) return false;
        return !maskB || maskB->bytes[size_t(my) * size_t(b->m_width) + size_t(mx)] != 0;
    };
    // Compared exactly, with no tolerance: the whole-number offsets are right only without any
    // scale or rotation.
    if (xscaleA == 1 && yscaleA == 1 && xscaleB == 1 && yscaleB == 1 && angleA == 0 && angleB == 0) {
        // The common case: plain integer offsets.
        const int64_t ax = int64_t(a->m_xOrigin) - xA, ay = int64_t(a->m_yOrigin) - yA;
        const int64_t bx = int64_t(b->m_xOrigin) - xB, by = int64_t(b->m_yOrigin) - yB;
        for (int64_t px = o.left; px <= o.right; ++px)
            for (int64_t py = o.top; py <= o.bottom; ++py)
                if (solidA(px + ax, py + ay) && solidB(px + bx, py + by)) return true;
        return false;
    }
    TruncMap ma, mb;
    ma.Init(a, xA, yA, xscaleA, yscaleA, angleA);
    mb.Init(b, xB, yB, xscaleB, yscaleB, angleB);
    // One flag for the pair: if either sprite is turned, both take the rotated formula, where the
    // unturned one has sine 0 and cosine 1.
    const bool rotated = !(angleA == 0 && angleB == 0);
    auto map = [rotated](const TruncMap& m, int64_t px, int64_t py, int32_t* mx, int32_t* my) {
        const float dx = static_cast<float>(px - m.x), dy = static_cast<float>(py - m.y);
        if (rotated) {
            *mx = TruncMap::Trunc((dx * m.c + dy * m.s) * m.isx + static_cast<float>(m.ox));
            *my = TruncMap::Trunc((dy * m.c - dx * m.s) * m.isy + static_cast<float>(m.oy));
        } else {
            *mx = TruncMap::Trunc(dx * m.isx + static_cast<float>(m.ox));
            *my = TruncMap::Trunc(dy * m.isy + static_cast<float>(m.oy));
        }
    };
    for (int64_t px = o.left; px <= o.right; ++px)
        for (int64_t py = o.top; py <= o.bottom; ++py) {
            int32_t mx, my;
            map(ma, px, py, &mx, &my);
            // The second sprite is mapped only where the first is solid, which saves its
            // arithmetic on empty pixels.
            if (!solidA(mx, my)) continue;
            map(mb, px, py, &mx, &my);
            if (solidB(mx, my)) return true;
        }
    return false;
}
