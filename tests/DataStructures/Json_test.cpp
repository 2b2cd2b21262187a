// json_encode and json_decode: the maps and lists decoding makes, the ids they
// get, the wrapping of texts that are not objects, the exact output form, and
// untrusted text (deep nesting, large and damaged documents).
#include <json-c/json.h>

#include <chrono>
#include <cmath>
#include <random>

#include <dlfcn.h>

#include "DSTestUtil.h"
#include "Files/Support/Support_Json.h"
#include "JsonReferencePrinter.h"

// These tests drive json_encode and json_decode by name through Call and then look straight into
// the maps and lists behind the returned ids. The first group uses small hand-written texts and
// containers; the later ones build seeded random containers and compare the encoded text with
// json-c's own print of the same tree and with the reference printer. An interposed json-c print
// function keeps a shared count, so one test can also tell which route the text took. The last
// test damages a document and checks that whatever decodes can be encoded and decoded again.
void InitFileFunctions();

namespace {
// Runs on across tests, so it means something only as a difference between two readings taken
// around one call.
int g_JsonCPrints = 0;
}  // namespace

// Counts the prints json-c makes for this program, then prints as json-c does.
extern "C" const char* json_object_to_json_string(json_object* object) {
    using Real = const char* (*)(json_object*);
    // RTLD_NEXT finds the definition that comes after this one in the search order; calling the
    // function by name here would recurse into this wrapper. The static makes the lookup happen
    // once.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "json_object_to_json_string"));
    ++g_JsonCPrints;
    return real(object);
}

namespace {

// Counts occupied slots in the whole list table, so a list that leaked shows up even when no id to
// it is known.
int LiveLists() {
    int n = 0;
    for (int i = 0; i < g_DSLists.count; ++i) n += g_DSLists.Valid(i) ? 1 : 0;
    return n;
}

// The class name doubles as the suite name. The helpers reduce each built-in call to a plain int,
// string or pointer, so a test reads as ids and texts.
class json : public DSTest {
protected:
    void SetUp() override {
        DSTest::SetUp();
        InitFileFunctions();
    }
    // Gives the new map's id, or -1 when the text is refused; tests that go on to use the id check
    // it first where failure is plausible.
    static int Decode(const Arg& a) { return static_cast<int>(Call("json_decode", {a}).real()); }
    static std::string Encode(int map) { return Call("json_encode", {Arg(map)}).str(); }
    // Gives a pointer into the map's own entry, valid only while that entry lives. A missing map
    // and a missing key both give nullptr, so the absence of a key is proved only for a map known
    // to exist.
    static const Value* Member(int map, const char* key) {
        CDS_Map* m = DS_GetMap(map);
        if (!m) return nullptr;
        DSMapEntry* e = m->Find(P(Arg(key)));
        return e ? &e->value : nullptr;
    }
};

TEST_F(json, NestedObjectsAndArraysBecomeMarkedMapsAndLists) {
    int outer = Decode(Arg(R"({"a": 1, "b": [1, 2, {"c": "d"}]})"));
    ASSERT_GE(outer, 0);
    EXPECT_EQ(DS_GetMap(outer)->Size(), 2);
    const Value* a = Member(outer, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, VALUE_REAL);
    EXPECT_EQ(a->real, 1.0);
    const Value* b = Member(outer, "b");
    ASSERT_TRUE(b);
    // The kind is compared whole: a nested container is stored as a real holding its id, with a
    // mark bit added. Without the mark it would be an ordinary number.
    EXPECT_EQ(b->kind, VALUE_REAL | DS_MARK_LIST);
    int list = static_cast<int>(b->real);
    CDS_List* l = DS_GetList(list);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Size(), 3);
    EXPECT_EQ(Show(l->Get(0)), "1");
    EXPECT_EQ(Show(l->Get(1)), "2");
    EXPECT_EQ(l->Get(2)->kind, VALUE_REAL | DS_MARK_MAP);
    int inner = static_cast<int>(l->Get(2)->real);
    EXPECT_EQ(Show(Member(inner, "c")), "\"d\"");
    // The inner map is made, and takes its id, before the outer one.
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outer, 1);
    // The result owns everything below it.
    Call("ds_map_destroy", {Arg(outer)});
    // Ids are checked by container type, since maps and lists have separate tables and the same
    // number can be live in both.
    EXPECT_FALSE(DS_Exists(inner, ds_type_map));
    EXPECT_FALSE(DS_Exists(list, ds_type_list));
}

TEST_F(json, TextsThatAreNotObjectsAreWrappedIntoDefault) {
    int m = Decode(Arg("hello"));
    EXPECT_EQ(Show(Member(m, "default")), "\"hello\"");
    // White space before and after the array must not turn it into a string: the member is a
    // marked list.
    m = Decode(Arg("  [1, 2]\n"));
    const Value* d = Member(m, "default");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, VALUE_REAL | DS_MARK_LIST);
    EXPECT_EQ(ShowList(static_cast<int>(d->real)), "1,2");
    // A number argument goes through its text form first, which has two decimals here, so 3.14159
    // ends up as the string "3.14" and not as a real.
    m = Decode(Arg(3.14159));
    EXPECT_EQ(Show(Member(m, "default")), "\"3.14\"");
    // A null inside an array keeps its place as 0, so later elements don't shift; a null object
    // member is left out instead.
    m = Decode(Arg("[null, 5]"));
    EXPECT_EQ(ShowList(static_cast<int>(Member(m, "default")->real)), "0,5");
    // An object that does not parse is tried once more as a string.
    m = Decode(Arg("{not json}"));
    EXPECT_EQ(Show(Member(m, "default")), "\"{not json}\"");
}

TEST_F(json, BadTextGivesMinusOneSilently) {
    // Each of these contains a double quote, unlike {not json} above, which has none and is
    // accepted as a string on the second try.
    const char* bad[] = {"not \"json\" at all", "{\"a\": }\"", "[1, 2\"]"};
    for (const char* text : bad) {
        EXPECT_EQ(Call("json_decode", {Arg(text)}).real(), -1.0) << text;
        EXPECT_EQ(TakeError(), "") << text;
    }
    EXPECT_EQ(Call("json_decode", {Undefined()}).real(), -1.0);
    // Ids start at 0, so an empty slot 0 shows that no failed attempt kept a map.
    EXPECT_EQ(DS_GetMap(0), nullptr);  // nothing was left behind
}

TEST_F(json, NullMembersAreDroppedAndBooleansAreNumbers) {
    int m = Decode(Arg(R"({"a": null, "b": true, "c": false})"));
    // Counting the members separates a dropped null from one stored as some other value.
    EXPECT_EQ(DS_GetMap(m)->Size(), 2);
    EXPECT_EQ(Member(m, "a"), nullptr);
    EXPECT_EQ(Show(Member(m, "b")), "1");
    EXPECT_EQ(Show(Member(m, "c")), "0");
}

TEST_F(json, IntegersKeepTheirValueBeyond32Bits) {
    // Both integers lie outside the 32-bit range, which ends near 2.1e9, and each is exactly
    // representable as a double, so exact comparison is fair.
    int m = Decode(Arg(R"({"big": 10000000000, "neg": -5000000000, "e": 1.5e3})"));
    EXPECT_EQ(Member(m, "big")->real, 1e10);
    EXPECT_EQ(Member(m, "neg")->real, -5e9);
    EXPECT_EQ(Member(m, "e")->real, 1500.0);
}

TEST_F(json, OutputForm) {
    int m = Id("ds_map_create");
    EXPECT_EQ(Encode(m), "{ }");
    Call("ds_map_add", {Arg(m), Arg("a"), Arg(1)});
    std::string one = Encode(m);
    EXPECT_EQ(one, "{ \"a\": 1.000000 }");
    Call("ds_map_add", {Arg(m), Arg("b"), Arg("x")});
    std::string two = Encode(m);
    // Members come in the map's iteration order.
    std::string first = DS_GetMap(m)->FindFirst()->key.str;
    EXPECT_EQ(two, first == "a" ? "{ \"a\": 1.000000, \"b\": \"x\" }" : "{ \"b\": \"x\", \"a\": 1.000000 }");

    int k = Id("ds_map_create");
    // A real key is named by its truncated integer, so 2.9 gives "2" and not "3"; the value shows
    // the fixed six decimals.
    Call("ds_map_add", {Arg(k), Arg(2.9), Arg(3.14159)});
    EXPECT_EQ(Encode(k), "{ \"2\": 3.141590 }");

    int l = Id("ds_list_create");
    Call("ds_list_add", {Arg(l), Arg(1), Arg("q\"\n")});
    int n = Id("ds_map_create");
    Call("ds_map_add_list", {Arg(n), Arg("l"), Arg(l)});
    Call("ds_map_add", {Arg(n), Arg("u"), Undefined()});
    // The two members may come in either order, so each is searched for separately. An undefined
    // value is written as an empty object.
    std::string text = Encode(n);
    EXPECT_NE(text.find("\"l\": [ 1.000000, \"q\\\"\\n\" ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"u\": { }"), std::string::npos) << text;
    // An unknown map id gives an empty string, and the next check makes sure it is a string value
    // and not undefined. A real but empty map gives "{ }", so the two cases can be told apart.
    EXPECT_EQ(Encode(999), "");
    EXPECT_TRUE(Call("json_encode", {Arg(999)}).v.kind == VALUE_STRING);
}

TEST_F(json, HugeRealsAreWrittenWholeAndReadBack) {
    // json-c would cut "%lf" of these at 127 characters.
    const double values[] = {1e300, -1.5e200, 123456789.0};
    // These values are whole numbers, so the fixed form writes them exactly and reading back must
    // give the identical double. For 1e300 that is 301 digits, a point and six zeros, 308
    // characters.
    for (double d : values) {
        int m = Id("ds_map_create");
        Call("ds_map_add", {Arg(m), Arg("v"), Arg(d)});
        std::string text = Encode(m);
        int back = Decode(Arg(text));
        ASSERT_GE(back, 0) << text;
        EXPECT_EQ(Member(back, "v")->real, d) << text;
    }
}

TEST_F(json, DestroyedOrSelfContainedStructuresAreWrittenAsNull) {
    int m = Id("ds_map_create");
    int l = Id("ds_list_create");
    Call("ds_map_add_list", {Arg(m), Arg("gone"), Arg(l)});
    Call("ds_list_destroy", {Arg(l)});
    EXPECT_EQ(Encode(m), "{ \"gone\": null }");
    // A later list in the same slot is not the one the map was given.
    int again = Id("ds_list_create");
    // The ids being equal is what gives the next check its force: the id alone now finds a live
    // list, so the encoder has to notice that it is a different one.
    EXPECT_EQ(again, l);
    EXPECT_EQ(Encode(m), "{ \"gone\": null }");

    // A map that holds itself is cut where it comes round again, not followed.
    int self = Id("ds_map_create");
    CDS_Map* s = DS_GetMap(self);
    // Two members name the map itself, so cutting the first cycle must not disturb the handling of
    // the second.
    s->AddNested(P(Arg("me")), self, DS_MARK_MAP, false);
    s->AddNested(P(Arg("too")), self, DS_MARK_MAP, false);
    std::string text = Encode(self);
    EXPECT_NE(text.find("\"me\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"too\": null"), std::string::npos) << text;
    // Destroying must also end, although the map is listed as its own nested member twice.
    Call("ds_map_destroy", {Arg(self)});
    EXPECT_FALSE(DS_Exists(self, ds_type_map));
}

TEST_F(json, EncodeThenDecodeGivesAnEqualMap) {
    int m = Id("ds_map_create");
    // Covers characters the printer escapes (backslash, quote and slash) beside UTF-8 bytes it
    // keeps as they are; all must come back unchanged.
    Call("ds_map_add", {Arg(m), Arg("name"), Arg("Ann \\ \"quoted\" / ünï")});
    Call("ds_map_add", {Arg(m), Arg("score"), Arg(42.5)});
    Call("ds_map_add", {Arg(m), Arg("neg"), Arg(-7)});
    int back = Decode(Arg(Encode(m)));
    ASSERT_GE(back, 0);
    EXPECT_EQ(DS_GetMap(back)->Size(), 3);
    EXPECT_EQ(Show(Member(back, "name")), "\"Ann \\ \"quoted\" / ünï\"");
    EXPECT_EQ(Show(Member(back, "score")), "42.5");
    EXPECT_EQ(Show(Member(back, "neg")), "-7");
}

TEST_F(json, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // Inside the limit: every level becomes a list.
    const int ok = JSON_MAX_DEPTH - 2;
    std::string text = "{\"a\":" + std::string(ok, '[') + std::string(ok, ']') + "}";
    int m = Decode(Arg(text));
    ASSERT_GE(m, 0);
    EXPECT_EQ(LiveLists(), ok);
    Call("ds_map_destroy", {Arg(m)});
    EXPECT_EQ(LiveLists(), 0);

    // Far past it: not JSON for the parser, so it is kept as a string.
    const int deep = 200000;
    // Brackets alone contain no quote, so the second try as a string succeeds. The nested objects
    // further down are full of quotes and give -1.
    std::string bomb = std::string(deep, '[') + std::string(deep, ']');
    m = Decode(Arg(bomb));
    ASSERT_GE(m, 0);
    EXPECT_EQ(Member(m, "default")->kind, VALUE_STRING);
    EXPECT_EQ(LiveLists(), 0);
    std::string objects;
    for (int i = 0; i < deep; ++i) objects += "{\"a\":";
    EXPECT_EQ(Call("json_decode", {Arg(objects + "1" + std::string(deep, '}'))}).real(), -1.0);

    // Encoding a structure nested past the limit stops there.
    int top = Id("ds_list_create"), cur = top;
    // Adds a chain of JSON_MAX_DEPTH + 50 lists below top, linked one at a time so that building
    // it needs no recursion.
    for (int i = 0; i < JSON_MAX_DEPTH + 50; ++i) {
        int next = Id("ds_list_create");
        DS_GetList(cur)->AddNested(next, DS_MARK_LIST);
        cur = next;
    }
    int holder = Id("ds_map_create");
    Call("ds_map_add_list", {Arg(holder), Arg("x"), Arg(top)});
    std::string out = Encode(holder);
    EXPECT_NE(out.find("null"), std::string::npos);
    // What is written is as deep as the parser takes: it reads back as lists.
    const int before = LiveLists();
    int back = Decode(Arg(out));
    ASSERT_GE(back, 0);
    EXPECT_EQ(Member(back, "x")->kind, VALUE_REAL | DS_MARK_LIST);
    // The map is one level and the lists fill the rest up to the limit: the same count as in the
    // first part of this test. The list that would come next was written as null.
    EXPECT_EQ(LiveLists() - before, JSON_MAX_DEPTH - 2);
}

TEST_F(json, ALargeDocumentOfSmallObjects) {
    // 100,000 objects: each is a map of its own.
    std::string text = "{\"items\":[";
    for (int i = 0; i < 100000; ++i) text += (i ? ",{\"i\":" : "{\"i\":") + std::to_string(i) + "}";
    text += "]}";
    int m = Decode(Arg(text));
    ASSERT_GE(m, 0);
    CDS_List* items = DS_GetList(static_cast<int>(Member(m, "items")->real));
    ASSERT_EQ(items->Size(), 100000);
    // Each object holds its own index, so finding 99999 in the last one shows that the order was
    // kept.
    EXPECT_EQ(Member(static_cast<int>(items->Get(99999)->real), "i")->real, 99999.0);
}

// ---- The direct writer against json-c's print of the same tree ----------------

// Random nested maps and lists: keys and strings with quotes, slashes, control
// characters, UTF-8 and stray bytes; reals of every size, ties at the sixth
// decimal and the non-finite ones; keys of every kind (reals that name the same
// member, "" and a null string); values json-c has no form for.
class RandomDocument {
public:
    // Every choice is drawn from this one generator, so the seed in a failure message is enough to
    // rebuild the document. Adding or moving a draw changes everything after it.
    explicit RandomDocument(uint32_t seed) : rng_(seed) {}

    // Builds the contents first and takes a table index last, so inner containers get their ids
    // before outer ones. Nesting is allowed below depth 4, which gives at most five levels
    // counting the root. Up to six members are tried, but clashing keys can leave fewer.
    int Map(int depth) {
        auto* map = new CDS_Map();
        const int members = static_cast<int>(rng_() % 7);
        for (int i = 0; i < members; ++i) {
            Value key = Key();
            if (depth < 4 && rng_() % 4 == 0) {
                const bool isMap = rng_() % 2;
                const int id = isMap ? Map(depth + 1) : List(depth + 1);
                // The nested container exists before it is offered to the map. When AddNested
                // returns false nobody owns it, so it is destroyed here through a temporary value
                // marked with its type.
                if (!map->AddNested(&key, id, isMap ? DS_MARK_MAP : DS_MARK_LIST, false)) {
                    Value gone;
                    gone.real = id;
                    gone.kind = VALUE_REAL | (isMap ? DS_MARK_MAP : DS_MARK_LIST);
                    DS_DestroyNested(&gone);
                }
            } else {
                Value v = Scalar();
                map->Add(&key, &v);
                Value_Free(&v);
            }
            // The key belongs to this loop and is freed on both branches.
            Value_Free(&key);
        }
        return DS_AllocMapIndex(map);
    }

    // Works like Map, with up to five elements; there is no key that could be refused, so no
    // clean-up branch is needed.
    int List(int depth) {
        auto* list = new CDS_List();
        const int elements = static_cast<int>(rng_() % 6);
        for (int i = 0; i < elements; ++i) {
            if (depth < 4 && rng_() % 4 == 0) {
                const bool isMap = rng_() % 2;
                const int id = isMap ? Map(depth + 1) : List(depth + 1);
                list->AddNested(id, isMap ? DS_MARK_MAP : DS_MARK_LIST);
            } else {
                Value v = Scalar();
                list->Add(&v);
                Value_Free(&v);
            }
        }
        return g_DSLists.Alloc(list);
    }

private:
    std::string Text() {
        static const char* const pieces[] = {"a", "Z", "7", " ", "\"", "\\", "/", "\b", "\f", "\n", "\r", "\t",
                                             "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                             "\xff", "\\u00e9", "key", ":", ",", "{", "]"};
        std::string t;
        const int n = static_cast<int>(rng_() % 9);
        for (int i = 0; i < n; ++i) t += pieces[rng_() % (sizeof pieces / sizeof *pieces)];
        return t;
    }
    double Real() {
        // 1/128 is 0.0078125 and 3/128 is 0.0234375, both exact in binary and so true ties at the
        // sixth decimal. Rounding to even takes the first down to 0.007812 and the second up to
        // 0.023438, so a printer that rounds ties one way fails on one of them.
        static const double fixed[] = {0.0, -0.0, 1.0, -1.5, 1e-7, -1e-7, 1.0 / 128, -3.0 / 128, 2.5e-6,
                                       1e100, -1.5e200, 1.7976931348623157e308, 4.9e-324, 9.2e18, 123456789.125,
                                       std::nan(""), HUGE_VAL, -HUGE_VAL};
        switch (rng_() % 3) {
            case 0: return fixed[rng_() % (sizeof fixed / sizeof *fixed)];
            // Scales a 32-bit integer by a power of two from -80 to 39, giving values from far
            // below the sixth decimal up to about 2^70.
            case 1: return std::ldexp(static_cast<double>(static_cast<int32_t>(rng_())), static_cast<int>(rng_() % 120) - 80);
            default: return static_cast<int32_t>(rng_() % 2001) - 1000;
        }
    }
    // The caller owns the returned value and must free it. About half the draws are plain text;
    // the others aim at member names that clash or are missing.
    Value Key() {
        Value k;
        switch (rng_() % 8) {
            case 0: k.real = std::trunc(Real() / 1e10) + 0.1 * (rng_() % 10); break;  // reals naming one member
            // Gives 0.5, 1.5 or 2.5, which truncate to the names "0", "1" and "2": the same three
            // that the next case makes as text.
            case 1: k.real = static_cast<int>(rng_() % 3) + 0.5; break;
            case 2: Value_SetString(&k, std::to_string(rng_() % 3).c_str()); break;  // the same names as text
            case 3:
                if (rng_() % 2) Value_SetString(&k, "");
                else k.kind = VALUE_STRING, k.str = nullptr;
                break;
            case 4:
                if (rng_() % 2) k.kind = VALUE_INT64, k.v64 = static_cast<int64_t>(rng_() % 3);
                else k.kind = VALUE_UNDEFINED;
                break;
            default: Value_SetString(&k, Text().c_str());
        }
        // Case 0 can draw NaN or an infinity, which has no integer to name a member by, so such a
        // key becomes 0.
        if (k.Kind() == VALUE_REAL && !std::isfinite(k.real)) k.real = 0;
        return k;
    }
    Value Scalar() {
        Value v;
        switch (rng_() % 10) {
            case 0: case 1: case 2: v.real = Real(); break;
            case 3: case 4: case 5: Value_SetString(&v, Text().c_str()); break;
            case 6: v.kind = VALUE_UNDEFINED; break;
            case 7: v.kind = VALUE_INT64, v.v64 = 5; break;
            case 8:
                // Two rows of an array, the second longer.
                for (int32_t i : {0, 1, ARRAY_ROW_STRIDE + 2}) {
                    Value e;
                    e.real = Real();
                    Value_SetIndexed(&v, &e, i);
                }
                break;
            default:
                // A marked id that names nothing, or a null string.
                if (rng_() % 2) v.real = 100000 + rng_() % 100, v.kind = VALUE_REAL | (rng_() % 2 ? DS_MARK_MAP : DS_MARK_LIST);
                else v.kind = VALUE_STRING, v.str = nullptr;
        }
        return v;
    }
    std::mt19937 rng_;
};

// Prints through the length-returning function, which is not the interposed one, so using it
// doesn't add to g_JsonCPrints.
std::string PrintedByJsonC(int map) {
    json_object* o = Json_MapToObject(DS_GetMap(map));
    size_t n = 0;
    const char* printed = json_object_to_json_string_length(o, JSON_C_TO_STRING_SPACED, &n);
    // The printed buffer belongs to the object, so the text is copied before json_object_put
    // releases it.
    std::string text(printed, n);
    json_object_put(o);
    return text;
}

TEST_F(json, DirectTextIsWhatJsonCPrintsForTheSameTree) {
    int differences = 0, nonEmpty = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        RandomDocument doc(seed);
        const int root = doc.Map(0);
        std::string direct;
        ASSERT_TRUE(Json_MapToString(root, &direct));
        const std::string expected = PrintedByJsonC(root);
        // The count goes up for each mismatch, but only the first three are reported, which keeps
        // a broad failure readable.
        if (direct != expected && ++differences <= 3) ADD_FAILURE() << "seed " << seed << "\n" << direct << "\n" << expected;
        // "{ }" is three characters, so anything longer has at least one member.
        nonEmpty += direct.size() > 3;
        // json_encode is the same text.
        EXPECT_EQ(Encode(root), direct);
        DS_FreeAll();
    }
    EXPECT_EQ(differences, 0);
    // Guards against a generator that makes mostly empty maps, for which equal texts would prove
    // little. One root in seven draws no members, so roughly 343 of 400 can be non-empty.
    EXPECT_GT(nonEmpty, 300);
}

TEST_F(json, JsonCPrintsTheTextTheFormerPrinterWrote) {
    int nonEmpty = 0, differences = 0;
    // These 2000 seeds don't overlap those of the previous test, so the documents are different
    // ones.
    for (uint32_t seed = 1001; seed <= 3000; ++seed) {
        RandomDocument doc(seed);
        const int root = doc.Map(0);
        const int printsBefore = g_JsonCPrints;
        const std::string encoded = Encode(root);
        // Exactly one more print: zero would mean the text was made without this json-c function,
        // and two that it was printed twice.
        EXPECT_EQ(g_JsonCPrints, printsBefore + 1) << "json_encode prints through json-c";
        // Reads the live containers, so it has to run before DS_FreeAll.
        const std::string expected = reference_json::Print(root);
        if (encoded != expected && ++differences <= 3)
            ADD_FAILURE() << "seed " << seed << "\n" << encoded << "\n" << expected;
        nonEmpty += encoded.size() > 3;
        DS_FreeAll();
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(nonEmpty, 1500);
}

TEST_F(json, NonFiniteRealsAreWrittenAsJsonCWritesThemAndReadBack) {
    int m = Id("ds_map_create");
    Call("ds_map_add", {Arg(m), Arg("n"), Arg(std::nan(""))});
    Call("ds_map_add", {Arg(m), Arg("p"), Arg(HUGE_VAL)});
    Call("ds_map_add", {Arg(m), Arg("m"), Arg(-HUGE_VAL)});
    std::string text = Encode(m);
    EXPECT_EQ(text, PrintedByJsonC(m));
    EXPECT_NE(text.find("\"n\": NaN"), std::string::npos) << text;
    EXPECT_NE(text.find("\"p\": Infinity"), std::string::npos) << text;
    EXPECT_NE(text.find("\"m\": -Infinity"), std::string::npos) << text;
    int back = Decode(Arg(text));
    ASSERT_GE(back, 0) << text;
    // NaN is unequal to itself, so it needs isnan; the infinities can be compared directly.
    EXPECT_TRUE(std::isnan(Member(back, "n")->real));
    EXPECT_EQ(Member(back, "p")->real, HUGE_VAL);
    EXPECT_EQ(Member(back, "m")->real, -HUGE_VAL);
}

// Truncated and bit-flipped documents through json_decode and back through
// json_encode: a map id or -1, never a crash or a leak (ASan and LSan watch).
TEST_F(json, FuzzDamagedDocuments) {
    // Packs many forms into one short text: an escape, an escaped quote, an exponent, a dropped
    // null, empty containers and 1e400, which is beyond the largest double.
    const std::string seed =
        R"({"name": "x\u00e9\"y", "n": [1, -2.5e3, true, null, {"k": [[], {}]}], "o": {"p": "q", "r": 1e400}})";
    // A fixed seed repeats the same damage on each run, so a failing round can be reached again.
    std::mt19937 rng(24);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 3000; ++round) {
        // A slow build, such as one with sanitizers, ends early and still passes on the rounds it
        // managed.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
        std::string text = seed;
        switch (round % 3) {
            // The new length runs from 0 to one less than the full size, so the empty text is
            // included and the whole one is not.
            case 0: text.resize(rng() % text.size()); break;
            case 1:
                // Flips one bit at each of three places; the places may coincide, and a flip can
                // produce a zero byte or invalid UTF-8.
                for (int f = 0; f < 3; ++f) text[rng() % text.size()] ^= static_cast<char>(1u << (rng() % 8));
                break;
            // Inserts 1 to 40 copies of one structural character, giving runs of unmatched
            // brackets, quotes or separators.
            default: text.insert(rng() % text.size(), std::string(1 + rng() % 40, "[{\"]}:,"[rng() % 7]));
        }
        int m = Decode(Arg(text));
        // A result of -1 is acceptable for damaged text. Once a map does come back, its encoding
        // has to be non-empty and decode again, and both maps are destroyed so rounds don't pile
        // up.
        if (m >= 0) {
            std::string out = Encode(m);
            EXPECT_FALSE(out.empty());
            int back = Decode(Arg(out));
            EXPECT_GE(back, 0) << out;
            Call("ds_map_destroy", {Arg(back)});
            Call("ds_map_destroy", {Arg(m)});
        }
    }
    // Checked once after the loop, so an error raised in any round and still pending shows here.
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
