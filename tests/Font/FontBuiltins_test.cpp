// The font resource built-ins called by name as game code calls them: queries on
// present and missing fonts, fonts made from sprites and font files, replacing,
// deleting, their messages, and calls with wrong argument kinds and counts.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/ValueTestUtil.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Function.h"
#include "FontFixture.h"

// Registers the font built-ins. SetUp calls it after Code_Function_Free, and the tests then reach
// each function by looking up its name.
void InitFontResourceFunctions();

using namespace fonttest;

namespace {

// One argument value: a number, a text, or (default) undefined.
struct Arg {
    // Each Arg owns its value and frees it in the destructor. The copy constructor therefore goes
    // through Value_Copy: building a vector from a braced list copies the elements, and a plain
    // member copy would free the same text twice.
    Value v;
    Arg() { v.kind = VALUE_UNDEFINED; }
    Arg(double d) { Value_SetReal(&v, d); }
    Arg(const char* text) { Value_SetString(&v, text); }
    Arg(const Arg& o) { Value_Copy(&v, &o.v); }
    Arg& operator=(const Arg&) = delete;
    ~Arg() { Value_Free(&v); }
};

// What a call gave: its result's kind and text form, and the error it reported.
struct Outcome {
    // The kind is kept beside the text because a real 1 and the string "1" would otherwise look
    // alike. An empty error means that nothing was reported.
    uint32_t kind = VALUE_UNDEFINED;
    std::string text;
    std::string error;
};

// The order matters: the registration test expects consecutive ids in this order and pairs each
// name with the argument count at the same place in its own list. A new name needs a count there
// too.
const char* const kNames[] = {"font_exists",      "font_get_name",      "font_name",
                              "font_get_fontname", "font_get_size",      "font_get_bold",
                              "font_get_italic",   "font_get_first",     "font_get_last",
                              "font_add",          "font_add_sprite",    "font_add_sprite_ext",
                              "font_replace",      "font_replace_sprite", "font_replace_sprite_ext",
                              "font_delete",       "font_set_cache_size"};

class FontBuiltins : public FontTest {
protected:
    // Sprite 0 "spr" with 4 frames; font 0 "fnt_main" (Arial 8, bold, 32..127).
    void SetUp() override {
        FontTest::SetUp();
        ResetErrors();
        // The function table is released before registering, so the ids found by name come from
        // this registration alone.
        Code_Function_Free();
        InitFontResourceFunctions();
        std::vector<int32_t> frames;
        // Each frame is its own 8 by 10 page entry, and the sprite refers to them by the indices
        // collected here. Four frames limit a sprite font to four mapped characters, which the
        // tests below rely on.
        for (int i = 0; i < 4; ++i)
            frames.push_back(form_.addPageEntry({.sourceWidth = 8, .sourceHeight = 10, .targetWidth = 8,
                                                 .targetHeight = 10, .boundingWidth = 8, .boundingHeight = 10}));
        form_.addSprite({.name = "spr", .width = 8, .height = 10, .frames = frames});
        form_.addFont({.name = "fnt_main", .typeface = "Arial", .size = 8, .bold = true, .first = 32, .last = 127,
                       .glyphs = Glyphs(32, 127, 4, 6)});
        // Everything must be added to the form before this call, which makes the sprite and the
        // font available to the checks that follow.
        Load();
        // The tests use index 0 for both the font and the sprite and expect the next font to get
        // index 1, so a different start would make their numbers meaningless.
        ASSERT_EQ(Font_GetCount(), 1);
        ASSERT_TRUE(Sprite_Exists(0));
    }
    void TearDown() override {
        Code_Function_Free();
        ResetErrors();
        FontTest::TearDown();
    }
    // Calls the built-in with a fresh real-0 result, as the interpreter does.
    static Outcome Call(const char* name, const std::vector<Arg>& args = {}) {
        Outcome out;
        int32_t id = -1;
        // An unknown name fails the test but still returns, with an undefined kind and empty
        // texts, so the table is never indexed with -1.
        if (!Code_Function_Find(name, &id) || id < 0) {
            ADD_FAILURE() << "no built-in " << name;
            return out;
        }
        // The routine takes a writable array while args is const, so it works on copies, which are
        // freed before returning.
        std::vector<Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_Copy(&values[i], &args[i].v);
        Value result;
        // A routine that returns without setting its result leaves this 0, so "0" can mean either
        // an answer of 0 or that nothing ran.
        Value_SetReal(&result, 0);
        // Errors are cleared just before the call and read straight after it, so the message in
        // the outcome belongs to this call alone.
        ResetErrors();
        // The count passed is the number of arguments given, not the number registered. Nothing
        // here compares the two, so short and long calls reach the routine as they are.
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, int(values.size()), values.data());
        out.kind = result.Kind();
        out.text = TextOf(&result);
        out.error = LastRaised();
        ResetErrors();
        Value_Free(&result);
        for (Value& v : values) Value_Free(&v);
        return out;
    }
    // Also checks the kind, so a built-in that gave the string "1" would fail even though the text
    // matches.
    static std::string Real(const char* name, const std::vector<Arg>& args = {}) {
        const Outcome o = Call(name, args);
        EXPECT_EQ(o.kind, uint32_t(VALUE_REAL)) << name;
        return o.text;
    }
};

using gfx_font_builtins = FontBuiltins;

TEST_F(gfx_font_builtins, RegisteredInOrderWithTheirArgumentCounts) {
    const int counts[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 4, 4, 7, 5, 5, 1, 2};
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find(kNames[0], &first));
    for (size_t i = 0; i < std::size(kNames); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(kNames[i], &id)) << kNames[i];
        // Ids must run without gaps from font_exists: font_get_name is first + 1, and
        // font_set_cache_size, the last of the 17, is first + 16.
        EXPECT_EQ(id, first + int32_t(i)) << kNames[i];
        EXPECT_EQ(g_BuiltinFunctions[id].argumentCount, counts[i]) << kNames[i];
    }
}

struct QueryCase {
    const char* name;
    double index;
    uint32_t kind;
    const char* text;
};

TEST_F(gfx_font_builtins, QueriesOnPresentAndMissingFonts) {
    // A missing font answers by the type of query: "<undefined>" for its name, an empty string for
    // its typeface, -1 for the numbers and flags, and 0 for font_exists. An index far beyond the
    // integer range, such as 1e300, counts as missing too.
    const QueryCase cases[] = {
        {"font_exists", 0, VALUE_REAL, "1"},
        {"font_exists", 0.5, VALUE_REAL, "1"},  // halves to even: font 0
        {"font_exists", 1.5, VALUE_REAL, "0"},  // font 2
        {"font_exists", 1, VALUE_REAL, "0"},
        {"font_exists", -1, VALUE_REAL, "0"},
        {"font_get_name", 0, VALUE_STRING, "fnt_main"},
        {"font_name", 0, VALUE_STRING, "fnt_main"},
        {"font_get_name", 3, VALUE_STRING, "<undefined>"},
        {"font_name", -2, VALUE_STRING, "<undefined>"},
        {"font_get_fontname", 0, VALUE_STRING, "Arial"},
        {"font_get_fontname", 3, VALUE_STRING, ""},
        {"font_get_size", 0, VALUE_REAL, "8"},
        {"font_get_bold", 0, VALUE_REAL, "1"},
        {"font_get_italic", 0, VALUE_REAL, "0"},
        {"font_get_first", 0, VALUE_REAL, "32"},
        {"font_get_last", 0, VALUE_REAL, "127"},
        {"font_get_size", 3, VALUE_REAL, "-1"},
        {"font_get_bold", -1, VALUE_REAL, "-1"},
        {"font_get_italic", 1, VALUE_REAL, "-1"},
        {"font_get_first", 1e300, VALUE_REAL, "-1"},
        {"font_get_last", 1, VALUE_REAL, "-1"},
    };
    for (const QueryCase& c : cases) {
        const Outcome o = Call(c.name, {Arg(c.index)});
        EXPECT_EQ(o.kind, c.kind) << c.name << "(" << c.index << ")";
        EXPECT_EQ(o.text, c.text) << c.name << "(" << c.index << ")";
        // Queries on a missing font stay silent; only the calls that create, replace or delete
        // report an error.
        EXPECT_EQ(o.error, "") << c.name;
    }
    // The call answers 0 even for a font that exists.
    EXPECT_EQ(Real("font_set_cache_size", {Arg(0.0), Arg(100.0)}), "0");
}

struct ErrorCase {
    const char* name;
    std::vector<Arg> args;
    const char* message;
};

TEST_F(gfx_font_builtins, MissingFontsAndSpritesReportAndGiveZero) {
    const ErrorCase cases[] = {
        {"font_add_sprite", {Arg(7.0), Arg(65.0), Arg(1.0), Arg(0.0)}, "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext", {Arg(-1.0), Arg("ABC"), Arg(1.0), Arg(0.0)},
         "Trying to create font from non-existing sprite."},
        {"font_replace", {Arg(3.0), Arg("f.ttf"), Arg(12.0), Arg(0.0), Arg(0.0), Arg(32.0), Arg(127.0)},
         "Trying to replace non-existing font."},
        {"font_replace_sprite", {Arg(3.0), Arg(0.0), Arg(65.0), Arg(0.0), Arg(0.0)},
         "Trying to replace non-existing font."},
        {"font_replace_sprite_ext", {Arg(3.0), Arg(0.0), Arg("AB"), Arg(0.0), Arg(0.0)},
         "Trying to replace non-existing font."},
        // The font is asked about first, then the sprite.
        {"font_replace_sprite", {Arg(3.0), Arg(9.0), Arg(65.0), Arg(0.0), Arg(0.0)},
         "Trying to replace non-existing font."},
        {"font_replace_sprite", {Arg(0.0), Arg(9.0), Arg(65.0), Arg(0.0), Arg(0.0)},
         "Trying to replace font from non-existing sprite."},
        {"font_replace_sprite_ext", {Arg(0.0), Arg(9.0), Arg("AB"), Arg(0.0), Arg(0.0)},
         "Trying to replace font from non-existing sprite."},
        {"font_delete", {Arg(3.0)}, "Trying to delete non-existing font."},
    };
    for (const ErrorCase& c : cases) {
        // Each case must do three things together: raise exactly this message, keep the result a
        // real, and give 0.
        const Outcome o = Call(c.name, c.args);
        EXPECT_EQ(o.error, c.message) << c.name;
        EXPECT_EQ(o.kind, uint32_t(VALUE_REAL)) << c.name;
        EXPECT_EQ(o.text, "0") << c.name;
    }
    // Nothing was added, and font 0 is as it was.
    EXPECT_EQ(Font_GetCount(), 1);
    // A font that does not draw from a sprite has -1 here. The failed replace calls on font 0 must
    // not have changed that.
    EXPECT_EQ(Font_Get(0)->m_sprite, -1);
    EXPECT_EQ(Call("font_get_name", {Arg(0.0)}).text, "fnt_main");
}

TEST_F(gfx_font_builtins, SpriteFontsAreAddedAndReplacedThroughTheSprite) {
    // 65 is the code of 'A', so the four frames become 'A' to 'D' and 'E' has no glyph. The answer
    // is the new font's index, 1.
    EXPECT_EQ(Real("font_add_sprite", {Arg(0.0), Arg(65.0), Arg(1.0), Arg(2.0)}), "1");
    // The _ext form takes the characters themselves, one for each frame in order: 'W' is frame 0
    // and 'Z' is frame 3.
    EXPECT_EQ(Real("font_add_sprite_ext", {Arg(0.0), Arg("WXYZ"), Arg(0.0), Arg(0.0)}), "2");
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(Real("font_exists", {Arg(double(i))}), "1");
        // A font made at run time is named after its index, so font 1 is "__newfont1".
        EXPECT_EQ(Call("font_get_name", {Arg(double(i))}).text, "__newfont" + std::to_string(i));
        ASSERT_NE(Font_Get(i), nullptr);
        EXPECT_EQ(Font_Get(i)->m_sprite, 0);
    }
    // Four frames, "A".."D" and the space added for a set without one.
    EXPECT_NE(Font_Get(1)->FindGlyph('D'), nullptr);
    EXPECT_EQ(Font_Get(1)->FindGlyph('E'), nullptr);
    EXPECT_NE(Font_Get(2)->FindGlyph('Z'), nullptr);

    // A replaced font keeps its index and name and draws from the sprite now.
    EXPECT_EQ(Real("font_replace_sprite", {Arg(0.0), Arg(0.0), Arg(97.0), Arg(1.0), Arg(0.0)}), "1");
    EXPECT_EQ(Call("font_get_name", {Arg(0.0)}).text, "fnt_main");
    EXPECT_EQ(Font_Get(0)->m_sprite, 0);
    EXPECT_NE(Font_Get(0)->FindGlyph('a'), nullptr);
    // The new characters replace the old set and do not extend it: font 1 had 'A' to 'D' and now
    // has no 'A'.
    EXPECT_EQ(Real("font_replace_sprite_ext", {Arg(1.0), Arg(0.0), Arg("xy"), Arg(0.0), Arg(0.0)}), "1");
    EXPECT_NE(Font_Get(1)->FindGlyph('y'), nullptr);
    EXPECT_EQ(Font_Get(1)->FindGlyph('A'), nullptr);
    // The loaded font and the two added ones; replacing takes no new slot.
    EXPECT_EQ(Font_GetCount(), 3);
}

TEST_F(gfx_font_builtins, FileFontsKeepTheirSettingsWhenTheFileIsMissing) {
    // The flags read from one half; the sizes and range are rounded.
    EXPECT_EQ(Real("font_add", {Arg("missing.ttf"), Arg(11.5), Arg(0.5), Arg(0.49), Arg(40.0), Arg(90.0)}), "1");
    EXPECT_EQ(Call("font_get_fontname", {Arg(1.0)}).text, "missing.ttf");
    EXPECT_EQ(Real("font_get_size", {Arg(1.0)}), "12");
    EXPECT_EQ(Real("font_get_bold", {Arg(1.0)}), "1");
    EXPECT_EQ(Real("font_get_italic", {Arg(1.0)}), "0");
    EXPECT_EQ(Real("font_get_first", {Arg(1.0)}), "40");
    EXPECT_EQ(Real("font_get_last", {Arg(1.0)}), "90");

    // Replacing changes the typeface, size and flags but keeps the index and the resource name, so
    // a lookup by "fnt_main" still holds.
    EXPECT_EQ(Real("font_replace", {Arg(0.0), Arg("other.ttf"), Arg(20.0), Arg(0.0), Arg(1.0), Arg(33.0), Arg(99.0)}),
              "1");
    EXPECT_EQ(Call("font_get_name", {Arg(0.0)}).text, "fnt_main");
    EXPECT_EQ(Call("font_get_fontname", {Arg(0.0)}).text, "other.ttf");
    EXPECT_EQ(Real("font_get_size", {Arg(0.0)}), "20");
    EXPECT_EQ(Real("font_get_italic", {Arg(0.0)}), "1");
}

TEST_F(gfx_font_builtins, ADeletedFontIsGoneForEveryBuiltIn) {
    EXPECT_EQ(Real("font_delete", {Arg(0.0)}), "1");
    EXPECT_EQ(Real("font_exists", {Arg(0.0)}), "0");
    EXPECT_EQ(Call("font_get_name", {Arg(0.0)}).text, "<undefined>");
    EXPECT_EQ(Call("font_get_fontname", {Arg(0.0)}).text, "");
    EXPECT_EQ(Real("font_get_size", {Arg(0.0)}), "-1");
    EXPECT_EQ(Font_Find("fnt_main"), -1);
    // A second delete finds an empty slot and is treated like an index that never existed: it
    // reports the error and gives 0.
    const Outcome again = Call("font_delete", {Arg(0.0)});
    EXPECT_EQ(again.error, "Trying to delete non-existing font.");
    EXPECT_EQ(again.text, "0");
    const Outcome replace =
        Call("font_replace", {Arg(0.0), Arg("f.ttf"), Arg(12.0), Arg(0.0), Arg(0.0), Arg(32.0), Arg(127.0)});
    EXPECT_EQ(replace.error, "Trying to replace non-existing font.");
    // The slot is not reused: the next font goes after it.
    EXPECT_EQ(Real("font_add_sprite", {Arg(0.0), Arg(65.0), Arg(0.0), Arg(0.0)}), "1");
    EXPECT_EQ(Real("font_exists", {Arg(0.0)}), "0");
}

TEST_F(gfx_font_builtins, WrongKindsAndCountsDoNotCrash) {
    // Texts where numbers go read as 0, numbers where texts go read as no
    // text; fewer arguments than registered run nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers undefined, numbers that no integer can hold, empty text, and a text with a valid
    // three-byte UTF-8 character followed by a byte that is never valid in UTF-8.
    const Arg pool[] = {Arg(), Arg(0.0), Arg(-1.0), Arg(1.0), Arg(nan), Arg(1e300), Arg(-1e300), Arg(""), Arg("0"),
                        Arg("missing.ttf"), Arg("\xE2\x82\xAC\xFF")};
    // The seed is fixed, and the standard defines this generator's sequence, so a failing round
    // can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 40; ++round)
        for (const char* name : kNames) {
            std::vector<Arg> args;
            // Gives 0 to 8 arguments while the built-ins register 1 to 7, so each one can be
            // called with too few and with too many.
            const int count = int(random() % 9);
            for (int i = 0; i < count; ++i) args.push_back(pool[random() % std::size(pool)]);
            // The outcome is ignored, since arbitrary arguments have no single right answer. These
            // calls can add, replace and delete fonts, so the state afterwards is not known in
            // advance.
            Call(name, args);
        }
    // The table still answers consistently for every slot it holds.
    for (int32_t i = 0; i < Font_GetCount(); ++i) {
        const Outcome exists = Call("font_exists", {Arg(double(i))});
        const Outcome name = Call("font_get_name", {Arg(double(i))});
        // The built-ins are compared with Font_Exists and not with fixed values. The count
        // includes deleted slots, so some indices below it may have no font.
        EXPECT_EQ(exists.text == "1", Font_Exists(i)) << i;
        if (!Font_Exists(i)) {
            EXPECT_EQ(name.text, "<undefined>") << i;
        }
    }
    // Fewer arguments than registered: the result stays as the caller made it.
    EXPECT_EQ(Real("font_add_sprite", {Arg(0.0)}), "0");
    EXPECT_EQ(Real("font_get_size"), "0");
}

}  // namespace
