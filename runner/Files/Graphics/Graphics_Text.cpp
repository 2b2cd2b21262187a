// Text: drawing state, line splitting and measuring. The drawing forms are in
// Graphics_TextDraw.cpp.
#include "Files/Graphics/Graphics_Text.h"

#include <algorithm>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Platform/Timing.h"

namespace {

// Keeps the font and alignment that text drawing reads, and cuts a string into lines that can be
// measured or drawn. A text operation first resolves the font, which records it as the font in
// use, then splits the string into a list, measuring with that same font. Width and height are
// then worked out from the finished list. The state is global to the process, so a setting holds
// until it is changed or reset.
int32_t g_CurrentFont = -1;
int32_t g_HAlign = 0;
int32_t g_VAlign = 0;
CFontTW* g_pBuiltinFont = nullptr;
CFontTW* g_pFontInUse = nullptr;

constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;

// Where the next line starts after a break at `at`: CR LF and LF CR are one break.
size_t AfterBreak(const std::vector<uint16_t>& w, size_t at) {
    const uint16_t c = w[at];
    // Only a mixed pair is joined, so LF LF stays two breaks; the size test keeps a break in last
    // place from reading past the end.
    if (at + 1 < w.size() && ((c == kCR && w[at + 1] == kLF) || (c == kLF && w[at + 1] == kCR))) return at + 2;
    return at + 1;
}

bool IsBreak(uint16_t c) { return c == kCR || c == kLF; }

}  // namespace

void TStringList::Clear() {
    m_text.clear();
    m_starts.clear();
}

const uint16_t* TStringList::Line(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= m_starts.size()) return nullptr;
    return m_text.data() + m_starts[size_t(i)];
}

void TStringList::Append(const uint16_t* begin, const uint16_t* end) {
    // The start is stored as an offset, taken before the insert, because growing m_text may move
    // its storage. For the same reason a pointer from Line() must not be held across an Append,
    // nor may the range passed in lie in this list.
    m_starts.push_back(m_text.size());
    m_text.insert(m_text.end(), begin, end);
    m_text.push_back(0);
}

void Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        g_CurrentFont = font;
        return;
    }
    Text_EnsureBuiltinFont();
    g_CurrentFont = -1;
}

int32_t Text_GetFont() { return g_CurrentFont; }
// Values other than 1 and 2 fall back to 0, so drawing meets only these three.
void Text_SetHAlign(int32_t value) { g_HAlign = (value == 1 || value == 2) ? value : 0; }
void Text_SetVAlign(int32_t value) { g_VAlign = (value == 1 || value == 2) ? value : 0; }
int32_t Text_GetHAlign() { return g_HAlign; }
int32_t Text_GetVAlign() { return g_VAlign; }

CFontTW* Text_GetBuiltinFont() {
    Text_EnsureBuiltinFont();
    return g_pBuiltinFont;
}

void Text_EnsureBuiltinFont() {
    if (g_pBuiltinFont) return;
    g_pBuiltinFont = new CFontTW(g_BuiltinFontGlyphs, 32, 136, Text_BuiltinSheetTexture());
}

CFontTW* Text_ResolveFont() {
    // The lookup is repeated for each operation, so an id that no longer yields a font falls back
    // to the built-in one.
    if (CFontTW* font = Font_Get(g_CurrentFont)) {
        g_pFontInUse = font;
    } else {
        Text_EnsureBuiltinFont();
        g_pFontInUse = g_pBuiltinFont;
    }
    return g_pFontInUse;
}

void Text_ResetDrawState() {
    g_CurrentFont = -1;
    g_HAlign = g_VAlign = 0;
    Draw_SetAlpha(1.0f);
    Draw_SetColour(0);
}

void Text_Shutdown() {
    Text_ForgetBuiltinSheet();
    delete g_pBuiltinFont;
    g_pBuiltinFont = nullptr;
    // This may point at the font just deleted, and Text_SplitLines would use it without resolving
    // again.
    g_pFontInUse = nullptr;
    Text_ResetDrawState();
}

void Text_SplitLines(const char* text, int32_t maxWidth, TStringList& lines) {
    if (!text) return;
    std::string expanded(text);
    // The expansion works in place, hence the private copy; the resize then cuts the string at its
    // new terminator.
    String_ExpandHashNewlines(expanded.data());
    expanded.resize(std::char_traits<char>::length(expanded.c_str()));
    if (maxWidth < 0) maxWidth = TEXT_NO_WRAP;
    const bool wrap = maxWidth != TEXT_NO_WRAP;
    lines.Clear();

    std::vector<uint16_t> w;
    w.reserve(expanded.size());
    for (const char* p = expanded.c_str(); *p;) w.push_back(String_DecodeUtf8Char(&p));
    const size_t n = w.size();
    CFontTW* font = g_pFontInUse ? g_pFontInUse : Text_ResolveFont();

    size_t p = 0;
    while (p < n) {
        if (!wrap) {
            size_t e = p;
            while (e < n && !IsBreak(w[e])) ++e;
            // Empty lines are kept here: "a", LF, LF, "b" gives three lines. A break at the very
            // end adds none.
            lines.Append(w.data() + p, w.data() + e);
            p = e < n ? AfterBreak(w, e) : n;
            continue;
        }
        // Leading spaces stay in the line but are not measured.
        size_t q = p;
        while (q < n && w[q] == kSpace) ++q;
        int64_t width = 0;
        size_t e = q;
        int32_t last = 0;
        // The width is tested before each character is added, so only the last one can overshoot;
        // an exact fit stays.
        while (e < n && !IsBreak(w[e]) && width < maxWidth) {
            last = font->GetShift(w[e]);
            width += last;
            ++e;
        }
        if (width > maxWidth) --e;  // the last character does not fit: give it back
        size_t end, next;
        if (e < n && IsBreak(w[e])) {
            end = e;
            next = AfterBreak(w, e);
        } else if (e == q && q < n) {
            // Not even one character fits: the line takes one all the same, so
            // that no text is dropped.
            end = next = q + 1;
        } else if (e == n || w[e] == kSpace) {
            end = e;
            next = e + 1;
        } else {
            // Backs up to the start of the cut word. With "ab cd", shifts of 10 and maxWidth 35, e
            // is 3, so the line is "ab" and the next starts at "c".
            size_t space = e;
            while (space > q + 1 && w[space - 1] != kSpace) --space;
            if (space > q + 1) {
                end = space - 1;  // break at the last space of the line
                next = space;
            } else {
                end = next = e;  // one word longer than the line: cut it here
            }
        }
        size_t trimmed = end;
        while (trimmed > p && w[trimmed - 1] == kSpace) --trimmed;
        // When wrapping, a line that is empty or only spaces is not added.
        if (trimmed > p) lines.Append(w.data() + p, w.data() + trimmed);
        p = next;
    }
}

int32_t Text_StringWidth(const char* text, int32_t separation, int32_t maxWidth) {
    CFontTW* font = Text_ResolveFont();
    TStringList lines;
    Text_SplitLines(text, maxWidth, lines);
    int32_t widest = 0;
    for (int32_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font->TextWidth(lines.Line(i)));
    return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t maxWidth) {
    CFontTW* font = Text_ResolveFont();
    TStringList lines;
    Text_SplitLines(text, maxWidth, lines);
    if (separation < 0) separation = font->TextHeight(nullptr);
    if (lines.Count() == 0) return 0;
    // The last line counts with the font's height, not the separation: three lines, height 20 and
    // separation 30 give 20 + 2 * 30 = 80.
    return font->TextHeight(nullptr) + (lines.Count() - 1) * separation;
}
