// Tests of loading a data file: the header by bytecode version, the chunk walk,
// the bytecode reference chains, the options, and corrupt files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_Main.h"
#include "Files/IO/IniFile.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "FormImage.h"
#include "FormWriter.h"
#include "GameFiles.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "LoadImage.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// Loads an image as the start-up does: header pre-scan, then the chunk walk.
class DataFileTest : public testing::Test {
protected:
    // Functions and variables are registered process-wide. The function table depends on the
    // header of the game loaded, so it is emptied before a test as well as after it.
    void SetUp() override {
        Code_Function_Free();
        Variable_InitBuiltIns();
    }
    void TearDown() override {
        // Several tests have already called Form_Free by the time this runs, so it has to bear
        // being called again with nothing loaded.
        Form_Free();
        Code_Function_Free();
        // The loaded header named the save area's folder.
        g_GameHeader = GameHeader();
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
    }
    // The header scan has to come first, because the chunk walk relies on what it finds, such as
    // the version and generation. The result is that of the walk alone. The image moves into a
    // member because tests go on reading g_Form after the load.
    bool Load(Image image) {
        image_ = std::move(image);
        Form_GetHeaderInformation(image_.data(), image_.size());
        return Form_ProcessChunks(image_.data(), image_.size());
    }
    Image image_;
};

// A header of every field the versions may carry, at the given version.
void SetTarnHeader(Header& h, uint8_t version) {
    h.bytecodeVersion = version;
    // Each value differs from the default that replaces it in versions without the field, for
    // example 320 by 200 against 800 by 480, or port 7000 against 6502. The name and the display
    // name differ as well, so a fallback from one to the other can be seen.
    h.name = "Tarn";
    h.projectName = "tarn";
    h.displayName = "Shown";
    h.windowWidth = 320;
    h.windowHeight = 200;
    h.infoFlags = 0x12;
    h.GameFeatureMask = 0x5;
    h.debuggerPort = 7000;
}

// A header read after another game's (a restart) keeps nothing of it: the
// fields its version does not carry take their defaults.
TEST_F(DataFileTest, AnOlderHeaderKeepsNothingOfTheGameBefore) {
    // The order matters: version 14 fills the fields, then version 7 is read over them. The
    // expectations after the loop see the second header.
    for (uint8_t version : {uint8_t(14), uint8_t(7)}) {
        Form f;
        SetTarnHeader(f.header(), version);
        f.addRoom({.name = "room_0"});
        ASSERT_TRUE(Load(f.build())) << f.error();
        // Everything but g_GameHeader is released between the rounds, so a value of the first game
        // could only survive through the header itself.
        Form_Free();
        Code_Function_Free();
        Room_Free();
    }
    EXPECT_EQ(g_GameHeader.bytecodeVersion, 7);
    EXPECT_EQ(g_GameHeader.projectName, "");
    // Version 7 supplies no display name, so the game's name takes its place.
    EXPECT_EQ(g_GameHeader.displayName, "Tarn");
    EXPECT_EQ(g_GameHeader.windowWidth, 800u);
    EXPECT_EQ(g_GameHeader.windowHeight, 480u);
    EXPECT_EQ(g_GameHeader.infoFlags, 2u);
    EXPECT_EQ(g_GameHeader.debuggerPort, 6502u);
    g_GameHeader = GameHeader();
}

// The rows follow the fields as they come in: window size, flags and project name at 8, the
// display name by 10, the feature mask at 12 and the debugger port at 14. A field that is not read
// takes its default, which for the feature mask is all bits set.
TEST_F(DataFileTest, HeaderFieldsByVersion) {
    struct {
        uint8_t version;
        uint32_t width, height, flags;
        const char* display;
        uint64_t featureMask;
        uint32_t port;
        const char* project;
    } cases[] = {
        {7, 800, 480, 2, "Tarn", ~0ull, 6502, ""},  // no window words; the room order covers the project name
        {8, 320, 200, 0x12, "Tarn", ~0ull, 6502, "tarn"},
        {10, 320, 200, 0x12, "Shown", ~0ull, 6502, "tarn"},
        {11, 320, 200, 0x12, "Shown", ~0ull, 6502, "tarn"},
        {12, 320, 200, 0x12, "Shown", 0x5ull, 6502, "tarn"},
        {14, 320, 200, 0x12, "Shown", 0x5ull, 7000, "tarn"},
        {15, 320, 200, 0x12, "Tarn", ~0ull, 6502, "tarn"},  // the room order covers the display name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        Form f;
        Header& h = f.header();
        SetTarnHeader(h, c.version);
        h.gameId = 77;
        h.flags = 0;
        // The order is not the plain 0, 1, 2, so a list that was rebuilt or sorted instead of read
        // would show. All three rooms have to exist, since an order that names a missing room is
        // refused as corrupt.
        h.roomOrder = std::vector<int32_t>{2, 0, 1};
        for (const char* room : {"room_0", "room_1", "room_2"}) f.addRoom({.name = room});
        ASSERT_TRUE(Load(f.build())) << f.error();
        EXPECT_EQ(g_GameHeader.bytecodeVersion, c.version);
        EXPECT_EQ(g_GameHeader.windowWidth, c.width);
        EXPECT_EQ(g_GameHeader.windowHeight, c.height);
        EXPECT_EQ(g_GameHeader.infoFlags, c.flags);
        EXPECT_EQ(g_GameHeader.displayName, c.display);
        EXPECT_EQ(g_GameHeader.featureMask, c.featureMask);
        EXPECT_EQ(g_GameHeader.debuggerPort, c.port);
        EXPECT_EQ(g_GameHeader.projectName, c.project);
        EXPECT_EQ(g_GameHeader.gameId, 77u);
        EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{2, 0, 1}));
        // Clears the header and the tables of this version, so that each row starts from the same
        // state whatever the order of the rows.
        Form_Free();
        g_GameHeader = GameHeader();
        Code_Function_Free();
        Room_Free();
    }
}

// The header's tag gives the generation, and the registration pass after it
// takes that generation's argument lists.
TEST_F(DataFileTest, HeaderTagGivesTheGenerationAndItsBuiltins) {
    const struct {
        const char* tag;
        int32_t generation;
        bool alphaLoaders;
    } cases[] = {{"GEN8", 800, false}, {"GEN7", 700, true}, {"GENL", 700, true}};
    for (const auto& c : cases) {
        Form f;
        f.header().tag = c.tag;
        f.addRoom({.name = "room_0"});
        ASSERT_TRUE(Load(f.build())) << f.error();
        EXPECT_EQ(g_GameHeader.generation, c.generation) << c.tag;
        int32_t id = -1;
        // GEN7 and GENL register sprite_add_alpha and give sprite_add eight arguments. GEN8 has no
        // sprite_add_alpha and gives sprite_add six.
        EXPECT_EQ(Code_Function_Find("sprite_add_alpha", &id), c.alphaLoaders) << c.tag;
        ASSERT_TRUE(Code_Function_Find("sprite_add", &id));
        EXPECT_EQ(Code_Function_GetArgCount(id), c.alphaLoaders ? 8 : 6) << c.tag;
        Form_Free();
        g_GameHeader = GameHeader();
        // The next tag registers its own argument lists, which must not be mixed with the ones
        // registered here.
        Code_Function_Free();
        Room_Free();
    }
}

TEST_F(DataFileTest, ChunkWalkLogsSkipsEmptyAndRefusesUnknown) {
    Form f;
    f.setChunk("DAFL", {});
    f.setChunk("ZZZZ", {1, 2, 3, 4});
    // The reversed tag is accepted like FORM, and the walk still reaches the chunks. The tag FROM
    // in the corrupt cases below ends the process instead.
    f.setFrameTag("MROF");
    testing::internal::CaptureStdout();
    // An unknown chunk makes the walk return false without ending the process, unlike the corrupt
    // files below. The empty DAFL chunk is no error and is merely logged with its size of 0.
    EXPECT_FALSE(Load(f.build()));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Process Chunk: DAFL   0"), std::string::npos);
    EXPECT_NE(log.find("unknown Chunk ZZZZ:"), std::string::npos);
    EXPECT_NE(log.find("InitTWLFunctions"), std::string::npos);
}

// Builds one variable chain that runs through two code entries, with a function reference in
// between, and reads the patched words back from the loaded image.
TEST_F(DataFileTest, ReferenceChainsArePatched) {
    Form f;
    uint32_t push = Instruction(0xC0, 5, 0, 0xFFFF);
    uint32_t call = Instruction(0xDA, 2, 0, 1);
    // The number in each reference is the word index of its instruction: the pushes are at 0 and
    // 4, the call at 2. The operand to be patched is the word after it, at 1, 5 and 3.
    f.addCode("twl_first", {push, VarRef::NoArray | VarRef::FieldInstance, call, 0, push, VarRef::NoArray},
              {VariableRef("chain_hp", 0), FunctionRef("variable_global_get", 2), VariableRef("chain_hp", 4)});
    f.addCode("twl_second", {push, VarRef::NoArray}, {VariableRef("chain_hp", 0)});
    ASSERT_TRUE(Load(f.build())) << f.error();
    int32_t hp = Code_Variable_FindUser("chain_hp");
    ASSERT_GE(hp, VARIABLE_USER_BASE);
    int32_t function = -1;
    ASSERT_TRUE(Code_Function_Find("variable_global_get", &function));
    // Every reference of the chain now holds the id under its own top bits.
    int references = 0;
    for (uint32_t e = 0; e < g_Form.codeCount; ++e) {
        // codeList is a table of 4-byte offsets, one for each entry. An entry holds the byte size
        // of its bytecode at +4 and the bytecode itself from +8, so the operand of word w lies at
        // entry + 12 + 4 * w.
        uint32_t entry = Form_U32(g_Form.codeList + 4ull * e);
        uint32_t size = Form_U32(entry + 4);
        for (uint32_t w = 0; w < size / 4; ++w) {
            uint32_t word = Form_U32(entry + 8 + 4ull * w);
            if (word == push) {
                uint32_t operand = Form_U32(entry + 12 + 4ull * w);
                // The mask keeps the low 29 bits, where the id goes. The top three hold the
                // reference's own flags, which patching must leave as they were.
                EXPECT_EQ(operand & 0x1FFFFFFF, static_cast<uint32_t>(hp));
                EXPECT_TRUE(operand & VarRef::NoArray);
                ++references;
                // Steps over the operand, so that a patched value is never taken for an
                // instruction.
                ++w;
            } else if (word == call) {
                EXPECT_EQ(Form_U32(entry + 12 + 4ull * w), static_cast<uint32_t>(function));
                ++w;
            }
        }
    }
    // Two pushes in twl_first and one in twl_second. Without the count the test would also pass if
    // the loop had matched nothing.
    EXPECT_EQ(references, 3);
}

TEST_F(DataFileTest, OptionsBothLayouts) {
    Form f;
    f.setOptions({.flags = OptionFlag::NewAudio | (1u << 15) | (1u << 22),
                  .scale = 50,
                  .windowColour = 0x123456,
                  .resolution = 3,
                  .constants = {{"VersionMajor", "3"}, {"VersionMinor", "7"}}});
    ASSERT_TRUE(Load(f.build())) << f.error();
    EXPECT_TRUE(g_GameOptions.newAudio);
    EXPECT_TRUE(g_GameOptions.pauseWhenInactive);
    EXPECT_TRUE(g_GameOptions.unsetVariableOption);
    EXPECT_FALSE(g_GameOptions.showCursor);
    EXPECT_EQ(g_GameOptions.scale, 50);
    EXPECT_EQ(g_GameOptions.windowColour, 0x123456u);
    EXPECT_EQ(g_GameOptions.resolution, 3);
    // The two version constants are turned into numbers as well, yet they remain in the list of
    // constants, which still counts two.
    EXPECT_EQ(g_GameOptions.versionMajor, 3);
    EXPECT_EQ(g_GameOptions.versionMinor, 7);
    ASSERT_EQ(g_GameOptions.constantCount, 2);
    EXPECT_STREQ(g_GameOptions.constantNames[0], "VersionMajor");
    Form_Free();

    Form v3;
    // Refusing the options does not fail the load. Load returns true, while the full-screen flag
    // and the scale of 7 are both dropped.
    v3.setOptions({.version = 3, .flags = OptionFlag::FullScreen, .scale = 7});
    ASSERT_TRUE(Load(v3.build()));
    EXPECT_FALSE(g_GameOptions.fullScreen);
    EXPECT_EQ(g_GameOptions.scale, 100);  // refused: every option at its default
    Form_Free();

    Form old;
    // Only the full-screen flag gives way to the switch; the other flag in the same word still
    // takes effect, and so does the scale.
    old.setOptions({.layout = Options::Layout::Old, .flags = OptionFlag::FullScreen | (1u << 21), .scale = 9});
    g_Switches.inAWindow = true;  // "-inawindow" wins over full screen
    ASSERT_TRUE(Load(old.build())) << old.error();
    // The fixture does not reset g_Switches, so the switch is put back here for the tests that
    // follow.
    g_Switches.inAWindow = false;
    EXPECT_FALSE(g_GameOptions.fullScreen);
    EXPECT_TRUE(g_GameOptions.errorsAlwaysFatal);
    EXPECT_EQ(g_GameOptions.scale, 9);
}

// This test has no fixture and resets both globals itself. Just one orientation is named in the
// text, and the other three stay on. Debug=1 has the effect of -debug, level 2 included, and
// Trace=1 that of -trace.
TEST(OptionsIni, OrientationsAndDebug) {
    g_GameOptions = GameOptions();
    g_Switches = CommandLineSwitches();
    IniFile ini;
    ini.LoadFromText("[DEFAULT]\nOrientPortrait=0\nDebug=1\nTrace=1\n");
    Form_ReadOptionsIni(&ini);
    EXPECT_TRUE(g_GameOptions.orientLandscape);
    EXPECT_TRUE(g_GameOptions.orientLandscapeFlipped);
    EXPECT_FALSE(g_GameOptions.orientPortrait);
    EXPECT_TRUE(g_GameOptions.orientPortraitFlipped);
    EXPECT_TRUE(g_Switches.debug);
    EXPECT_EQ(g_Switches.debugLevel, 2);
    EXPECT_TRUE(g_Switches.trace);
}

// A corrupt file ends the process with a message naming the chunk and exit code 1.
struct CorruptCase {
    const char* name;
    // breakIt changes the form before it is built, and breakImage patches the finished bytes.
    // Either may be null. Both are plain function pointers, so the lambdas in the table cannot
    // capture anything.
    void (*breakIt)(Form&);
    void (*breakImage)(Image&);
    // A regular expression searched for in what the process writes to stderr, hence the ".*"
    // between the chunk name and the reason.
    const char* message;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class CorruptDataFile : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptDataFile, ExitsWithCodeOne) {
    const CorruptCase& c = GetParam();
    Form f;
    // Gives every case something to break: a code entry with a branch, a variable reference for
    // VARI and, with the script below, a SCPT chunk.
    f.addCode("twl_code", {Instruction(0xC0, 5, 0, 0xFFFF), VarRef::NoArray, Instruction(0xB7, 0, 0, 1)},
              {VariableRef("corrupt_var", 0)});
    f.addScript({.name = "scr", .code = 0});
    if (c.breakIt) c.breakIt(f);
    Image image = f.build();
    ASSERT_FALSE(image.empty()) << f.error();
    if (c.breakImage) c.breakImage(image);
    // The load runs in a child process, so its exit and its changes to the globals do not reach
    // the other tests. Both the exit code and the message have to match.
    EXPECT_EXIT(testsupport::LoadImageAndExit(image), testing::ExitedWithCode(1), c.message);
}

// SetChunkWord counts words from the start of the chunk's content. In CODE, word 0 is therefore
// the count and word 1 the offset of the first entry, which the case CodeEntryOutside moves 100
// bytes past the end of the image.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptDataFile,
    testing::Values(
        CorruptCase{"LengthWord", [](Form& f) { f.setLengthWord(12); }, nullptr, "length word"},
        CorruptCase{"FrameTag", [](Form& f) { f.setFrameTag("FROM"); }, nullptr, "chunk FORM.*FORM tag"},
        CorruptCase{"ChunkPastEnd", [](Form& f) { f.setChunkSizeWord("SCPT", 1u << 30); }, nullptr,
                    "chunk SCPT.*past the end"},
        CorruptCase{"StringPastEnd", nullptr,
                    [](Image& i) { SetChunkWord(i, "GEN8", 1, static_cast<uint32_t>(i.size() + 64)); }, "chunk GEN8"},
        CorruptCase{"CodeEntryOutside", nullptr,
                    [](Image& i) { SetChunkWord(i, "CODE", 1, static_cast<uint32_t>(i.size() + 100)); }, "chunk CODE"},
        CorruptCase{"ChainLeavesTheCode", nullptr, [](Image& i) { SetChunkWord(i, "VARI", 2, 4); },
                    "chunk VARI.*outside the code"},
        CorruptCase{"HugeReferenceCount", nullptr, [](Image& i) { SetChunkWord(i, "VARI", 1, 0x7FFFFFFF); },
                    "chunk VARI"},
        CorruptCase{"BranchLeavesTheCode", nullptr,
                    [](Image& i) {
                        auto code = ChunkContent(i, "CODE");
                        // The branch word is the third word of the only entry's bytecode.
                        uint32_t entry = PeekU32(i, *code + 4).value_or(0);
                        // The bytecode starts 8 bytes into the entry and its third word lies
                        // another 8 further on, after the push and its operand. The new word keeps
                        // the 0xB7 opcode and sets the low 23 bits, a distance far beyond this
                        // small code block.
                        PokeU32(i, entry + 8 + 8, 0xB7000000u | 0x7FFFFF);
                    },
                    "chunk CODE.*branch"},
        // One word must not size the live-room table nor start a room that does not exist.
        CorruptCase{"RoomOrderHuge", [](Form& f) { f.header().roomOrder = std::vector<int32_t>{0x40000000}; }, nullptr,
                    "chunk GEN8.*room order names room 1073741824"},
        CorruptCase{"RoomOrderPastTheRooms",
                    [](Form& f) {
                        // With a single room only index 0 is valid, so the 1 in the order is the
                        // first index past the end. The comma in the expected message keeps "room
                        // 1" from also matching a longer number.
                        f.addRoom({.name = "room_only"});
                        f.header().roomOrder = std::vector<int32_t>{0, 1};
                    },
                    nullptr, "chunk GEN8.*room order names room 1,"},
        CorruptCase{"RoomOrderNegative", [](Form& f) { f.header().roomOrder = std::vector<int32_t>{-1}; }, nullptr,
                    "chunk GEN8.*room order names room -1,"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// The closing std::exit(0) is reached only if the load does not stop at the unknown name, so a
// load that wrongly goes through shows up as exit code 0.
TEST(DataFileDeathTest, UnknownFunctionNameEndsTheLoad) {
    Form f;
    f.addCode("twl_calls", {Instruction(0xDA, 2, 0, 0), 0}, {FunctionRef("no_such_builtin_anywhere", 0)});
    Image image = f.build();
    EXPECT_EXIT(
        {
            Code_Function_Free();
            g_GameOptions.errorDialogs = false;
            Form_GetHeaderInformation(image.data(), image.size());
            Form_ProcessChunks(image.data(), image.size());
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Unable to find function no_such_builtin_anywhere");
}

// Starts the real runner as a process of its own inside a temporary folder. The folder is also its
// working directory, so bare names such as game.win resolve there. Each test gets a new fixture
// object and with it a new folder.
class RunnerDataFile : public testing::Test {
protected:
    testsupport::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), RUNNER_BINARY);
        return testsupport::RunProcess(args, dir_.path(), {"CI=1"});
    }
    testsupport::TempDir dir_;
};

TEST_F(RunnerDataFile, WalksEveryChunkAndReadsTheSideFiles) {
    Form f;
    f.setOptions({});
    f.addScript({.name = "scr_a", .code = 0});  // the room code the helper adds first
    // The helper's game ends by itself, without which the runner would not come back with an exit
    // code.
    ASSERT_TRUE(testsupport::WriteGameThatEnds((dir_ / "game.win").string(), f)) << f.error();
    // Has to be in place before the run, since the log is checked below for the absence of the "No
    // INI File" line.
    std::ofstream(dir_ / "options.ini") << "[DEFAULT]\nTrace=1\n";
    auto r = Run({"-game", "game.win", "-debugoutput", "log.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string log = testsupport::ReadWholeFile(dir_ / "log.txt");
    for (const char* line : {"IFF wad found", "Checking if INIFile", "Get Resolution", "Process Chunk: GEN8",
                             "Process Chunk: OPTN", "Process Chunk: SCPT", "Process Chunk: STRG", "PrepareGame()",
                             "Finished PrepareGame()"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("!!!!No INI File"), std::string::npos);
}

// The table above covers a wrong length word inside the loader; here the same damage goes through
// the whole program, up to its exit code and the text on stderr.
TEST_F(RunnerDataFile, CorruptFileExitsWithCodeOne) {
    Form f;
    f.setLengthWord(5);
    ASSERT_TRUE(f.write((dir_ / "bad.win").string()));
    auto r = Run({"-game", "bad.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The data file is corrupt"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Compile refuses because m_compiled is already set, but it has replaced the name all the same.
// The tab, the space and the newline each become an underscore, so "my\tcode name\n" reads
// "my_code_name_".
TEST(CodeObject, RecompilingIsRefusedAndNamesLoseTheirBlanks) {
    CCode* code = CCode::CCodeFromSource("x = 1", false);
    code->m_compiled = true;
    g_ErrorPending = false;
    EXPECT_FALSE(code->Compile("my\tcode name\n"));
    EXPECT_STREQ(code->m_pName, "my_code_name_");
    ASSERT_TRUE(g_ErrorPending);
    EXPECT_NE(std::string(g_ErrorPendingText).find("Internal Error: Recompiling compiled code."), std::string::npos);
    // The pending error is global and would otherwise be seen by whatever runs next.
    g_ErrorPending = false;
    delete code;
}

// A constant has no code to run, so the result must be the same with bytecode on and off. The
// second round also shows that the first did not use up the value held in m_value.
TEST(CodeObject, ConstantKindRunsAsACopyOfItsValue) {
    CCode code;
    code.m_kind = CODE_CONSTANT;
    Value_SetString(&code.m_value, "folded");
    Value result;
    for (bool bytecode : {true, false}) {
        g_Switches.useBytecode = bytecode;
        EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
        EXPECT_STREQ(result.str, "folded");
    }
    // Restores the global switch, which the last round left at false.
    g_Switches.useBytecode = true;
    Value_Free(&result);
    CCode empty;  // no native function and no bytecode: nothing runs
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &empty, &result));
}

}  // namespace

namespace {

TEST_F(DataFileTest, RoomWithoutCodeInAGameWithoutCode) {
    // No CODE chunk and no native table: -1 still means "no creation code".
    Form f;
    f.addObject({.name = "o_plain"});
    f.addRoom({.name = "room_plain", .instances = {{.object = 0}}});
    ASSERT_TRUE(Load(f.build())) << f.error();
    ASSERT_TRUE(Room_Exists(0));
    EXPECT_EQ(Room_Get(0)->m_pCreationCode, nullptr);
    // The fixture's TearDown frees neither rooms nor objects, so both are released here.
    Room_Free();
    Object_Free();
}

}  // namespace
