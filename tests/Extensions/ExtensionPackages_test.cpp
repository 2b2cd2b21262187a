// Extension packages read from a data file's EXTN chunk: the binding tables,
// the look-ups of game code, calls into the test library, the initialisation
// and finalisation functions around the game, events the library posts, and
// hostile chunks.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/BytecodeAssembler.h"
#include "ExtensionsFixture.h"
#include "Files/Code/Code_VM.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Function/Function_Math.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "World/WorldFixture.h"

namespace {

using fw::ExtensionFile;
using fw::ExtensionFunction;
using fw::ExtensionPackage;

// Type 2 declares a real and type 1 a text in a package's tables, whereas external_define uses 0
// for a real. The call kind and the result type keep their defaults.
ExtensionFunction Real2(const char* name, int32_t id, const char* entry) {
    return {.name = name, .id = id, .externalName = entry, .argumentTypes = {2, 2}};
}

// Package "tools": a library file of nine functions (ids 0 to 8) and a second
// file of the same library whose initialisation function is one of them; a
// package of the folder "VovoGames" (id 9, and an initialisation function that
// does not exist) that is dropped.
std::vector<ExtensionPackage> Packages(const char* init, const char* final) {
    // The entries are listed in id order, so a position in this list equals the id; tests that
    // edit a declaration by index depend on that. Several are odd on purpose: "max" takes the name
    // of a built-in, ext_twenty declares more arguments than can be called, and ext_variable
    // declares the count -1.
    ExtensionFile library{
        .fileName = "exttest.dll",
        .finalFunction = final,
        .initFunction = init,
        .functions = {
            Real2("max", 0, "add2"),
            ExtensionFunction{.name = "ext_fire", .id = 1, .externalName = "fire", .argumentTypes = {2}},
            ExtensionFunction{.name = "ext_register", .id = 2, .externalName = "RegisterCallbacks"},
            Real2("ext_add", 3, "add2"),
            ExtensionFunction{.name = "ext_calls", .id = 4, .externalName = "call_count"},
            ExtensionFunction{
                .name = "ext_twenty", .id = 5, .externalName = "sum16", .argumentTypes = std::vector<int32_t>(20, 2)},
            ExtensionFunction{.name = "ext_variable", .id = 6, .externalName = "add2", .argumentCountWord = -1},
            ExtensionFunction{.name = "ext_cat",
                              .id = 7,
                              .callKind = 0,
                              .resultType = 1,
                              .externalName = "cat2",
                              .argumentTypes = {1, 1}},
            ExtensionFunction{.name = "ext_bump", .id = 8, .externalName = "shape__r"},
        }};
    // Declares no functions itself. Its initialisation function ext_bump is found only because the
    // look-up covers the whole package, not just the file.
    ExtensionFile second{.fileName = "exttest.dll", .initFunction = "ext_bump"};
    ExtensionFile ghostFile{
        .fileName = "exttest.dll", .initFunction = "nowhere", .functions = {Real2("ghost", 9, "add2")}};
    return {
        ExtensionPackage{.folder = "tools", .name = "tools", .className = "Tools", .files = {library, second}},
        ExtensionPackage{.folder = "VovoGames", .name = "ghost", .files = {ghostFile}},
    };
}

// Each N gives a separate function with its own address, so the two scripts can be listed as two
// native entries while sharing one body.
template <int N>
Value* RecordScript(CInstance* self, CInstance* other, Value* result, int argc, Value**) {
    // Writes to the same log as the event handlers, so the position in the log shows what ran
    // before what.
    world::Calls().push_back(N == 0 ? "init_script" : "final_script");
    // The temporary instance stands for both, and nothing is passed.
    if (self != other || argc != 0) world::Calls().push_back("wrong call");
    return result;
}

struct Corrupt {
    std::string message;
};
// Throwing leaves Form_ProcessChunks from wherever it found the damage and lands in the test's
// catch, so one test can go through many bad images. A null message becomes an empty text.
[[noreturn]] void ThrowCorrupt(const char* message) { throw Corrupt{message ? message : ""}; }

class ExtensionPackagesTest : public world::WorldTest {
protected:
    // The function table is rebuilt with the maths built-ins so that there is a "max" to shadow.
    // The library is copied as libexttest.so, the file that the packages' name "exttest.dll"
    // resolves to. Requests and data structures are cleared so that the event test sees only its
    // own.
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitMathFunctions();
        Variable_InitBuiltIns();
        Async_ClearRequests();
        DS_FreeAll();
        folder_.AddLibrary("libexttest.so");
    }
    // The throwing handler is taken off first, so nothing below can throw through it. The rooms
    // are ended and freed before the extension and function tables go, and the base fixture comes
    // last.
    void TearDown() override {
        Form_SetCorruptHandler(nullptr);
        Async_ClearRequests();
        DS_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Extension_Free();
        Code_Function_Free();
        WorldTest::TearDown();
    }
    // One object with the create event (h0) and the social event (h1) in one room;
    // the scripts "init_script", "final_script" and "ext_cat" (shadowing the extension function).
    void Build(const std::vector<ExtensionPackage>& packages) {
        // The object's events name codes 0 and 1, which the log knows as h0 and h1. On(1, ...) in
        // the event test supplies the body of the second.
        const int object =
            form_.addObject({.name = "o_thing", .events = {{fw::ev_create, 0, {0}}, {fw::ev_other, 70, {1}}}});
        form_.addRoom({.name = "room_a", .instances = {{.object = object}}});
        const int initCode = form_.addNativeCode("init_script");
        const int finalCode = form_.addNativeCode("final_script");
        // The entry is matched to its code by name, so the text must be the one given to
        // addNativeCode. The cast only stores the pointer in the table's common type; it has to be
        // cast back to its real signature before a call.
        entries_.push_back({"init_script", reinterpret_cast<void (*)()>(&RecordScript<0>)});
        entries_.push_back({"final_script", reinterpret_cast<void (*)()>(&RecordScript<1>)});
        form_.addScript({.name = "init_script", .code = initCode});
        form_.addScript({.name = "final_script", .code = finalCode});
        // Reuses the first script's code because only the name matters here: the script exists to
        // win the look-up and is not called.
        form_.addScript({.name = "ext_cat", .code = initCode});
        for (const ExtensionPackage& p : packages) form_.addExtensionPackage(p);
    }
    // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
    // still carries on with its own checks.
    void LoadAndPrepare(const std::vector<ExtensionPackage>& packages) {
        Build(packages);
        Load();
        // The preparation's order: the extensions are bound, then the scripts made ready.
        ASSERT_TRUE(Extension_Prepare());
        ASSERT_TRUE(Script_Prepare());
    }
    // Extension function `id` called as the bytecode interpreter calls it.
    Value CallId(int32_t id, std::vector<Value> args) {
        // The result starts as the real 0, so a call that leaves it untouched reads as 0. The
        // arguments are freed here after the call, while a text result is left for the caller to
        // free.
        Value result;
        Value_SetReal(&result, 0);
        g_VMHooks.extensionCall(id, static_cast<int>(args.size()), args.data(), &result);
        for (Value& v : args) Value_Free(&v);
        return result;
    }
    static Value Real(double d) {
        Value v;
        Value_SetReal(&v, d);
        return v;
    }
    static Value Text(const char* s) {
        Value v;
        Value_SetString(&v, s);
        return v;
    }

    // A member is destroyed after TearDown, so the game folder object is still there while the
    // extensions are being freed.
    exttest::GameFolder folder_;
};

TEST_F(ExtensionPackagesTest, TablesCoverTheKeptIdsAndBindTheLibraryFunctions) {
    LoadAndPrepare(Packages("", ""));
    // The dropped package keeps its slot in the count, so code that goes through the packages must
    // expect a null one.
    ASSERT_EQ(Extension_GetPackageCount(), 2);
    EXPECT_NE(Extension_GetPackage(0), nullptr);
    EXPECT_EQ(Extension_GetPackage(1), nullptr) << "the VovoGames package is dropped";
    // Ids 0 to 8 are kept; the dropped package's 9 does not count.
    ASSERT_EQ(Extension_GetTableSize(), 9);
    // Id 5 is left out because its twenty arguments keep it unbound.
    for (int32_t id : {0, 1, 2, 3, 4, 6, 7, 8}) {
        EXPECT_GE(Extension_GetDllId(id), 0) << id;
        EXPECT_EQ(Extension_GetBindKind(id), 0) << id;
    }
    // Twenty declared arguments: the count stays, the first sixteen types are kept, nothing is bound.
    EXPECT_EQ(Extension_GetDllId(5), -1);
    EXPECT_EQ(Extension_GetArgumentCount(5), 20);
    const CExtensionFunction* twenty = Extension_GetPackage(0)->FindFunctionById(5);
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(twenty->GetArgumentType(15), 2);
    // Index 16 is the first one past the kept types; the accessor still answers with 2.
    EXPECT_EQ(twenty->GetArgumentType(16), 2);
    EXPECT_EQ(Extension_GetArgumentCount(6), -1);
    EXPECT_EQ(Extension_GetArgumentCount(3), 2);
    // An id outside the tables gives -100, which keeps it apart from the -1 of a variable count.
    EXPECT_EQ(Extension_GetArgumentCount(99), -100);
    // Starts at 0 to show that a failed look-up itself writes -1.
    int32_t id = 0;
    EXPECT_FALSE(Extension_FindFunction("ghost", &id));
    EXPECT_EQ(id, -1);
    // Two files naming one library load it once.
    EXPECT_EQ(DLL_GetFunction(Extension_GetDllId(0))->module, DLL_GetFunction(Extension_GetDllId(8))->module);
}

TEST_F(ExtensionPackagesTest, ScriptsShadowExtensionFunctionsWhichShadowBuiltIns) {
    LoadAndPrepare(Packages("", ""));
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("ext_add", &id));
    // The id handed to game code is the extension id plus a fixed base, which keeps it apart from
    // built-ins and scripts: ext_add with id 3 becomes base + 3.
    EXPECT_EQ(id, FUNCTION_EXTENSION_BASE + 3);
    EXPECT_EQ(Code_Function_GetArgCount(id), 2);
    ASSERT_TRUE(Code_Function_Find("max", &id));
    EXPECT_EQ(id, FUNCTION_EXTENSION_BASE) << "the extension function of id 0 is called, not the built-in";
    ASSERT_TRUE(Code_Function_Find("ext_cat", &id));
    // Script ids fill the range from FUNCTION_SCRIPT_BASE up to, but not including,
    // FUNCTION_SCRIPT_EXECUTE, so both ends are checked.
    EXPECT_GE(id, FUNCTION_SCRIPT_BASE);
    EXPECT_LT(id, FUNCTION_SCRIPT_EXECUTE) << "the game script is called";
}

TEST_F(ExtensionPackagesTest, BothInterpretersCallTheLibrary) {
    LoadAndPrepare(Packages("", ""));
    Value sum = CallId(0, {Real(1.5), Real(2.0)});
    EXPECT_EQ(sum.real, 3.5);
    Value joined = CallId(7, {Text("ab"), Text("cd")});
    // The guard is needed because building a std::string from a null pointer is undefined.
    EXPECT_EQ(std::string(joined.str ? joined.str : ""), "abcd");
    Value_Free(&joined);
    // A variable count matches no call; an unbound function gives the real 0.
    EXPECT_EQ(CallId(6, {Real(1), Real(2)}).real, 0.0);
    EXPECT_EQ(CallId(5, {Real(1)}).real, 0.0);

    // From bytecode: the call id is 500000 + the extension id.
    BytecodeAssembler a;
    // Pushes 2 and 5, turns each into a value and calls with two arguments. 500003 is ext_add, so
    // the result is 2 + 5 = 7.
    std::vector<uint32_t> words = a.Assemble("push.e 2\nconv.i.v\npush.e 5\nconv.i.v\ncall.i 500003 2");
    ASSERT_TRUE(a.error.empty()) << a.error;
    // The length is in bytes, four for each instruction word.
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    Value fromCode;
    VM_Exec("ext", nullptr, nullptr, &code, &fromCode, nullptr, nullptr);
    EXPECT_EQ(fromCode.Kind(), VALUE_REAL);
    EXPECT_EQ(fromCode.real, 7.0);

    // The tree interpreter's entry: the same call, and a failure for an id outside the tables.
    Value args[2];
    Value_SetReal(&args[0], 2);
    Value_SetReal(&args[1], 5);
    Value result;
    EXPECT_TRUE(Extension_Call(3, nullptr, nullptr, 2, args, &result));
    EXPECT_EQ(result.real, 7.0);
    // The tables hold the ids 0 to 8, so 9 is the first one past the end and -1 the last one
    // before the start. Both are refused without raising an error, as the last line checks.
    EXPECT_FALSE(Extension_Call(9, nullptr, nullptr, 2, args, &result));
    EXPECT_FALSE(Extension_CallFunction(-1, 2, args, &result));
    EXPECT_FALSE(g_ErrorOccurred) << LastError();
}

TEST_F(ExtensionPackagesTest, InitialisationRunsBeforeTheFirstRoomAndFinalisationAtTheEnd) {
    LoadAndPrepare(Packages("init_script", "final_script"));
    StartGame();
    // Must be an ASSERT, since the next lines index the log.
    ASSERT_GE(world::Calls().size(), 2u) << testing::PrintToString(world::Calls()) << LastError();
    EXPECT_EQ(world::Calls()[0], "init_script");
    EXPECT_EQ(world::Calls()[1], "h0") << "the room's instance is created after the initialisation";
    // The second file's initialisation function is a function of the package: it ran once.
    EXPECT_EQ(CallId(4, {}).real, 1.0);
    EXPECT_FALSE(g_ErrorOccurred) << LastError();

    // Cleared so that only entries from the end of the game remain and back() is the last thing
    // that ran.
    world::Calls().clear();
    EndGame();
    ASSERT_FALSE(world::Calls().empty());
    EXPECT_EQ(world::Calls().back(), "final_script");
    // Counts only the finalisation, as the log was cleared. A wrong call during initialisation
    // would already have failed above, by standing where "h0" is expected.
    EXPECT_EQ(std::count(world::Calls().begin(), world::Calls().end(), "wrong call"), 0);
}

TEST_F(ExtensionPackagesTest, AMissingInitialisationFunctionEndsTheGameBeforeTheFirstRoom) {
    // "elsewhere" exists, but in another package: it does not count.
    std::vector<ExtensionPackage> packages = Packages("elsewhere", "");
    // A different folder name keeps this package from being dropped, and the empty initialisation
    // function stops it from failing on its own account. What is left is a package that really
    // offers "elsewhere", so the error can only come from "tools" not finding the name in itself.
    packages[1].folder = "other";
    packages[1].files[0]->initFunction = "";
    packages[1].files[0]->functions[0]->name = "elsewhere";
    LoadAndPrepare(packages);
    StartGame();
    EXPECT_NE(LastError().find("Could not locate initialization function elsewhere"), std::string::npos) << LastError();
    EXPECT_TRUE(g_ErrorShown) << "the error ends the game";
    EXPECT_EQ(g_RunState.newRoom, -400);
    EXPECT_TRUE(world::Calls().empty()) << "no room started";
}

TEST_F(ExtensionPackagesTest, AnEventThatTheLibraryPostsReachesTheGame) {
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    // Stands for h1, the social event, and sorts the entries of the map named by async_load into
    // reals and texts.
    On(1, [&](CInstance* self, CInstance*) {
        Value v;
        // Starts at -1 so that an async_load that cannot be read is not mistaken for map 0.
        double map = -1;
        if (Variable_GetValue(self, Variable_FindBuiltIn("async_load"), ARRAY_INDEX_NONE, &v))
            Value_GetNumber(&v, &map);
        if (CDS_Map* m = DS_GetMap(static_cast<int32_t>(map)))
            for (DSMapEntry* e = m->FindFirst(); e; e = m->Next(e)) {
                const std::string key = e->key.str ? e->key.str : "?";
                if (e->value.Kind() == VALUE_STRING) texts[key] = e->value.str ? e->value.str : "";
                else reals[key] = e->value.real;
            }
    });
    LoadAndPrepare(Packages("", ""));
    StartGame();
    // The callbacks were handed over when ext_register was bound.
    EXPECT_GE(CallId(1, {Real(5)}).real, 0);
    // ext_fire only queues the event; the handler runs when the queue is processed here. The 5
    // passed above comes back as "value".
    Async_ProcessEvents();
    EXPECT_EQ(reals["value"], 5.0);
    EXPECT_EQ(reals["extra"], 7.0);
    EXPECT_EQ(texts["name"], "fired");
    EXPECT_EQ(texts["who"], "library");
}

TEST_F(ExtensionPackagesTest, HostileIdsAreRefused) {
    std::vector<ExtensionPackage> packages = Packages("", "");
    auto& functions = packages[0].files[0]->functions;
    functions[3]->id = -1;                    // ext_add
    // The largest 32-bit signed number: a table size of the largest id plus one would overflow.
    functions[7]->id = 0x7FFFFFFF;            // ext_cat
    // One past the limit, to check the boundary itself.
    functions[8]->id = EXTENSION_MAX_ID + 1;  // ext_bump
    LoadAndPrepare(packages);
    // Id 3 lost its function as well, but the size follows the largest id left, so the table runs
    // from 0 to 6 with a gap at 3.
    EXPECT_EQ(Extension_GetTableSize(), 7) << "the largest usable id is 6";
    int32_t id = 0;
    for (const char* name : {"ext_add", "ext_cat", "ext_bump"}) EXPECT_FALSE(Extension_FindFunction(name, &id)) << name;
    EXPECT_TRUE(Extension_FindFunction("ext_fire", &id));
    EXPECT_EQ(id, 1);
}

TEST_F(ExtensionPackagesTest, TablesThatDoNotFitTheChunkEndTheLoad) {
    Build(Packages("", ""));
    const fw::Image good = form_.build();
    ASSERT_FALSE(good.empty()) << form_.error();
    // Finds the fields by following the tables: the chunk starts with the package count and then
    // the package offsets. The offsets stored in the image count from its start, not from the
    // chunk, so each one can be used directly for the next read.
    const size_t chunk = *fw::ChunkContent(good, "EXTN");
    const uint32_t package = *fw::PeekU32(good, chunk + 4);
    const uint32_t file = *fw::PeekU32(good, package + 16);
    const uint32_t function = *fw::PeekU32(good, file + 20);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    };
    // Some values aim at 32-bit arithmetic: 0x40000000 entries of four bytes come to 2^32, which
    // wraps to 0 and would seem to fit. Offset 8 is inside the image but in front of the chunk,
    // and 0xFFFFFFF0 wraps as soon as a small record size is added.
    const std::vector<Case> cases = {
        {"package count", chunk, 0x40000000u, "the extension package table is larger than its chunk"},
        {"package offset", chunk + 4, 8, "an extension package lies outside its chunk"},
        {"file count", package + 12, 0x7FFFFFFFu, "an extension package's file count runs past its chunk"},
        {"file offset", package + 16, 0xFFFFFFF0u, "an extension file lies outside its chunk"},
        {"function count", file + 16, 100000, "an extension file's function count runs past its chunk"},
        {"argument count", function + 20, 0x7FFFFFFFu, "an extension function's argument types run past its chunk"},
    };
    Form_SetCorruptHandler(ThrowCorrupt);
    for (const Case& c : cases) {
        // A fresh copy for each case, so that exactly one word is wrong.
        image_ = good;
        ASSERT_TRUE(fw::PokeU32(image_, c.at, c.value)) << c.what;
        std::string message;
        try {
            link_.codes = entries_.data();
            link_.codeCount = static_cast<int32_t>(entries_.size());
            g_Form.link = &link_;
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& e) {
            message = e.message;
        }
        // If the load goes through, the message stays empty and the search fails, so an accepted
        // bad table fails the test too.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // A refused load stops halfway, so whatever it had already built is freed before the next
        // case.
        Form_FreeResources();
    }
}

TEST_F(ExtensionPackagesTest, FuzzedExtensionChunksNeverCrash) {
    Build(Packages("", ""));
    const fw::Image good = form_.build();
    ASSERT_FALSE(good.empty()) << form_.error();
    const size_t chunk = *fw::ChunkContent(good, "EXTN");
    // The chunk's size is the word just before its content.
    const size_t size = *fw::PeekU32(good, chunk - 4);
    // The fixed seed and the plain remainders give the same damage on every run, so a failing
    // round can be repeated.
    std::mt19937 random(20261217);
    int loaded = 0, refused = 0;
    Form_SetCorruptHandler(ThrowCorrupt);
    for (int round = 0; round < 400; ++round) {
        image_ = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Picks a whole word: with a size of 400 bytes the choice is one of 100 words, and the
            // last starts at byte 396, still inside the chunk.
            const size_t at = chunk + (random() % (size / 4)) * 4;
            // Read from the damaged copy, so two changes that hit the same word add up.
            uint32_t word = *fw::PeekU32(image_, at);
            // Three kinds of damage: one flipped bit, a count or offset close to the signed limit,
            // and a small number that may pass for a plausible value.
            switch (random() % 3) {
                case 0: word ^= 1u << (random() % 32); break;
                case 1: word = 0x7FFFFF00u + static_cast<uint32_t>(random() % 256); break;
                default: word = static_cast<uint32_t>(random() % 64); break;
            }
            fw::PokeU32(image_, at, word);
        }
        bool ok = true;
        try {
            link_.codes = entries_.data();
            link_.codeCount = static_cast<int32_t>(entries_.size());
            g_Form.link = &link_;
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt&) {
            ok = false;
        }
        if (ok) {
            // What loaded is bound and looked up; nothing is called, since a damaged
            // declaration no longer matches the library's real signatures.
            Extension_Prepare();
            int32_t id = 0;
            for (const char* name : {"max", "ext_add", "ext_cat", "ghost"}) Extension_FindFunction(name, &id);
            for (int32_t i = -1; i < 12; ++i) Extension_GetArgumentCount(i);
        }
        (ok ? loaded : refused)++;
        Form_FreeResources();
    }
    // Both outcomes must turn up often, or the rounds would exercise only the refusals or only the
    // code after a successful load.
    EXPECT_GT(refused, 20);
    EXPECT_GT(loaded, 20);
}

}  // namespace
