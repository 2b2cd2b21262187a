// The external-function built-ins over a real shared library: every call shape
// carries its arguments and result, the define's limits are refused with their
// messages, a library loads once per path, and calls that cannot run give 0.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Builtins/SaveAreaTestUtil.h"
#include "ExtensionsFixture.h"
#include "Files/Support/Support_DLL.h"
#include "Platform/Switches.h"

using builtins::Arg;
using builtins::Result;

namespace {

// A bare name, looked up in the game folder that the fixture fills.
constexpr const char* kLibrary = "libexttest.so";

class ExternalFunctionsTest : public builtins::BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        folder_.AddLibrary(kLibrary);
    }
    // The switch is global and is cleared here as well, because a failed ASSERT leaves a test
    // before its own reset.
    void TearDown() override {
        g_Switches.ext = false;
        BuiltinTest::TearDown();
    }
    // external_define(library, entry, cdecl, result type, n, types).
    double Define(const char* library, const std::string& entry, int resultType, const std::vector<int>& types) {
        // The declared count is taken from the list of types, so it always fits them; a define
        // with a wrong count has to be put together by hand, as the limits test does.
        std::vector<Arg> args = {library, entry.c_str(), 0.0, double(resultType), double(types.size())};
        for (int t : types) args.push_back(double(t));
        return CallWith("external_define", args).Real();
    }
    double Define(const std::string& entry, int resultType, const std::vector<int>& types) {
        return Define(kLibrary, entry, resultType, types);
    }
    // external_call(id, arguments).
    Result& Invoke(double id, std::vector<Arg> args) {
        // The list is a copy, so putting the id in front leaves the caller's arguments as they
        // were and a case can be used again.
        args.insert(args.begin(), id);
        return CallWith("external_call", args);
    }
    // Defines the entry anew each time, so it does not depend on an id that external_free may have
    // released. Reading the count does not raise it, which is why two readings can be compared.
    double CallCount() { return Invoke(Define("call_count", 0, {}), {}).Real(); }

    exttest::GameFolder folder_;
};

// What the library's shape functions report for argument i: a real i + 1.25 or the text "s<i>".
struct Expected {
    std::string text;
    double digest = 0;
};
// Weighting by position makes swapped arguments show: "rr" gives 1 * 1.25 + 2 * 2.25 = 5.75, the
// other way round 4.75. A text counts as its length plus its first byte, so "s1" is 2 + 115 = 117,
// and "rt" gives 1.25 + 2 * 117 = 235.25 and the text "r1.25;ts1;".
Expected Report(const std::string& letters) {
    Expected e;
    for (size_t i = 0; i < letters.size(); ++i) {
        char piece[64];
        if (letters[i] == 'r') {
            const double x = static_cast<double>(i) + 1.25;
            std::snprintf(piece, sizeof piece, "r%g;", x);
            e.digest += static_cast<double>(i + 1) * x;
        } else {
            const std::string s = "s" + std::to_string(i);
            std::snprintf(piece, sizeof piece, "t%s;", s.c_str());
            e.digest += static_cast<double>(i + 1) * static_cast<double>(s.size() + static_cast<unsigned char>(s[0]));
        }
        e.text += piece;
    }
    return e;
}

TEST_F(ExternalFunctionsTest, EveryCallShapeCarriesEachArgumentAndItsResult) {
    int shapes = 0;
    for (int n = 0; n <= DLL_MAX_ARGUMENTS; ++n) {
        // Up to the mixed limit each combination of reals and texts is tried; above it only mask
        // 0, all reals, because texts are refused there.
        const uint32_t masks = n <= DLL_MAX_MIXED_ARGUMENTS ? 1u << n : 1u;
        for (uint32_t mask = 0; mask < masks; ++mask) {
            std::string letters;
            std::vector<int> types;
            std::vector<std::string> texts;
            for (int i = 0; i < n; ++i) {
                // Bit i of the mask makes argument i a text: with n = 2 the mask 2 gives "rt", and
                // with a text result the entry shape_rt_t.
                const bool text = (mask >> i) & 1u;
                letters += text ? 't' : 'r';
                types.push_back(text ? 1 : 0);
                // Filled for the reals too, so that texts[i] belongs to argument i. The list stays
                // alive during the call, since the arguments are built from its c_str() pointers.
                texts.push_back("s" + std::to_string(i));
            }
            const Expected expected = Report(letters);
            for (int resultType : {0, 1}) {
                const std::string name = exttest::ShapeName(letters, resultType ? 't' : 'r');
                const double id = Define(name, resultType, types);
                ASSERT_GE(id, 0) << name;
                std::vector<Arg> args;
                for (int i = 0; i < n; ++i) {
                    if (letters[i] == 't') args.push_back(texts[i].c_str());
                    else args.push_back(static_cast<double>(i) + 1.25);
                }
                Result& r = Invoke(id, args);
                if (resultType) {
                    ASSERT_EQ(r.Kind(), VALUE_STRING) << name;
                    EXPECT_EQ(r.Text(), expected.text) << name;
                } else {
                    ASSERT_EQ(r.Kind(), VALUE_REAL) << name;
                    EXPECT_DOUBLE_EQ(r.Real(), expected.digest) << name;
                }
                ++shapes;
            }
        }
    }
    // With no to four arguments there are 1 + 2 + 4 + 8 + 16 = 31 combinations, with five to
    // sixteen another 12, and each is called with both result types: 43 * 2 = 86.
    EXPECT_EQ(shapes, 86);
    EXPECT_FALSE(g_ErrorOccurred) << LastRaised();
}

TEST_F(ExternalFunctionsTest, NamedFunctionsAndTheFixedCountForms) {
    // The numbered forms take no calling convention and no count: external_define0 has just
    // library, entry and result type, and external_define2 has two argument types more.
    const double add2 = Call("external_define2", {kLibrary, "add2", 0.0, 0.0, 0.0}).Real();
    EXPECT_EQ(Call("external_call2", {add2, 1.5, 2.25}).Real(), 3.75);

    // A text result is copied: the library's buffer may change at once.
    const double cat2 = Call("external_define2", {kLibrary, "cat2", 1.0, 1.0, 1.0}).Real();
    Result& first = Call("external_call2", {cat2, "ab", "cd"});
    Result& second = Call("external_call2", {cat2, "xy", "z"});
    // Read only after the second call, so a result that still pointed into the library's buffer
    // could not be relied on to say "abcd".
    EXPECT_EQ(first.Text(), "abcd");
    EXPECT_EQ(second.Text(), "xyz");

    const double sum16 = Define("sum16", 0, std::vector<int>(16, 0));
    std::vector<Arg> sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.push_back(double(i));
    // 1 + 2 + ... + 16 = 136, so a lost argument or one passed twice changes the sum.
    EXPECT_EQ(Invoke(sum16, sixteen).Real(), 136.0);

    // A null text result is the empty text.
    Result& none = Call("external_call0", {Call("external_define0", {kLibrary, "null_text", 1.0}).Real()});
    EXPECT_EQ(none.Kind(), VALUE_STRING);
    EXPECT_EQ(none.Text(), "");

    // external_define5 to 8 take three arguments and define functions of that many reals.
    const double five = Call("external_define5", {kLibrary, "shape_rrrrr_r", 0.0}).Real();
    // Report works here because the arguments are its own values of i + 1.25: 1.25 + 4.5 + 9.75 +
    // 17 + 26.25 = 58.75.
    EXPECT_DOUBLE_EQ(Call("external_call5", {five, 1.25, 2.25, 3.25, 4.25, 5.25}).Real(), Report("rrrrr").digest);
    const double eight = Call("external_define8", {kLibrary, "shape_rrrrrrrr_t", 1.0}).Real();
    EXPECT_EQ(Call("external_call8", {eight, 1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25, 8.25}).Text(),
              Report("rrrrrrrr").text);
    EXPECT_FALSE(g_ErrorOccurred) << LastRaised();
}

TEST_F(ExternalFunctionsTest, DefinesOutsideTheLimitsAreRefusedWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<Arg> args;
        const char* message;
    };
    // Declares seventeen and passes seventeen types, so the count is consistent and it is the
    // limit of sixteen that refuses it.
    std::vector<Arg> seventeen = {kLibrary, "sum16", 0.0, 0.0, 17.0};
    for (int i = 0; i < 17; ++i) seventeen.push_back(0.0);
    // The count of arguments must be five plus the declared number: two declared need seven in
    // all, so six are refused.
    const std::vector<Case> cases = {
        {"fewer than five arguments", {kLibrary, "add2", 0.0, 0.0}, "Wrong number of arguments to external_define()"},
        {"six in all but two declared",
         {kLibrary, "add2", 0.0, 0.0, 2.0, 0.0},
         "Wrong number of arguments to external_define()"},
        {"seventeen arguments", seventeen, "DLL functions can have at most 16 arguments"},
        {"five arguments, one a text",
         {kLibrary, "shape_rrrrr_r", 0.0, 0.0, 5.0, 0.0, 0.0, 1.0, 0.0, 0.0},
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"no such library", {"nothing_here.so", "add2", 0.0, 0.0, 0.0}, "Error defining an external function."},
        {"no such entry", {kLibrary, "no_such_entry", 0.0, 0.0, 0.0}, "Error defining an external function."},
        {"a library name that is no text", {3.0, "add2", 0.0, 0.0, 0.0}, "Error defining an external function."},
        {"an entry name that is no text", {kLibrary, 3.0, 0.0, 0.0, 0.0}, "Error defining an external function."},
    };
    for (const Case& c : cases) {
        ResetErrors();
        // Taken before each define, to show that a refused one uses up no function id.
        const int32_t before = DLL_FunctionCount();
        Result& r = CallWith("external_define", c.args);
        EXPECT_EQ(LastRaised(), c.message) << c.what;
        EXPECT_FALSE(g_ErrorShown) << c.what << ": the game goes on";
        EXPECT_EQ(DLL_FunctionCount(), before) << c.what;
        // The shape checks come before the define and leave no result; a failed define gives -1.
        if (std::strcmp(c.message, "Error defining an external function.") == 0) EXPECT_EQ(r.Real(), -1) << c.what;
        else EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.what;
    }
    // A library that is not there leaves a line on the debug console.
    EXPECT_NE(exttest::ConsoleText().find("dlopen failed: nothing_here.so"), std::string::npos)
        << exttest::ConsoleText();
}

TEST_F(ExternalFunctionsTest, TwoDefinesLoadTheLibraryOnceWithConsecutiveIds) {
    const double a = Define("add2", 0, {0, 0});
    const double b = Define("RegisterCallbacks", 0, {0, 0, 0, 0});
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    const ExternalFunction* fa = DLL_GetFunction(static_cast<int32_t>(a));
    const ExternalFunction* fb = DLL_GetFunction(static_cast<int32_t>(b));
    EXPECT_EQ(fa->module, fb->module);
    EXPECT_EQ(fa->dllPath, (folder_.path() / kLibrary).string());
    // One copy of the library: what the second define's registration did is what the first's entries see.
    EXPECT_EQ(Invoke(Define("registered_count", 0, {}), {}).Real(), 1.0);
}

TEST_F(ExternalFunctionsTest, CallsThatCannotRunGiveTheRealZeroSilently) {
    const double add2 = Define("add2", 0, {0, 0});
    const double cat2 = Define("cat2", 1, {1, 1});
    // The baseline for the check after the loop: if a refused call had reached the library, the
    // count would have moved.
    const double calls = CallCount();
    struct Case {
        const char* what;
        double id;
        std::vector<Arg> args;
    };
    const std::vector<Case> cases = {
        {"an unknown id", 100000.0, {1.0, 2.0}},
        {"a negative id", -1.0, {1.0, 2.0}},
        {"too few arguments", add2, {1.0}},
        {"too many arguments", add2, {1.0, 2.0, 3.0}},
        // Neither a pointer as a number nor a number as a pointer reaches the library.
        {"a text for a real", add2, {"12", 2.0}},
        {"a real for a text", cat2, {"a", 2.0}},
    };
    for (const Case& c : cases) {
        Result& r = Invoke(c.id, c.args);
        // The kind is a real even for cat2, which is declared to return a text, so a caller cannot
        // rely on the declared type after a refused call.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.what;
        EXPECT_EQ(r.Real(), 0.0) << c.what;
    }
    EXPECT_EQ(CallCount(), calls) << "no entry ran";
    EXPECT_FALSE(g_ErrorOccurred) << LastRaised();

    // After external_free every id of the library gives 0; a new define loads it again.
    Call("external_free", {kLibrary});
    EXPECT_EQ(Invoke(add2, {1.0, 2.0}).Real(), 0.0);
    EXPECT_EQ(Invoke(cat2, {"a", "b"}).Kind(), VALUE_REAL);
    // external_free keeps the function's slot and only clears its module, so an old id still finds
    // an entry, but one that cannot run.
    EXPECT_EQ(DLL_GetFunction(static_cast<int32_t>(add2))->module, nullptr);
    const double again = Define("add2", 0, {0, 0});
    // The new define takes a new id instead of filling the released slot, so an id kept from
    // before cannot start calling something else.
    EXPECT_GT(again, add2);
    EXPECT_EQ(Invoke(again, {1.0, 2.0}).Real(), 3.0);
    EXPECT_EQ(Invoke(add2, {1.0, 2.0}).Real(), 0.0) << "a released id stays released";
    EXPECT_FALSE(g_ErrorOccurred) << LastRaised();
}

TEST_F(ExternalFunctionsTest, ExtSwitchRunsNoEntryButDefinesAndRegistersCallbacks) {
    g_Switches.ext = true;
    const double add2 = Define("add2", 0, {0, 0});
    ASSERT_GE(add2, 0) << "defining still loads the library and finds the entry";
    EXPECT_EQ(Invoke(add2, {1.0, 2.0}).Real(), 0.0);
    // Declared with a text result, yet the suppressed call gives a real, just as a refused call
    // does.
    EXPECT_EQ(Call("external_call0", {Define("null_text", 1, {})}).Kind(), VALUE_REAL);
    Define("RegisterCallbacks", 0, {0, 0, 0, 0});
    // Must come before CallCount: that is a library call too, and with the switch on it would give
    // 0 whatever had run.
    g_Switches.ext = false;
    EXPECT_EQ(CallCount(), 0.0) << "no entry ran while the switch was on";
    // The registration made by the define went through although the switch was on; only the calls
    // were held back.
    EXPECT_EQ(Invoke(Define("registered_count", 0, {}), {}).Real(), 1.0);
}

TEST_F(ExternalFunctionsTest, LibraryNamesResolveInsideTheGameFolderOnly) {
    folder_.AddLibrary("sub/libplugin.so");
    // A ".dll" name stands for "<base>.so", then "lib<base>.so", in its own folder.
    EXPECT_GE(Define("sub\\plugin.dll", "add2", 0, {0, 0}), 0);
    EXPECT_GE(Define("exttest.DLL", "add2", 0, {0, 0}), 0);
    EXPECT_EQ(DLL_ResolvePath("sub/plugin.dll"), (folder_.path() / "sub/libplugin.so").string());

    // Names that lead out of the game folder, and names for the system's search, load nothing.
    testsupport::TempDir outside;
    // A real, loadable copy, so the refusal below is due to where it lies and not to a missing
    // file.
    std::filesystem::copy_file(EXTTEST_LIBRARY, outside / "libexttest.so");
    // Climbs out of the game folder and into its neighbour, which works as a path because both
    // temporary folders have the same parent.
    const std::string relative = "../" + outside.path().filename().string() + "/libexttest.so";
    for (const std::string& name :
         {relative, (outside / "libexttest.so").string(), std::string("libm.so.6"), std::string(EXTTEST_LIBRARY)}) {
        // Each name raises the same message, so without the reset an error left from the previous
        // name would pass for this one.
        ResetErrors();
        EXPECT_EQ(Define(name.c_str(), "add2", 0, {0, 0}), -1)
            << name << " resolved to " << DLL_ResolvePath(name.c_str());
        EXPECT_EQ(LastRaised(), "Error defining an external function.") << name;
    }
}

TEST_F(ExternalFunctionsTest, TheSaveAreaComesBeforeTheGameFolder) {
    builtins::OwnSaveArea save("exttest_project");
    std::filesystem::create_directories(save.folder);
    // The same file name is put in both places, so the resolved path shows which one is looked at
    // first.
    std::filesystem::copy_file(EXTTEST_LIBRARY, save.folder / "libsaved.so");
    folder_.AddLibrary("libsaved.so");
    EXPECT_EQ(DLL_ResolvePath("saved.dll"), (save.folder / "libsaved.so").lexically_normal().string());
    EXPECT_EQ(DLL_ResolvePath(kLibrary), (folder_.path() / kLibrary).string()) << "the game folder's when not saved";
    const double id = Define("saved.dll", "add2", 0, {0, 0});
    EXPECT_EQ(Invoke(id, {2.0, 3.0}).Real(), 5.0);
}

// Runs without the fixture, so it builds and frees the function table itself.
TEST(ExternalFunctionsRegistration, TheTwentyOneBuiltInsInOrderUnlessExternalCallsAreOff) {
    // The order of the rows is part of the check, since ids are handed out in sequence. The number
    // is the argument count, with -1 for a variable one: external_callN takes the id and N more,
    // external_defineN takes N + 3 up to 4 and a flat 3 from 5 on.
    const std::vector<std::pair<const char*, int>> rows = {
        {"external_define", -1}, {"external_call", -1},   {"external_free", 1},  {"external_define0", 3},
        {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
        {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
        {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
        {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
        {"external_call8", 9},
    };
    Code_Function_Free();
    InitMiscFunctions();
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find(rows[0].first, &first));
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(rows[i].first, &id)) << rows[i].first;
        EXPECT_EQ(id, first + static_cast<int32_t>(i)) << rows[i].first;
        EXPECT_EQ(Code_Function_GetArgCount(id), rows[i].second) << rows[i].first;
    }

    g_Switches.externalCallsOff = true;
    // The switch takes effect while the built-ins are being registered, so the table has to be
    // emptied and filled again.
    Code_Function_Free();
    InitMiscFunctions();
    for (const auto& row : rows) {
        int32_t id = -1;
        EXPECT_FALSE(Code_Function_Find(row.first, &id)) << row.first;
    }
    int32_t other = -1;
    // Shows that only the external functions are missing and the rest of the group is still
    // registered.
    EXPECT_TRUE(Code_Function_Find("show_debug_message", &other));
    // Only EXPECTs run while the switch is on, so this line is reached even when a check fails and
    // later tests find the switch off.
    g_Switches.externalCallsOff = false;
    Code_Function_Free();
}

}  // namespace
