// Texts from saves and game code are untrusted: every ds_*_read and
// ds_map_read either takes a text whole or refuses it and changes nothing.
// Truncations, bit flips and crafted counts through the real readers.
#include <random>

#include "DSTestUtil.h"
#include "Files/Support/Support_Stream.h"

namespace {

// Feeds damaged text to the readers of all six structures and checks that a refusal leaves the
// target unchanged. Fuzz makes the damage from text a real structure wrote, and CheckReader
// compares the target's written form before and after. The remaining tests build streams word by
// word for cases random edits would rarely hit: oversized counts, deep nesting, ownership marks
// and legacy records.
class DsReadFuzz : public DSTest {};

// Turns a hand-built stream into the hex text the readers take.
std::string Hex(CStream& s) {
    Result r;
    DS_StreamToResult(&s, &r.v);
    return r.str();
}

// Reads text into the structure; a refused text must leave it as it was.
template <typename T>
void CheckReader(T* target, const std::string& text, bool legacy, const std::string& label) {
    // The written text stands in for the whole state, so one comparison works for each structure
    // type.
    Result before;
    target->WriteToString(&before.v);
    bool ok = target->ReadFromString(text.c_str(), legacy);
    // An accepted text is not judged: an edit may produce another valid text, such as one with a
    // different number in it.
    if (!ok) {
        Result after;
        target->WriteToString(&after.v);
        ASSERT_EQ(after.str(), before.str()) << label << " text " << text;
    }
}

// Runs each proper prefix of good and then 1500 random edits of it through CheckReader. good must
// be valid, non-legacy text.
template <typename T>
void Fuzz(T* target, const std::string& good, uint32_t seed, const std::string& label) {
    ASSERT_TRUE(target->ReadFromString(good.c_str(), false)) << label;
    Result keep;
    target->WriteToString(&keep.v);
    // Taken from the target itself, so a reset also proves that its own output can be read back.
    std::string known = keep.str();
    // Needed after each trial because an accepted text changes the target, and the next trial
    // should start from the known contents.
    auto reset = [&] { ASSERT_TRUE(target->ReadFromString(known.c_str(), false)); };
    for (size_t n = 0; n < good.size(); ++n) {
        CheckReader(target, good.substr(0, n), false, label + " cut");
        // The legacy reader parses the same bytes by other rules, so it gets the same cuts.
        CheckReader(target, good.substr(0, n), true, label + " cut legacy");
        reset();
    }
    std::mt19937 rng(seed);
    const char digits[] = "0123456789ABCDEF";
    for (int round = 0; round < 1500; ++round) {
        std::string text = good;
        int edits = 1 + round % 4;
        for (int e = 0; e < edits; ++e) {
            // size() - 1 would wrap round on an empty text. Up to three erases of two characters
            // can come before the last edit, so good needs at least seven characters.
            size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
            int what = std::uniform_int_distribution<int>(0, 9)(rng);
            // Seven edits in ten swap a hex digit, which keeps the length and gets past the digit
            // checks to the counts and kinds behind them. The others shift the following bytes or
            // break the hex itself.
            if (what < 7) text[at] = digits[std::uniform_int_distribution<int>(0, 15)(rng)];
            else if (what < 8) text.erase(at, 2);
            else if (what < 9) text.insert(at, "FF");
            else text[at] = ':';
        }
        CheckReader(target, text, round % 5 == 0, label + " mutated");
        reset();
    }
}

TEST_F(DsReadFuzz, EveryReaderRefusesDamagedText) {
    // One value for each case the writers treat apart: number, text, empty text, 64-bit integer,
    // undefined and negative zero.
    Arg values[] = {1.5, "ab", "", Int64(9), Undefined(), -0.0};
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(2, 2);
    CDS_Map map;
    Value array;
    Value_SetRealArray(&array, 3, 1.0, 2.0, 3.0);
    for (auto& v : values) {
        list.Add(&v.v);
        stack.Push(&v.v);
        queue.Enqueue(&v.v);
        priority.Add(&v.v, &values[1].v);
        map.Add(&v.v, &values[0].v);
    }
    list.Add(&array);
    queue.Enqueue(&array);
    // Moves the queue's head off slot 0, so its text carries a non-zero head.
    queue.Dequeue();
    grid.SetCell(0, 1, &array);
    grid.SetCell(1, 0, &values[1].v);
    // The structures are written after this, so they must hold the array on their own account.
    Value_Free(&array);
    Result text;
    // The target is a fresh object, so the source structure stays as it was.
    CDS_List l2;
    list.WriteToString(&text.v);
    Fuzz(&l2, text.str(), 1, "list");
    CDS_Stack s2;
    stack.WriteToString(&text.v);
    Fuzz(&s2, text.str(), 2, "stack");
    CDS_Queue q2;
    queue.WriteToString(&text.v);
    Fuzz(&q2, text.str(), 3, "queue");
    CDS_Priority p2;
    priority.WriteToString(&text.v);
    Fuzz(&p2, text.str(), 4, "priority");
    CDS_Grid g2(1, 1);
    grid.WriteToString(&text.v);
    Fuzz(&g2, text.str(), 5, "grid");
    CDS_Map m2;
    map.WriteToString(&text.v);
    Fuzz(&m2, text.str(), 6, "map");
}

// Counts larger than the bytes that follow are refused before any allocation.
TEST_F(DsReadFuzz, CountsAreBoundedByTheBytesLeft) {
    // The words are written in order after the header. In "array row length" they mean one value,
    // kind 2, one row and 0x40000000 entries with nothing behind them. For the grids, -4 times -4
    // is a harmless-looking 16, so the sign of each side matters, not just the product.
    struct Case {
        const char* label;
        std::vector<int32_t> words;
        bool list;  // else grid
    } cases[] = {
        {"list count", {301, 0x7FFFFFFF, 0, 0}, true},
        {"negative count", {301, -1}, true},
        {"string length", {301, 1, 1, 0x7FFFFFF0}, true},
        {"array rows", {301, 1, 2, 0x40000000}, true},
        {"array row length", {301, 1, 2, 1, 0x40000000}, true},
        {"unknown kind", {301, 1, 9}, true},
        {"unknown top bits", {301, 1, 0x01000000}, true},
        {"grid size", {601, 100000, 100000, 0}, false},
        {"grid negative", {601, -4, -4, 0}, false},
    };
    CDS_List list;
    CDS_Grid grid(1, 1);
    Arg keep("keep");
    list.Add(&keep.v);
    for (const Case& c : cases) {
        CStream s(0);
        for (int32_t w : c.words) s.WriteInteger(w);
        std::string text = Hex(s);
        if (c.list) {
            EXPECT_FALSE(list.ReadFromString(text.c_str(), false)) << c.label;
            EXPECT_EQ(list.Size(), 1);
        } else {
            EXPECT_FALSE(grid.ReadFromString(text.c_str(), false)) << c.label;
            EXPECT_EQ(grid.Width(), 1);
        }
    }
    // Arrays nested deeper than the reader allows.
    CStream deep(0);
    deep.WriteInteger(301);
    deep.WriteInteger(1);
    // Each level is an array with one row and one entry, which is the next array. The innermost is
    // a plain 1.0, so the depth is the one thing to refuse.
    for (int i = 0; i < 200; ++i) {
        deep.WriteInteger(2);
        deep.WriteInteger(1);
        deep.WriteInteger(1);
    }
    deep.WriteInteger(0);
    deep.WriteReal(1);
    EXPECT_FALSE(list.ReadFromString(Hex(deep).c_str(), false));
    EXPECT_EQ(list.Size(), 1);
    // Odd digits, other characters, an empty text.
    for (const char* bad : {"2D010000000000000", "2D01000000000000zz", "", "2D01 00000000000"})
        EXPECT_FALSE(list.ReadFromString(bad, false)) << bad;
    // The words are the header 301 (2D010000) and a count of 0, a valid empty list, so this read
    // removes the "keep" entry.
    EXPECT_TRUE(list.ReadFromString("2d01000000000000", false));  // either case of digit
    EXPECT_EQ(list.Size(), 0);
}

TEST_F(DsReadFuzz, MarkedValuesComeBackOwningNothing) {
    int l = Id("ds_list_create");
    int m = Id("ds_map_create");
    // The id has to be 0: the text below carries no number, so a mark that survived the read would
    // point at map 0.
    ASSERT_EQ(m, 0);
    Call("ds_list_add", {l, m});
    Call("ds_list_mark_as_map", {l, 0});
    std::string text = Call("ds_list_write", {l}).str();
    // Three little-endian words: header 301, count 1 and the kind 0x80000000, in which just the
    // mark is set.
    EXPECT_EQ(text, "2D0100000100000000000080");  // the kind word only
    int copy = Id("ds_list_create");
    Call("ds_list_read", {copy, text});
    EXPECT_EQ(DS_GetList(copy)->Get(0)->kind, VALUE_REAL);
    Call("ds_list_destroy", {copy});
    EXPECT_EQ(Call("ds_exists", {m, ds_type_map}).real(), 1);  // map 0 survives
}

TEST_F(DsReadFuzz, LegacyRecordsReadNumbersAndTexts) {
    // A legacy record has one fixed shape: kind, number, text. The field the kind does not use is
    // still written, and leaving it out would shift the records after it.
    CStream s(0);
    s.WriteInteger(301);
    s.WriteInteger(3);
    s.WriteInteger(1);  // a text
    s.WriteReal(0);
    s.WriteString("hi");
    s.WriteInteger(0);  // a number
    s.WriteReal(2.5);
    s.WriteString(nullptr);
    s.WriteInteger(2);  // an array in legacy data: its number
    s.WriteReal(7);
    s.WriteString(nullptr);
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(Hex(s).c_str(), true));
    ASSERT_EQ(list.Size(), 3);
    EXPECT_STREQ(list.Get(0)->str, "hi");
    EXPECT_EQ(list.Get(1)->real, 2.5);
    // Kind 2 must not reach the list as an array with no array behind it; the reader turns it into
    // a plain number.
    EXPECT_EQ(list.Get(2)->kind, VALUE_REAL);
    EXPECT_EQ(list.Get(2)->real, 7);
}

}  // namespace
