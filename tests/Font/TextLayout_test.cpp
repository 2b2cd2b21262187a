// Text layout: "#" breaks, CR/LF pairs, wrapping at spaces and inside long
// words, heights and widths, the built-in font fallback.
#include "FontFixture.h"

using namespace fonttest;

namespace {

// A data font where every character is 5 wide except the space (3) and "W" (9);
// line height 15.
class TextLayoutTest : public FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        form_.addFont({.name = "f", .glyphs = Glyphs(32, 126, 5, 15, [](fw::Glyph& g) {
                           if (g.character == ' ') g.width = g.shift = 3;
                           if (g.character == 'W') g.width = g.shift = 9;
                       })});
        Load();
        Text_SetFont(0);
    }
    static std::vector<std::string> Lines(const char* text, int32_t width) {
        TStringList list;
        Text_ResolveFont();
        Text_SplitLines(text, width, list);
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.Count(); ++i) {
            std::string s;
            for (const uint16_t* p = list.Line(i); *p; ++p) s.push_back(*p < 128 ? char(*p) : '~');
            out.push_back(s);
        }
        return out;
    }
};
using gfx_text_layout = TextLayoutTest;
using L = std::vector<std::string>;

TEST_F(gfx_text_layout, SplitCases) {
    struct Case {
        const char* text;
        int32_t width;
        L lines;
    } const cases[] = {
        {"AB#CD", -1, {"AB", "CD"}},
        {"AB\\#CD", -1, {"AB#CD"}},
        {"#", -1, {""}},
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\r\n", -1, {"A"}},
        {"A\nB", -1, {"A", "B"}},
        {"A\n", -1, {"A"}},
        {"\n\n", -1, {"", ""}},
        {"A\r\rB", -1, {"A", "", "B"}},
        {"A\n\n\rB", -1, {"A", "", "B"}},
        {"", -1, {}},
        {"", 50, {}},
        // Wrapping: two words that fit alone but not together.
        {"AB CD", 15, {"AB", "CD"}},
        {"AB CD", 23, {"AB CD"}},  // 5+5+3+5+5 = 23: equal to the width fits
        {"AB CD", 22, {"AB", "CD"}},
        // At the last space of the line; spaces trimmed, leading spaces kept.
        {"A B CDE", 18, {"A B", "CDE"}},
        {"  AB", 10, {"  AB"}},
        {"AB    CD", 12, {"AB", "   CD"}},
        // One word longer than the line is cut where it stops fitting.
        {"ABCDEFG", 15, {"ABC", "DEF", "G"}},
        {"ABCDEFG HI", 12, {"AB", "CD", "EF", "G", "HI"}},
        // Breaks inside wrapped text, and a "#" too.
        {"AB\r\nCD EF", 12, {"AB", "CD", "EF"}},
        {"AB#CD", 100, {"AB", "CD"}},
        // Lines of only spaces are not kept when wrapping.
        {"AB\n   \nCD", 50, {"AB", "CD"}},
        // A width below the first character's: each character on a line of its own.
        {"AB C", 3, {"A", "B", " C"}},
        {"W A", 6, {"W", " A"}},
        {"WW", 0, {"W", "W"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

TEST_F(gfx_text_layout, TheCallersStringIsUnchangedAndNullKeepsTheList) {
    char text[] = "A#B\\#C";
    EXPECT_EQ(Lines(text, -1), (L{"A", "B#C"}));
    EXPECT_STREQ(text, "A#B\\#C");
    TStringList list;
    Text_SplitLines("X#Y", -1, list);
    Text_SplitLines(nullptr, -1, list);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(gfx_text_layout, UTF8TextIsDecoded) {
    // Characters without a glyph measure 0.
    EXPECT_EQ(Lines("\xC3\xA9t\xC3\xA9", -1), (L{"~t~"}));
    EXPECT_EQ(Text_StringWidth("\xC3\xA9t\xC3\xA9", -1, -1), 5);
}

TEST_F(gfx_text_layout, HeightsAndWidths) {
    EXPECT_EQ(Text_StringHeight("A#B#C", -1, -1), 45);
    EXPECT_EQ(Text_StringHeight("A#B#C", 20, -1), 55);
    EXPECT_EQ(Text_StringHeight("A", 20, -1), 15);
    EXPECT_EQ(Text_StringHeight("", -1, -1), 0);
    EXPECT_EQ(Text_StringHeight(nullptr, -1, -1), 0);
    EXPECT_EQ(Text_StringWidth("AB#W W", -1, -1), 21);
    EXPECT_EQ(Text_StringWidth("AB CD", 7, 15), 10);  // wrapped lines; separation plays no part
    EXPECT_EQ(Text_StringWidth("", -1, -1), 0);
    EXPECT_EQ(Text_StringHeight("AB CD EF", -1, 12), 45);
}

TEST_F(gfx_text_layout, ADeletedFontFallsBackToTheBuiltInFont) {
    EXPECT_EQ(Text_GetFont(), 0);
    ASSERT_TRUE(Font_Delete(0));
    EXPECT_EQ(Text_ResolveFont(), Text_GetBuiltinFont());
    EXPECT_EQ(Text_StringHeight("A#B", -1, -1), 30);  // the built-in line height is 15
    EXPECT_EQ(Text_StringWidth("A0", -1, -1), 22);
    Text_SetFont(5);
    EXPECT_EQ(Text_GetFont(), -1);
}

TEST_F(gfx_text_layout, AlignmentSettersAndReset) {
    Text_SetHAlign(1);
    Text_SetVAlign(2);
    EXPECT_EQ(Text_GetHAlign(), 1);
    EXPECT_EQ(Text_GetVAlign(), 2);
    Text_SetHAlign(3);
    Text_SetVAlign(-1);
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    Text_SetHAlign(2);
    Text_ResetDrawState();
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetFont(), -1);
}

TEST(gfx_builtin_font, TableRowsAndFields) {
    const uint8_t expected[][5] = {{32, 255, 2, 7, 13}, {48, 0, 17, 11, 13}, {65, 14, 32, 11, 13},
                                   {97, 11, 65, 9, 14}, {136, 134, 103, 13, 13}};
    for (const auto& row : expected)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_BuiltinFontGlyphs[row[0] - 32][i], row[i + 1]) << int(row[0]);
    CFontTW* f = Text_GetBuiltinFont();
    EXPECT_STREQ(f->GetName(), "debug");
    EXPECT_EQ(f->GetSize(), 10);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 136);
    EXPECT_EQ(f->m_glyphCount, 105);
    EXPECT_EQ(f->m_lineHeight, 15);
    EXPECT_FLOAT_EQ(f->m_texelInset, 0.5f);
    const FontGlyph* a = f->FindGlyph('a');
    EXPECT_EQ(a->shift, 9);
    EXPECT_EQ(a->offset, 0);
    ASSERT_NE(f->m_pTPE, nullptr);
    const int16_t* page = reinterpret_cast<const int16_t*>(f->m_pTPE);
    const int16_t sheet[10] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(page[i], sheet[i]) << i;
    Text_Shutdown();
    Texture_FreeAll();
}

}  // namespace
