// Backgrounds: single-image resources. The room's background layers and the
// tile sets of its tiles are drawn from them, and game code draws them with the
// draw_background built-ins. A data-file background draws from its texture-page
// entry (used in place in the data file); one made at run time holds a texture
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct TexturePageEntry;
class CBitmap32;
class IBitmap;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Reads the five words of a BGND entry at image offset `entry`.
    bool LoadFromChunk(uint64_t entry);
    void Reset();
    void FreeTexture();

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool GetTransparent() const { return m_transparent; }
    bool GetSmooth() const { return m_smooth; }
    bool GetPreload() const { return m_preload; }

    // Drawing, with no culling: through the page entry when there is one, else the
    // own texture. Angles in degrees; colours 0xBBGGRR.
    void Draw(float x, float y);
    void DrawExt(float x, float y, float xscale, float yscale, float angle, int32_t colour, float alpha);
    void DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha);
    void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  int32_t colour, float alpha);
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
    void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left, float top,
                   float width, float height, int32_t colour, float alpha);

    // Run-time backgrounds (Background_Create.cpp): an own bitmap and texture.
    void InitTexture();
    void CreateFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
    void CreateColour(int32_t width, int32_t height, int32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
    void SetAlphaFromBackground(const CBackground* source);
    void Assign(const CBackground* source);
    // Gives a data-file background pixels of its own, read from its page.
    bool ReadBack();
    bool LoadFromFile(const char* path, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
    bool LoadFromData(const char* name, const uint8_t* bytes, size_t size, bool removeBackground, bool smooth,
                      bool preload, bool keepAlpha);
    bool LoadFromPNGData(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                         bool keepAlpha);
    bool LoadFromJPEGData(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                          bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                         bool keepAlpha);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool removeBackground, bool smooth,
                        bool preload, bool keepAlpha);
    // The page entry when there is one, else null (then GetTextureId holds).
    TexturePageEntry* GetTPE() const { return m_pTPE; }
    int32_t GetTextureId() const { return m_texture; }
    const CBitmap32* GetBitmap() const { return m_pBitmap; }

    int32_t m_width = 0, m_height = 0;
    bool m_transparent = false, m_smooth = false, m_preload = false;
    int32_t m_texture = -1;
    CBitmap32* m_pBitmap = nullptr;  // own pixels of a run-time background
    TexturePageEntry* m_pTPE = nullptr;
};

// Deletes every background and empties the table; run before BGND is read.
void Background_Init();
// Reads the BGND chunk at image offset `chunk` of `size` bytes.
bool Background_Load(uint64_t chunk, uint64_t size);
void Background_InitTextures();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
// "<undefined>" outside the table or for an empty slot.
const char* Background_GetName(int32_t index);
// The lowest occupied index with exactly this name; -1 when none.
int32_t Background_Find(const char* name);
int32_t Background_GetCount();
bool Background_Delete(int32_t index);
// Run-time backgrounds. Names of files are looked up in the save area, then in
// the game folder; a name that maps outside both is refused.
int32_t Background_AppendSlot();
int32_t Background_AddEmpty();
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
// At exit: the names, the textures, then every record.
void Background_Free();
void Background_DeleteAll();
