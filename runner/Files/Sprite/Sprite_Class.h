// CSprite: one sprite resource: frames drawn from texture-page entries, the
// origin, the collision bounding box and masks, and the pixel-mask tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Sprite/Sprite_Skeleton.h"

struct TexturePageEntry;  // a 22-byte TPAG record, used in place in the data file
class CBitmap32;
class IBitmapLoader;
class TBitmap;
struct VectorData;
struct VectorPlacement;

constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;
// The words every SPRT entry has (name to frame count).
constexpr uint64_t SPRITE_ENTRY_SIZE = 15 * 4;

// Bounding-box modes.
constexpr int32_t BBOX_AUTOMATIC = 0, BBOX_FULL = 1, BBOX_MANUAL = 2;

// One collision mask: one byte per pixel, rows of `width` bytes, 1 solid.
struct SpriteMask {
    int32_t size = 0;
    uint8_t* bytes = nullptr;
};

// A rectangle with inclusive edges.
struct SpriteRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Clear();
    // Reads the SPRT entry at image offset `entry`, whose first
    // SPRITE_ENTRY_SIZE bytes lie in the chunk (the chunk's table checked
    // them); the rest of the entry and everything it points at must end by
    // `chunkEnd` (a corrupt entry ends the load through Form_Corrupt).
    bool LoadFromChunk(uint64_t entry, uint64_t chunkEnd);
    void FreeMasks();
    void ComputeCullRadius();
    void ComputeBoundingBox();
    void SetBbox(const SpriteRect& rect);
    void SetBboxMode(int32_t mode);
    // The frame's page entry (frame wrapped into the frame count); null for a
    // sprite without page entries or frames.
    TexturePageEntry* GetTPE(int32_t frame) const;
    // The frame's texture id (frame wrapped); -1 without textures of its own.
    int32_t GetTextureId(int32_t frame) const;

    // Drawing one frame (wrapped into the frame count) on the current target; see
    // Sprite_Draw.cpp. Angles in degrees, colours 0xBBGGRR.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, int32_t colour, float alpha);
    // A part with a colour per corner (top-left, top-right, bottom-right,
    // bottom-left), rotated about (x, y); culled per axis by the cull radius.
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
    // The frame mapped onto four corners; only sprites with page entries.
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int32_t colour, float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour, float alpha);

    // Own pixels and textures (run-time sprites); see Sprite_Create.cpp.
    void FreeTextures();
    void InitTexture();
    void InitLocalTPE();
    void CreateMask();
    void SetPrecise(bool precise);
    // Rebuilds the masks of a bitmap sprite with pixels of its own: kind 0 from
    // the alpha above `tolerance`, 1 the box, 2 an ellipse, 3 a diamond in it.
    void SetCollisionMask(bool separate, int32_t mode, const SpriteRect& rect, int32_t kind, int32_t tolerance);
    void BuildMask(const SpriteMask* merge, SpriteMask* dest, const CBitmap32* bitmap, int32_t kind,
                   int32_t tolerance) const;
    // True when the frames draw from page entries the sprite does not own.
    bool SharesTPE() const { return m_ppTPE && !m_ownsTPE; }
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                      bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Decodes JPEG, GIF or PNG bytes by their first bytes; false when none decodes.
    bool LoadFromData(const uint8_t* bytes, size_t size, int32_t frames, bool precise, bool removeBackground,
                      bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromPNGData(const uint8_t* bytes, size_t size, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromJPEGData(const uint8_t* bytes, size_t size, int32_t frames, bool precise, bool removeBackground,
                          bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* bytes, size_t size, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
    void CreateFromBitmap(TBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void AddFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    void Merge(const CSprite* source);
    void SetAlphaFromSprite(const CSprite* source);
    void Assign(const CSprite* source);
    bool ReadBackFrames();

    // The frame's box {left, top, right, bottom} in a new memory-manager block
    // (the caller frees it); all 0 for a frame out of range.
    int32_t* GetFrameBBox(int32_t frame) const;

    // Vector sprites; see Sprite_Vector.cpp and Sprite_VectorDraw.cpp. The
    // loader takes the data's size and is false (with `error` set) when the
    // data is malformed.
    bool LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin, const char** error);
    bool LoadFromVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
    void FreeVectorData();
    void CreateVectorMasks();
    // Angle in degrees, colour 0xBBGGRR.
    void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour, float alpha);

    // The mask a frame tests against (frame modulo the mask count); null
    // without masks.
    const SpriteMask* GetMask(int32_t frame) const;

    // Pixel tests, in room coordinates; `bbox` is the instance's box.
    bool PointCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, int32_t px, int32_t py) const;
    bool RectCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, const SpriteRect& rect) const;
    bool EllipseCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const SpriteRect& rect) const;
    bool LineCollision(int32_t frame, const SpriteRect& bbox, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

    int32_t m_bboxMode = BBOX_AUTOMATIC;
    int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
    int32_t m_frameCount = 0;
    int32_t m_width = 1, m_height = 1;
    int32_t m_xOrigin = 0, m_yOrigin = 0;
    int32_t m_cullRadius = 0;
    bool m_precise = true;
    bool m_masksPresent = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_separateMasks = true;
    bool m_ownsTPE = false;
    int32_t m_ownTPECount = 0;
    int32_t m_maskCount = 0;
    SpriteMask* m_pMasks = nullptr;
    int32_t m_bitmapCount = 0;
    CBitmap32** m_ppBitmaps = nullptr;  // the frames' own pixels (run-time sprites)
    int32_t m_textureCount = 0;
    int32_t* m_pTextures = nullptr;  // texture ids of the own bitmaps, -1 when released
    TexturePageEntry** m_ppTPE = nullptr;  // frame count entries into the TPAG chunk, null for none
    CSkeletonSprite* m_pSkeleton = nullptr;
    const char* m_pName = nullptr;  // held by the sprite table
    int32_t m_index = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    bool m_fromDataFile = false;
    VectorData* m_pVector = nullptr;  // a vector sprite's shapes, frames and masks
};

// Sprite A (this placement) against sprite B, mask against mask, over the
// overlap of the two boxes.
bool PreciseCollision(const CSprite* a, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA, float xscaleA,
                      float yscaleA, float angleA, const CSprite* b, int32_t frameB, const SpriteRect& boxB, int32_t xB,
                      int32_t yB, float xscaleB, float yscaleB, float angleB);
