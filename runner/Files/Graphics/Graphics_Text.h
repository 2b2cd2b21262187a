// Text: the drawing state (current font, alignments), line splitting with
// "#" breaks and wrapping, measuring, and the four drawing forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontTW;

// The lines of one split text. Every line is a zero-terminated run of UTF-16
// units in the list's own storage; the storage is complete before any line is
// handed out, so the line addresses stay valid for the list's life.
class TStringList {
public:
    TStringList() = default;
    ~TStringList() { Clear(); }
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    void Clear();
    int32_t Count() const { return static_cast<int32_t>(m_starts.size()); }
    // Line i (0-based); null outside 0..Count()-1.
    const uint16_t* Line(int32_t i) const;
    // Appends units [begin, end) of `source` as the next line.
    void Append(const uint16_t* begin, const uint16_t* end);

private:
    std::vector<uint16_t> m_text;  // every line, each followed by a 0
    std::vector<size_t> m_starts;  // where each line starts in m_text
};

constexpr int32_t TEXT_NO_WRAP = 10000000;

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Makes the built-in font when it does not exist yet.
void Text_EnsureBuiltinFont();
// The built-in font, made on first need.
CFontTW* Text_GetBuiltinFont();
// The font the next text operation uses: the current font, or the built-in one.
CFontTW* Text_ResolveFont();
// The built-in font's glyph-sheet texture id, made on first need; -1 without a device.
int32_t Text_BuiltinSheetTexture();
// Releases the glyph sheet (at exit).
void Text_ForgetBuiltinSheet();
// At game end: no font, left/top alignment, opaque black.
void Text_ResetDrawState();
// At exit: deletes the built-in font, then resets.
void Text_Shutdown();

// Splits UTF-8 text into lines measured with the font in use (see
// Text_ResolveFont); a width below 0 means no wrapping. A null text leaves the
// list as it was.
void Text_SplitLines(const char* text, int32_t maxWidth, TStringList& lines);
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t maxWidth);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t maxWidth);

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t maxWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t maxWidth, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t maxWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t maxWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
