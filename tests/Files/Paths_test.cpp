// Tests of the save-area and game-folder name mappings, the whole-file
// operations and the path utilities.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Support/Support_File.h"
#include "FilesFixture.h"
#include "Platform/MemoryManager.h"

namespace {

// "{R}", "{G}" and "{S}" in a case stand for the root, game folder and save area.
std::string Expand(std::string text, const std::string& r, const std::string& g, const std::string& s) {
    for (auto [key, value] : {std::pair<const char*, const std::string&>{"{R}", r}, {"{G}", g}, {"{S}", s}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 3, value);
    return text;
}

std::string Take(char* s) {
    std::string text(s);
    MemoryManager_Free(s);
    return text;
}

}  // namespace

using files_paths = FilesFixture;

// The current folder is the game folder throughout.
TEST_F(files_paths, SaveMappingTable) {
    struct Case {
        const char* name;
        const char* expected;  // empty: refused with the error line
    } cases[] = {
        {"save.txt", "{S}save.txt"},
        {"sub\\deep/x.txt", "{S}sub/deep/x.txt"},
        {"./a/../b.txt", "{S}b.txt"},
        {"{S}x.txt", "{S}x.txt"},          // already in the save area
        {"{S}", ""},                       // the save-area root itself
        {"", ""},
        {".", ""},                         // the current folder maps to the save-area root
        {"sub/..", ""},
        {"..\\other.txt", ""},             // outside every known folder
        {"../../../../../../etc/passwd", ""},
        {"/etc/passwd", ""},
        {"{R}/game2/x.txt", ""},           // a sibling whose name begins like the game folder
        {"{R}/xdg/proj2/x.txt", ""},       // a sibling of the save area
    };
    for (const Case& c : cases) {
        std::string name = Expand(c.name, root, game, save);
        Log().clear();
        std::string got = LoadSave_SavePath(name.c_str());
        EXPECT_EQ(got, Expand(c.expected, root, game, save)) << "name " << name;
        bool refused = std::strlen(c.expected) == 0;
        EXPECT_EQ(Log().find("Error! not allowing save with filename '") != std::string::npos, refused) << name;
    }
    Log().clear();
    LoadSave_SavePath("..\\other.txt");
    EXPECT_EQ(Log(), "Error! not allowing save with filename '" + root + "/other.txt'\n");
}

TEST_F(files_paths, BundleMappingTable) {
    Put(game + "/sub/File.txt", "x");
    Put(game + "/Music/Theme.OGG", "x");
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"save.txt", "{G}/save.txt"},
        {"sub\\File.txt", "{G}/sub/File.txt"},
        {"{G}/data.win", "{G}/data.win"},
        {"DATA.WIN", "{G}/data.win"},                   // found ignoring case
        {"SUB/file.TXT", "{G}/sub/File.txt"},
        {"music/theme.ogg", "{G}/Music/Theme.OGG"},
        {"music/missing.ogg", "{G}/music/missing.ogg"}, // nothing matches: kept as given
        {"..\\other.txt", ""},
        {"{S}x.txt", ""},                               // a save file is no game file
        {"{R}/game2/x.txt", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name = Expand(c.name, root, game, save);
        EXPECT_EQ(LoadSave_BundlePath(name.c_str()), Expand(c.expected, root, game, save)) << "name " << name;
    }
    EXPECT_EQ(Log().find("Error!"), std::string::npos) << "the bundle mapping refuses silently";
}

TEST_F(files_paths, GameInAnotherFolder) {
    ASSERT_EQ(chdir((root + "/other").c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath("save.txt"), game + "/save.txt");
    EXPECT_EQ(LoadSave_SavePath("save.txt"), save + "save.txt");
    // Names spelled inside the game folder reach the save area through the working directory.
    EXPECT_EQ(LoadSave_SavePath((game + "/x.txt").c_str()), "");
    Main_SetWorkingDirectory(game + "/");
    EXPECT_EQ(LoadSave_SavePath((game + "/x.txt").c_str()), save + "x.txt");
    EXPECT_EQ(LoadSave_BundlePath((game + "/x.txt").c_str()), game + "/x.txt");
}

TEST_F(files_paths, SaveAreaInsideCurrentFolder) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(LoadSave_SavePath((save + "x.txt").c_str()), save + "x.txt");
    EXPECT_EQ(LoadSave_SavePath("xdg/proj/x.txt"), save + "x.txt");
    EXPECT_EQ(LoadSave_BundlePath((save + "x.txt").c_str()), "");
    EXPECT_EQ(LoadSave_BundlePath("game/y.txt"), game + "/y.txt");
    EXPECT_EQ(LoadSave_BundlePath("other/y.txt"), game + "/other/y.txt");
}

TEST_F(files_paths, NoSaveAreaKeepsNamesInTheCurrentFolder) {
    Main_SetProjectName("", false);
    Main_ClearSaveAreaPath();
    EXPECT_EQ(LoadSave_SavePath("save.txt"), "save.txt");
    EXPECT_EQ(LoadSave_SavePath("a\\b.txt"), "a/b.txt");
    EXPECT_EQ(LoadSave_SavePath("."), "");
    EXPECT_EQ(LoadSave_SavePath("/etc/passwd"), "");
    EXPECT_EQ(LoadSave_SavePath("../other/x"), "");
}

TEST_F(files_paths, AllowLists) {
    std::string picked = root + "/other/picked.txt";
    File_AddToWhitelist(&g_AllowedWriteList, picked.c_str(), false);
    EXPECT_EQ(LoadSave_SavePath(picked.c_str()), picked);
    EXPECT_EQ(Log(), "");
    std::string upper = root + "/other/PICKED.txt";
    EXPECT_EQ(LoadSave_SavePath(upper.c_str()), upper);  // any letter case
    EXPECT_EQ(LoadSave_SavePath((root + "/other/next.txt").c_str()), "");

    // A file picked inside the game's own folders still goes to the save area.
    File_AddToWhitelist(&g_AllowedWriteList, (game + "/mine.txt").c_str(), false);
    Log().clear();
    EXPECT_EQ(LoadSave_SavePath("mine.txt"), save + "mine.txt");
    EXPECT_EQ(Log(), "Warning! Save location - redirected to: '" + save + "mine.txt'\n");

    File_AddToWhitelist(&g_AllowedReadList, picked.c_str(), false);
    EXPECT_EQ(LoadSave_BundlePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_BundlePath((save + "x").c_str()), "");

    // A folder entry covers what lies below it, not a sibling with a longer name.
    File_AddToWhitelist(&g_AllowedWriteList, (root + "/ws").c_str(), true);
    EXPECT_EQ(LoadSave_SavePath((root + "/ws/a/b").c_str()), root + "/ws/a/b");
    EXPECT_EQ(LoadSave_SavePath((root + "/ws2/a").c_str()), "");
    EXPECT_TRUE(File_IsUnderAllowedPrefix(g_AllowedWriteList, (root + "/WS/c").c_str()));
    EXPECT_FALSE(File_IsUnderAllowedPrefix(g_AllowedWriteList, picked.c_str()));
}

TEST_F(files_paths, CallerBufferIsNeverOverrun) {
    std::string name(3000, 'n');
    char small[64];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(LoadSave_MakeSavePath(small, sizeof small, name.c_str()));
    EXPECT_EQ(small[0], '\0');
    std::vector<char> big(4096);
    EXPECT_TRUE(LoadSave_MakeSavePath(big.data(), big.size(), name.c_str()));
    EXPECT_EQ(std::string(big.data()), save + name);
    EXPECT_TRUE(LoadSave_MakeBundlePath(big.data(), big.size(), "data.win"));
    EXPECT_EQ(std::string(big.data()), game + "/data.win");
}

TEST_F(files_paths, WholeFiles) {
    const char text[] = "hello";
    ASSERT_TRUE(LoadSave_WriteSaveFile("dir\\sub/f.bin", text, 5));
    EXPECT_EQ(Get(save + "dir/sub/f.bin"), "hello");
    EXPECT_TRUE(LoadSave_SaveFileExists("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("dir/sub/f.bin"));
    size_t size = 99;
    void* data = LoadSave_ReadSaveFile("dir/sub/f.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
    MemoryManager_Free(data);

    // An empty file gives size 0 and a 1-byte block, not null.
    ASSERT_TRUE(LoadSave_WriteSaveFile("empty.bin", nullptr, 0));
    data = LoadSave_ReadSaveFile("empty.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(MemoryManager_GetSize(data), 1u);
    MemoryManager_Free(data);

    data = LoadSave_ReadBundleFile("data.win", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 4u);
    MemoryManager_Free(data);
    EXPECT_TRUE(LoadSave_BundleFileExists("Data.Win"));

    EXPECT_EQ(LoadSave_ReadBundleFile("missing", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(LoadSave_FileOpens(game.c_str()));  // a folder is not a file
    std::string fifo = save + "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LoadSave_SaveFileExists("pipe"));  // and a FIFO is never opened (it would block)
    EXPECT_EQ(LoadSave_ReadSaveFile("pipe", &size), nullptr);
    EXPECT_EQ(LoadSave_ReadWholeFile(game.c_str(), nullptr), nullptr);
    EXPECT_FALSE(LoadSave_WriteSaveFile("../escape.txt", text, 5));
    EXPECT_FALSE(std::filesystem::exists(root + "/escape.txt"));
    EXPECT_FALSE(LoadSave_WriteSaveFile(".", text, 5));
}

TEST_F(files_paths, RewriteReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "first version", 13));
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "second", 6));
    EXPECT_EQ(Get(save + "slot.sav"), "second");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(save)) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST_F(files_paths, FailedWriteKeepsTheOldFileAndReportsFailure) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "good", 4));
    // A file-size limit makes the write itself fail part way (as a full disk does).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string big(100, 'b');
    bool written = LoadSave_WriteSaveFile("slot.sav", big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(Get(save + "slot.sav"), "good");

    // A folder in the way cannot be replaced by a file.
    std::filesystem::create_directories(save + "folder/inner");
    EXPECT_FALSE(LoadSave_WriteSaveFile("folder", "x", 1));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(save)) entries += e.exists();
    EXPECT_EQ(entries, 2) << "no temporary file is left behind";
}

TEST(files_paths_utils, ExtractAndSplit) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
        const char* extension;
    } cases[] = {
        {"\\file", "", "file", ""},
        {"file", "", "file", ""},
        {"a/b\\c", "a/b", "c", ""},
        {"a\\b/c.txt", "a\\b", "c.txt", ".txt"},
        {"/home/u/save.dat", "/home/u", "save.dat", ".dat"},
        {"dir.v1/file", "dir.v1", "file", ""},
        {"x/archive.tar.gz", "x", "archive.tar.gz", ".gz"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(File_ExtractDirectory(c.path)), c.directory) << c.path;
        EXPECT_EQ(Take(File_ExtractFileName(c.path)), c.file) << c.path;
        EXPECT_EQ(Take(File_GetExtension(c.path)), c.extension) << c.path;
    }
    EXPECT_EQ(Take(File_GetDrive("C:\\x")), "");
    char a[] = "dir/", b[] = "/", c[] = "d\\";
    File_StripTrailingBackslash(a);
    File_StripTrailingBackslash(b);
    File_StripTrailingBackslash(c);
    EXPECT_STREQ(a, "dir");
    EXPECT_STREQ(b, "/");
    EXPECT_STREQ(c, "d");
}

TEST(files_paths_utils, FindLastUtf8Char) {
    const char* text = "a\xC3\xA9/b\xC3\xA9z";  // a é / b é z
    EXPECT_EQ(String_FindLastUtf8Char(text, 0xE9), text + 5);
    EXPECT_EQ(String_FindLastUtf8Char(text, '/'), text + 3);
    // 0xA9 is the second byte of é, never a character of its own.
    EXPECT_EQ(String_FindLastUtf8Char(text, 0xA9), nullptr);
    EXPECT_EQ(String_FindLastUtf8Char(nullptr, 'a'), nullptr);
    const char* euro = "\xE2\x82\xAC/x";  // a three-byte character
    EXPECT_EQ(String_FindLastUtf8Char(euro, 0x20AC), euro);
}

TEST_F(files_paths, CreateDirectoryTree) {
    std::string tree = root + "/a/b/";
    EXPECT_TRUE(File_CreateDirectoryTree(tree.c_str()));
    EXPECT_TRUE(File_DirectoryExists((root + "/a/b").c_str()));
    EXPECT_TRUE(File_CreateDirectoryTree(tree.c_str()));  // again: already there
    EXPECT_FALSE(File_CreateDirectoryTree(""));
    EXPECT_FALSE(File_CreateDirectoryTree(nullptr));
    EXPECT_TRUE(File_CreateDirectoryTree("rel\\one"));  // relative to the current folder
    EXPECT_TRUE(File_DirectoryExists((game + "/rel/one").c_str()));
    Put(root + "/plain", "x");
    EXPECT_FALSE(File_CreateDirectoryTree((root + "/plain/sub").c_str()));
    EXPECT_TRUE(File_Exists((root + "/plain").c_str()));
    EXPECT_FALSE(File_Exists(root.c_str()));
    EXPECT_FALSE(File_Exists("/dev/null"));
    File_CreateDirectoryOfPath((root + "/c/d/file.txt").c_str());
    EXPECT_TRUE(File_DirectoryExists((root + "/c/d").c_str()));
    EXPECT_FALSE(std::filesystem::exists(root + "/c/d/file.txt"));
    EXPECT_EQ(Take(File_GetCurrentDirectory()), game);
}

// Loading the game sets the working directory from the game file's name: the
// built-in variable reads it and the file-name mappings' working-directory step
// applies to names spelled inside the game folder.
TEST_F(files_paths, LoadingTheGameSetsTheWorkingDirectory) {
    ASSERT_EQ(chdir((root + "/other").c_str()), 0);
    ASSERT_EQ(LoadSave_SavePath((game + "/x.txt").c_str()), "");
    testing::internal::CaptureStdout();
    RunnerLoadGame();
    const std::string out = testing::internal::GetCapturedStdout();
    Form_Free();
    EXPECT_EQ(Main_GetWorkingDirectory(), game + "/");
    EXPECT_NE(out.find(std::string(73, '#') + "\n####!!!!$$$$$$ pwd - " + game + "/\n" + std::string(73, '#')),
              std::string::npos)
        << out;
    Variable_InitBuiltIns();
    Value text;
    const int32_t row = Variable_FindBuiltIn("working_directory");
    ASSERT_TRUE(Variable_GetValue(nullptr, row, ARRAY_INDEX_NONE, &text));
    EXPECT_EQ(std::string(text.str ? text.str : ""), game + "/");
    Value_Free(&text);
    Variable_FreeAll();
    EXPECT_EQ(LoadSave_SavePath((game + "/x.txt").c_str()), save + "x.txt");

    // Made once: a later game keeps the first folder.
    Variable_InitWorkingDirectory(root + "/other/second.win");
    EXPECT_EQ(Main_GetWorkingDirectory(), game + "/");

    // The end of a turn of the restart loop clears it: the game of the next
    // turn ("-exit", a game change) gets its own folder.
    Run_FreeGlobals();
    EXPECT_EQ(Main_GetWorkingDirectory(), "");
    Variable_InitWorkingDirectory(root + "/other/second.win");
    EXPECT_EQ(Main_GetWorkingDirectory(), root + "/other/");
}

TEST_F(files_paths, WorkingDirectoryOfAGameFileName) {
    struct {
        const char* name;
        const char* folder;
    } cases[] = {{"/games/tarn/data.win", "/games/tarn/"}, {"rel/data.win", "rel/"}, {"C:\\g\\data.win", "C:\\g\\"},
                 {"a\\b/data.win", "a\\b/"},              {"data.win", ""},       {"/data.win", ""},
                 {"", ""}};
    for (const auto& c : cases) {
        Main_SetWorkingDirectory("");
        Variable_InitWorkingDirectory(c.name);
        EXPECT_EQ(Main_GetWorkingDirectory(), c.folder) << c.name;
    }
}
