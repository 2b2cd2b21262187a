// Tests of the file-system, file-name, program, parameter, registry and ini
// built-ins, and of the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BuiltinFixture.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_FileFind.h"
#include "Files/Support/Support_SaveTemporary.h"
#include "Files/IO/LoadSave.h"
#include "Linux/Main_CommandLine.h"
#include "GameFiles.h"
#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;

// The tests join paths by hand: save already ends in a slash, while game and root do not, so names
// below those two need a leading "/".
class FsBuiltins : public BuiltinFixture {
protected:
    // The search is held by the built-ins between calls, as file_find_next takes no argument to
    // tell one search from another; so run one at a time. An empty name marks the end, and the
    // close follows even when nothing matched.
    std::vector<std::string> FindAll(const char* mask, int attributes) {
        std::vector<std::string> names;
        for (std::string name = Call("file_find_first", {mask, attributes}).Str(); !name.empty();
             name = Call("file_find_next").Str())
            names.push_back(name);
        Call("file_find_close");
        return names;
    }
};

TEST_F(FsBuiltins, FindListsSaveAreaThenGameFolder) {
    Put(save + "b.txt", "");
    // Made after b.txt but expected before it, so the listing cannot simply follow the order of
    // creation.
    Put(save + "A.txt", "");
    Put(save + "shared.txt", "");
    fs::create_directories(save + "sub.txt");
    // The same name stands in both folders. It is expected once, at its place among the save
    // area's names.
    Put(game + "/shared.txt", "");
    Put(game + "/c.TXT", "");
    Put(game + "/z.dat", "");
    fs::create_directories(game + "/gsub");
    using V = std::vector<std::string>;
    // Attributes 0 leaves out the folder sub.txt although its name fits the mask. The mask ignores
    // case, so c.TXT is found; it comes after shared.txt because the game folder's names follow
    // the whole save area.
    EXPECT_EQ(FindAll("*.txt", 0), (V{"A.txt", "b.txt", "shared.txt", "c.TXT"}));
    EXPECT_EQ(FindAll("*.txt", 16), (V{"A.txt", "b.txt", "shared.txt", "sub.txt", "c.TXT"}));
    // 16 adds folders to the plain files instead of listing folders alone. "*.*" also takes gsub,
    // which has no dot, and data.win, which the test itself did not put there.
    EXPECT_EQ(FindAll("*.*", 16), (V{"A.txt", "b.txt", "shared.txt", "sub.txt", "c.TXT", "data.win", "gsub", "z.dat"}));
    EXPECT_EQ(FindAll("?.DAT", 0), (V{"z.dat"}));
    EXPECT_EQ(FindAll("nothing*", 0), V{});

    // Past the last name: empty, and it stays so.
    EXPECT_EQ(Call("file_find_first", {"z.*", 0}).Str(), "z.dat");
    EXPECT_EQ(Call("file_find_next").Str(), "");
    EXPECT_EQ(Call("file_find_next").Str(), "");
    Call("file_find_close");
    // After the close there is no search to go on with; the answer is an empty name again, not an
    // error.
    EXPECT_EQ(Call("file_find_next").Str(), "");
}

// The id of a process that has ended.
pid_t EndedProcess() {
    // The child leaves through _exit, which runs no exit handlers and flushes none of the buffers
    // copied from the test process. The waitpid matters too: until the parent has collected it, an
    // ended child keeps its process id as a zombie and could still pass for a running process.
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(FsBuiltins, TemporariesOfEndedWritesGoAtStartAndAreNeverListed) {
    // A temporary's name is the prefix, a process id, a dot and a counter. This string stops
    // before the counter, so it serves both as the stem of several temporaries and, used bare, as
    // a name that is not one.
    const std::string dead = ".tmp-save." + std::to_string(EndedProcess());
    // The parent process is sure to be running as long as it waits for this test, so its id stands
    // for another live writer.
    const std::string alive = ".tmp-save." + std::to_string(getppid()) + ".4";
    const std::string mine = File_SaveTemporaryName(9);
    Put(save + dead + ".0", "cut short");
    Put(save + "deep/er/" + dead + ".12", "cut short");
    Put(save + alive, "another runner is writing");
    Put(save + mine, "this process is writing");
    Put(save + ".tmp-save.x.1", "not of this runner");
    Put(save + dead, "no counter: not a temporary");
    Put(save + "kept.txt", "");
    // Links are never followed: one named like a temporary stays, and so does
    // its target; a linked folder outside is not entered.
    Put(root + "/other/target", "outside");
    // By its name this file would be cleared away. It can be reached from the save area only
    // through the link "linked", so its survival shows that the clean-up does not walk through
    // links.
    Put(root + "/other/" + dead + ".3", "outside the save area");
    fs::create_symlink(root + "/other/target", save + dead + ".7");
    fs::create_directory_symlink(root + "/other", save + "linked");

    // These listings run before the clean-up, so the temporaries are missing because they are
    // hidden, not because they are gone. The link ending in ".7" is hidden by its name alone.
    // "linked" shows up even with attributes 0, while the real folder "deep" does not.
    EXPECT_EQ(FindAll("*", 0), (std::vector<std::string>{dead, ".tmp-save.x.1", "kept.txt", "linked", "data.win"}));
    EXPECT_EQ(FindAll(".tmp*", 0), (std::vector<std::string>{dead, ".tmp-save.x.1"}));
    LoadSave_Prepare();
    EXPECT_FALSE(fs::exists(save + dead + ".0"));
    EXPECT_FALSE(fs::exists(save + "deep/er/" + dead + ".12"));
    // Only the file is removed; the folder that held it stays, even though it is now empty.
    EXPECT_TRUE(fs::exists(save + "deep/er"));
    for (const std::string& stays : {alive, mine, std::string(".tmp-save.x.1"), dead, std::string("kept.txt")})
        EXPECT_TRUE(fs::exists(save + stays)) << stays;
    EXPECT_TRUE(fs::is_symlink(save + dead + ".7"));
    EXPECT_EQ(Get(root + "/other/target"), "outside");
    EXPECT_TRUE(fs::exists(root + "/other/" + dead + ".3"));

    // Both numbers must be there and consist of digits, the process id must not be 0, nothing may
    // stand before the prefix and no third part may follow. The twenty nines do not fit in 64
    // bits, so that name must be turned down rather than wrapped round to some other process id.
    struct {
        const char* name;
        bool temporary;
    } names[] = {{".tmp-save.12.0", true},  {".tmp-save.12.", false}, {".tmp-save..3", false},
                 {".tmp-save.0.3", false},  {"x.tmp-save.1.2", false}, {".tmp-save.1.2.3", false},
                 {".tmp-save.-1.2", false}, {".tmp-save.99999999999999999999.1", false}};
    for (const auto& n : names) EXPECT_EQ(File_IsSaveTemporary(n.name), n.temporary) << n.name;
    EXPECT_TRUE(File_IsSaveTemporary(mine.c_str()));
}

// "*.*" matches a name without a dot and "abc.*" matches plain "abc", yet "abc.*" does not match
// "abcd". A "?" needs exactly one character, so "a?c" fails on "ac". The mask has to cover the
// whole name, which is why "*.txt" rejects "a.txt.bak".
TEST(FileFindMask, WindowsRules) {
    struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {{"*.*", "noext", true},   {"*.txt", "A.TXT", true}, {"a?c", "abc", true},   {"a?c", "ac", false},
                 {"abc.*", "abc", true},   {"abc.*", "abcd", false}, {"*a*b", "xaab", true}, {"*.txt", "a.txt.bak", false},
                 {"*", ".hidden", true},   {"", "x", false}};
    for (const auto& c : cases) EXPECT_EQ(FileFind_MaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

// The result is a sum of flags: 32 for a plain file, 1 more if it is read-only and 2 more if its
// name starts with a dot, so .hidden gives 32 + 2 = 34. A folder gives 16 and a missing name 0.
TEST_F(FsBuiltins, Attributes) {
    Put(save + "plain.txt", "");
    Put(save + "locked.txt", "");
    chmod((save + "locked.txt").c_str(), 0444);
    Put(game + "/.hidden", "");
    fs::create_directories(save + "dir");
    EXPECT_EQ(Call("file_attributes", {"plain.txt", 0}).Real(), 32);
    // Root may write anything: read-only then does not show.
    int readOnly = access((save + "locked.txt").c_str(), W_OK) != 0 ? 1 : 0;
    EXPECT_EQ(Call("file_attributes", {"locked.txt", 0}).Real(), 32 + readOnly);
    EXPECT_EQ(Call("file_attributes", {".hidden", 0}).Real(), 34);
    EXPECT_EQ(Call("file_attributes", {"missing", 0}).Real(), 0);
    EXPECT_EQ(File_GetAttributes((save + "dir").c_str()), 16);
}

TEST_F(FsBuiltins, ExistsDeleteRenameCopy) {
    Put(game + "/g.txt", "game");
    Put(save + "s.txt", "save");
    EXPECT_EQ(Call("file_exists", {"g.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"s.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"none.txt"}).Real(), 0);
    // A number in place of a name counts as a file that does not exist.
    EXPECT_EQ(Call("file_exists", {3.0}).Real(), 0);

    // Only the save area is changed.
    EXPECT_EQ(Call("file_delete", {"g.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_rename", {"g.txt", "h.txt"}).Real(), 0);
    EXPECT_TRUE(fs::exists(game + "/g.txt"));
    EXPECT_EQ(Call("file_rename", {"s.txt", "t.txt"}).Real(), 1);
    EXPECT_EQ(Get(save + "t.txt"), "save");
    Put(save + "u.txt", "u");
    EXPECT_EQ(Call("file_rename", {"u.txt", "t.txt"}).Real(), 0);  // no overwrite
    EXPECT_EQ(Get(save + "t.txt"), "save");
    EXPECT_EQ(Call("file_delete", {"t.txt"}).Real(), 1);
    EXPECT_FALSE(fs::exists(save + "t.txt"));

    // Unlike delete and rename, where 1 means done, a copy answers 0 when it worked and -1 when it
    // failed. The folder "copies" does not exist yet and is made on the way.
    EXPECT_EQ(Call("file_copy", {"g.txt", "copies/g2.txt"}).Real(), 0);
    EXPECT_EQ(Get(save + "copies/g2.txt"), "game");
    EXPECT_EQ(Call("file_copy", {"none.txt", "x.txt"}).Real(), -1);
    EXPECT_NE(Log().find("Unable to open source file none.txt\n"), std::string::npos);
}

TEST_F(FsBuiltins, Folders) {
    fs::create_directories(game + "/gdir");
    EXPECT_EQ(Call("directory_exists", {"gdir"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"a"}).Real(), 0);
    // One call makes the whole chain a, a/b and a/b/c.
    EXPECT_EQ(Call("directory_create", {"a/b/c"}).Real(), 1);
    EXPECT_TRUE(fs::is_directory(save + "a/b/c"));
    EXPECT_EQ(Call("directory_exists", {"a/b"}).Real(), 1);
    Put(save + "a/b/c/f.txt", "x");
    // A read-only file inside must not stop the deletion. On Linux, removing a file depends on the
    // rights of its folder, not on those of the file.
    chmod((save + "a/b/c/f.txt").c_str(), 0444);
    Call("directory_destroy", {"a"});
    EXPECT_FALSE(fs::exists(save + "a"));
    Call("directory_destroy", {"gdir"});  // only the save area is changed
    EXPECT_TRUE(fs::exists(game + "/gdir"));
}

TEST_F(FsBuiltins, FolderDeletionFollowsNoLink) {
    Put(root + "/other/keep.txt", "keep");
    fs::create_directories(save + "d");
    // This link lies inside the folder to be deleted. It has to go with the folder, while the file
    // behind it must survive; a deletion that entered the link would empty root/other.
    fs::create_directory_symlink(root + "/other", save + "d/link");
    fs::create_directory_symlink(root + "/other", save + "alias");
    Call("directory_destroy", {"alias"});  // a link given as the folder is refused
    EXPECT_TRUE(fs::is_symlink(save + "alias"));
    Call("directory_destroy", {"d"});
    EXPECT_FALSE(fs::exists(save + "d"));
    EXPECT_EQ(Get(root + "/other/keep.txt"), "keep");
}

// Names with "..", absolute names and the folders themselves never reach
// anything outside the game folder and the save area.
TEST_F(FsBuiltins, NamesStayInsideBothFolders) {
    Put(root + "/other/secret.txt", "secret");
    Put(save + "mine.txt", "mine");
    const std::string outside = root + "/other/secret.txt";
    // The backslash form matters because Linux takes a backslash as an ordinary character: left
    // unconverted, the name would be valid inside the save area and the writes below would
    // succeed. The last name begins with an inner folder and climbs out afterwards, so looking
    // only for a leading ".." would miss it.
    const char* names[] = {"../other/secret.txt", outside.c_str(), "..\\other\\secret.txt", "a/../../other/secret.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("file_exists", {name}).Real(), 0);
        EXPECT_EQ(Call("file_text_open_read", {name}).Real(), -1);
        EXPECT_EQ(Call("file_bin_open", {name, 0}).Real(), -1);
        EXPECT_EQ(Call("file_text_open_write", {name}).Real(), -1);
        EXPECT_EQ(Call("file_bin_open", {name, 1}).Real(), -1);
        EXPECT_EQ(Call("file_delete", {name}).Real(), 0);
        // Each pass uses mine.txt again as the source, so a rename that wrongly succeeded would
        // also upset the checks that follow.
        EXPECT_EQ(Call("file_rename", {"mine.txt", name}).Real(), 0);
        EXPECT_EQ(Call("file_copy", {name, "stolen.txt"}).Real(), -1);
        EXPECT_EQ(Call("file_copy", {"mine.txt", name}).Real(), -1);
        EXPECT_EQ(Call("file_attributes", {name, 0}).Real(), 0);
    }
    EXPECT_EQ(Call("file_find_first", {"../other/*", 0}).Str(), "");
    EXPECT_EQ(Call("directory_create", {"../other/made"}).Real(), 0);
    // Several of these stand for the save area itself: ".", the empty name and its full path.
    // Deleting any of them would take mine.txt along, which is checked below together with the
    // file outside.
    const char* folders[] = {"..", ".", "", "../other", "/", save.c_str()};
    for (const char* folder : folders) Call("directory_destroy", {folder});
    EXPECT_EQ(Get(outside), "secret");
    EXPECT_EQ(Get(save + "mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(save + "stolen.txt"));
    EXPECT_FALSE(fs::exists(root + "/other/made"));
    // Names that lead outside are refused through the return value alone; no game error is raised.
    EXPECT_EQ(TakeError(), "");
}

// Symbolic links inside the save area or the game folder that point out of it
// (to a folder, to a file, dangling, chained, looping) lead no built-in outside:
// confinement compares the paths with their links resolved. Links that stay
// inside work as the folders they stand for; deletes remove a link itself.
TEST_F(FsBuiltins, LinksNeverLeadOutOfEitherFolder) {
    const std::string other = root + "/other";
    Put(other + "/secret.txt", "secret");
    fs::create_directories(other + "/sub");
    Put(save + "mine.txt", "mine");
    Put(save + "real/inner.txt", "inner");
    fs::create_directory_symlink(other, save + "out");
    fs::create_symlink(other + "/secret.txt", save + "file");
    // The target does not exist. Opening this name for writing would create new.txt outside unless
    // the link is resolved first; the listing of that folder near the end of the test would show
    // it.
    fs::create_symlink(other + "/new.txt", save + "dangling");
    // Takes two steps to get out, first to "out" and from there to the outside folder, so
    // resolving a single link is not enough.
    fs::create_symlink(save + "out", save + "chain");
    // Points to itself, so it can never be resolved; the built-ins must refuse it and not go round
    // for ever.
    fs::create_symlink(save + "loop", save + "loop");
    // A relative target is read from the folder that holds the link. "../../other" therefore
    // climbs above the save area although no absolute path appears in it.
    fs::create_symlink("../" + std::string("..") + "/other", save + "relative");
    fs::create_directory_symlink(save + "real", save + "inlink");
    fs::create_directory_symlink(other, game + "/gout");
    fs::create_symlink(other + "/secret.txt", game + "/gfile");
    fs::create_symlink(game + "/data.win", game + "/gin");

    // One call and the value with which that built-in refuses a name: 0 for those that answer yes
    // or no, -1 for those that would return a handle or a copy result.
    struct Call_ {
        const char* builtin;
        std::vector<Arg> args;
        double refused;
    };
    auto reads = [](const char* name) {
        return std::vector<Call_>{
            {"file_exists", {name}, 0},
            {"file_text_open_read", {name}, -1},
            {"file_bin_open", {name, 0}, -1},
            {"file_copy", {name, "stolen.txt"}, -1},
            {"file_attributes", {name, 0}, 0},
            {"directory_exists", {name}, 0},
        };
    };
    // The name for directory_create comes in separately as "made", a path below the name under
    // test, so that the call would have to create something behind the link.
    auto writes = [](const char* name, const std::string& made) {
        return std::vector<Call_>{
            {"file_text_open_write", {name}, -1},
            {"file_text_open_append", {name}, -1},
            {"file_bin_open", {name, 1}, -1},
            {"file_bin_open", {name, 2}, -1},
            {"file_copy", {"mine.txt", name}, -1},
            {"file_rename", {"mine.txt", name}, 0},
            {"directory_create", {made}, 0},
        };
    };
    // Looks up each built-in by name and calls its routine directly with arguments taken from a
    // vector. The values are copies, so they are freed after each call. A failed ASSERT_TRUE
    // leaves only this lambda; the test itself carries on with the next step.
    auto run = [&](const std::vector<Call_>& calls) {
        for (const auto& c : calls) {
            int32_t id = -1;
            ASSERT_TRUE(Code_Function_Find(c.builtin, &id));
            Result r;
            // Four slots bound the length of an argument list; the longest one used here has two.
            Value values[4];
            for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
            g_BuiltinFunctions[id].routine(&r.v, nullptr, nullptr, static_cast<int>(c.args.size()), values);
            for (size_t i = 0; i < c.args.size(); ++i) Value_Free(&values[i]);
            EXPECT_EQ(r.Real(), c.refused) << c.builtin;
        }
    };
    // Game-folder links: nothing outside is read (a write of such a name lands
    // in the save area, as every write does).
    for (const char* name : {"gout/secret.txt", "gfile", "gout/../gout/secret.txt"}) {
        SCOPED_TRACE(name);
        run(reads(name));
    }
    // The names with ".." after a link can be read in two ways. For "inlink/../out/secret.txt",
    // folding the text gives out/secret.txt; resolving links goes to real, back up to the save
    // area and then through out. Both end outside, so the name must be refused.
    const char* escaping[] = {"out/secret.txt", "file", "dangling", "chain/secret.txt", "out/sub/x.txt",
                              "loop/x", "loop", "out/new.txt", "relative/secret.txt", "out/../out/secret.txt",
                              "inlink/../out/secret.txt"};
    for (const char* name : escaping) {
        SCOPED_TRACE(name);
        run(reads(name));
        run(writes(name, std::string(name) + "/made"));
        // An ini file is a further way to write. The results are not looked at here; a store that
        // got through would show in the outside folder's contents, checked further down.
        Call("ini_open", {name});
        Call("ini_write_string", {"s", "k", "v"});
        Call("ini_close");
        // The links have to survive this as well: "file" and "dangling" are deleted further down
        // with an expected result of 1, which needs them to be still there.
        Call("directory_destroy", {name});
    }
    // Listings do not look through a link out of the save area.
    EXPECT_EQ(FindAll("out/*", 0), std::vector<std::string>{});
    EXPECT_EQ(FindAll("chain/*", 16), std::vector<std::string>{});
    EXPECT_EQ(FindAll("inlink/*", 0), std::vector<std::string>{"inner.txt"});

    // Deletes act on the link, never on what it points to.
    EXPECT_EQ(Call("file_delete", {"out/secret.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_delete", {"chain/secret.txt"}).Real(), 0);
    Call("directory_destroy", {"out/sub"});
    Call("directory_destroy", {"chain"});
    EXPECT_TRUE(fs::is_symlink(save + "chain"));
    EXPECT_EQ(Call("file_delete", {"file"}).Real(), 1);
    EXPECT_FALSE(fs::is_symlink(save + "file"));
    EXPECT_EQ(Call("file_delete", {"dangling"}).Real(), 1);
    EXPECT_FALSE(fs::is_symlink(save + "dangling"));

    // Nothing outside changed, nothing was made there.
    EXPECT_EQ(Get(other + "/secret.txt"), "secret");
    std::vector<std::string> there;
    for (const auto& entry : fs::directory_iterator(other)) there.push_back(entry.path().filename().string());
    // A directory_iterator gives entries in no particular order, so they are sorted before the
    // comparison.
    std::sort(there.begin(), there.end());
    EXPECT_EQ(there, (std::vector<std::string>{"secret.txt", "sub"}));
    EXPECT_TRUE(fs::is_empty(other + "/sub"));
    EXPECT_EQ(Get(save + "mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(save + "stolen.txt"));

    // Links that stay inside are the folders and files they stand for.
    EXPECT_EQ(Call("file_exists", {"inlink/inner.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"gin"}).Real(), 1);
    EXPECT_EQ(Call("file_copy", {"inlink/inner.txt", "inlink/copy.txt"}).Real(), 0);
    EXPECT_EQ(Get(save + "real/copy.txt"), "inner");
    // A refused open gives -1, which must not be passed on as a handle, hence the ASSERT_GE before
    // the write.
    const double handle = Call("file_text_open_write", {"inlink/written.txt"}).Real();
    ASSERT_GE(handle, 0);
    Call("file_text_write_string", {handle, "w"});
    Call("file_text_close", {handle});
    EXPECT_EQ(Get(save + "real/written.txt"), "w");
}

// One row of the table: path is the input, and the other fields are what filename_name,
// filename_path, filename_dir and filename_ext should give for it.
struct NameCase {
    const char* path;
    const char* name;
    const char* path_;
    const char* dir;
    const char* ext;
};

TEST_F(FsBuiltins, FilenameTable) {
    // Only the last dot of the last part starts an extension: "c.tar.gz" gives ".gz" and
    // "dir.v1/file" gives none. The path keeps its closing separator and the dir drops it. A lone
    // leading backslash counts as no folder at all, unlike the slash in "/abs/f".
    const NameCase cases[] = {
        {"C:\\x\\y.txt", "y.txt", "C:\\x\\", "C:\\x", ".txt"},
        {"a/b/c.tar.gz", "c.tar.gz", "a/b/", "a/b", ".gz"},
        {"dir.v1/file", "file", "dir.v1/", "dir.v1", ""},
        {"/abs/f", "f", "/abs/", "/abs", ""},
        {"\\file", "file", "", "", ""},
        {"nowhere.txt", "nowhere.txt", "", "", ".txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Call("filename_name", {c.path}).Str(), c.name);
        EXPECT_EQ(Call("filename_path", {c.path}).Str(), c.path_);
        EXPECT_EQ(Call("filename_dir", {c.path}).Str(), c.dir);
        EXPECT_EQ(Call("filename_ext", {c.path}).Str(), c.ext);
        // Empty for every row, even for the one that starts with "C:".
        EXPECT_EQ(Call("filename_drive", {c.path}).Str(), "");
    }
    // A bare name found in the save area gives the save area's folder.
    Put(save + "here.txt", "");
    EXPECT_EQ(Call("filename_path", {"here.txt"}).Str(), save);
    EXPECT_EQ(Call("filename_dir", {"here.txt"}).Str(), save.substr(0, save.size() - 1));
    EXPECT_EQ(Call("filename_path", {"data.win"}).Str(), game + "/");

    // If the last part has a dot, everything from its last dot on is cut and the new text is
    // appended as it is, so "a.txt" with "ini" becomes "aini". If it has none, a missing dot is
    // supplied, so "a" with "ini" becomes "a.ini"; an empty extension adds nothing.
    struct {
        const char* path;
        const char* ext;
        const char* result;
    } change[] = {{"a.txt", ".ini", "a.ini"}, {"a", "ini", "a.ini"}, {"a", ".ini", "a.ini"},
                  {"a.txt", "ini", "aini"},   {"a", "", "a"},       {"dir.v1/file", ".ini", "dir.v1/file.ini"},
                  {"d.x\\f.y", ".z", "d.x\\f.z"}};
    for (const auto& c : change) EXPECT_EQ(Call("filename_change_ext", {c.path, c.ext}).Str(), c.result) << c.path;
    // An argument of the wrong type gives an empty string without an error here, whereas
    // filename_path and filename_dir below report one.
    EXPECT_EQ(Call("filename_change_ext", {"a", 1.0}).Str(), "");
    EXPECT_EQ(Call("filename_name", {1.0}).Str(), "");
    EXPECT_EQ(TakeError(), "");

    Call("filename_path", {1.0});
    EXPECT_EQ(TakeError(), "null string passed to filename_path");
    Call("filename_dir", {Arg()});
    EXPECT_TRUE(g_ErrorShown);  // reported as fatal
    EXPECT_EQ(TakeError(), "null string passed to filename_dir");
}

TEST_F(FsBuiltins, ParametersEnvironmentRegistry) {
    // The argument list is global to the process, so it is put back afterwards for the tests that
    // follow.
    std::vector<std::string> saved = g_CommandLineArguments;
    g_CommandLineArguments = {"runner", "-game", "x.win"};
    EXPECT_EQ(Call("parameter_count").Real(), 3);
    EXPECT_EQ(Call("parameter_string", {0}).Str(), "runner");
    // The program name is entry 0, and an index that is not whole still finds an entry: 2.4 reads
    // entry 2. Indexes outside the list, on either side, give an empty string.
    EXPECT_EQ(Call("parameter_string", {2.4}).Str(), "x.win");
    EXPECT_EQ(Call("parameter_string", {3}).Str(), "");
    EXPECT_EQ(Call("parameter_string", {-1}).Str(), "");
    g_CommandLineArguments = saved;

    setenv("FILES_TEST_VAR", "v a l", 1);
    EXPECT_EQ(Call("environment_get_variable", {"FILES_TEST_VAR"}).Str(), "v a l");
    EXPECT_EQ(Call("environment_get_variable", {"FILES_TEST_UNSET"}).Str(), "");
    unsetenv("FILES_TEST_VAR");

    Call("registry_write_string", {"Key", "text"});
    EXPECT_EQ(Call("registry_read_string", {"KEY"}).Str(), "text");
    EXPECT_EQ(Call("registry_exists", {"kEy"}).Real(), 1);
    Call("registry_write_real", {"num", 0.5});
    // A real is readable as text too, with six decimals, so 0.5 comes back as "0.500000". Key
    // names ignore case both here and for the existence check.
    EXPECT_EQ(Call("registry_read_string", {"NUM"}).Str(), "0.500000");
    EXPECT_EQ(Call("registry_read_real", {"Num"}).Real(), 0.5);
    EXPECT_EQ(Call("registry_read_real", {"none"}).Real(), 0);
    EXPECT_EQ(Call("registry_exists", {"none"}).Real(), 0);
    EXPECT_EQ(Call("registry_read_string_ext", {"a", "b"}).Str(), "");
}

TEST(FileArguments, SplitLikeWindows) {
    using V = std::vector<std::string>;
    EXPECT_EQ(File_SplitArguments("a  \"b c\"\td"), (V{"a", "b c", "d"}));
    // The text is x\"y: a backslash before a quote makes the quote an ordinary character.
    EXPECT_EQ(File_SplitArguments("x\\\"y"), (V{"x\"y"}));
    // The text is "a\\" b: two backslashes before a quote stand for one, and the quote keeps its
    // meaning and closes the word.
    EXPECT_EQ(File_SplitArguments("\"a\\\\\" b"), (V{"a\\", "b"}));
    EXPECT_EQ(File_SplitArguments("c:\\dir\\f"), (V{"c:\\dir\\f"}));
    // A pair of quotes with nothing between them is one empty argument, while an empty text
    // further down gives no argument at all.
    EXPECT_EQ(File_SplitArguments("\"\""), (V{""}));
    // Inside quotes, a doubled quote stands for one quote character and does not end the word.
    EXPECT_EQ(File_SplitArguments("\"q\"\"q\""), (V{"q\"q"}));
    EXPECT_EQ(File_SplitArguments(""), V{});
    EXPECT_EQ(File_SplitArguments(nullptr), V{});
}

TEST_F(FsBuiltins, ExecuteProgramWaitsAndUsesNoShell) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("execute_program", {"sleep", "0.2", 1}).Real(), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    // The last argument, 1, makes the call wait for the program. The limit lies a little under the
    // 200 ms of sleep to leave room for timer differences.
    EXPECT_GE(waited, std::chrono::milliseconds(190));

    // Shell syntax stays text: each word becomes one file name.
    EXPECT_EQ(Call("execute_program", {"touch", "\"$(echo x)\" ;y `z` a|b", 1}).Real(), 0);
    EXPECT_TRUE(fs::exists(game + "/$(echo x)"));
    EXPECT_TRUE(fs::exists(game + "/;y"));
    EXPECT_TRUE(fs::exists(game + "/`z`"));
    EXPECT_TRUE(fs::exists(game + "/a|b"));
    EXPECT_FALSE(fs::exists(game + "/x"));

    EXPECT_EQ(Call("execute_program", {"no-such-program-here", "", 0}).Real(), -1);
    EXPECT_NE(Log().find("Cannot execute no-such-program-here\n"), std::string::npos);
    // The whole text is taken as the name of one program, so it is not found and nothing after the
    // semicolon runs.
    EXPECT_EQ(Call("execute_program", {"true; touch pwned", "", 1}).Real(), -1);
    EXPECT_FALSE(fs::exists(game + "/pwned"));

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("execute_program", {"sleep", "0.3", 0}).Real(), 0);
    // With 0 as the last argument the call returns while sleep is still running; the limit must
    // stay below its 300 ms for the check to mean anything.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(Call("execute_shell", {Arg(), ""}).Real(), 0);  // nothing for a missing program
    // Without a desktop opener the shell action fails and says so.
    if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) {
        EXPECT_EQ(Call("execute_shell", {"page.html", ""}).Real(), -1);
        EXPECT_NE(Log().find("Cannot execute page.html\n"), std::string::npos);
    }
}

TEST(TempDirectory, MadeAtStartAndRemovedAtExit) {
    testsupport::TempDir tmp;
    // Has to be set before File_InitTempDirectory, which makes its folder below it.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    File_InitTempDirectory();
    char* path = File_GetTempDirectory();
    ASSERT_NE(path, nullptr);
    std::string folder = path;
    // The path handed out belongs to the caller, so it is copied to a string first and then
    // released with MemoryManager_Free.
    MemoryManager_Free(path);
    // A find backwards that may only start at position 0 is a test for a prefix; the rest of the
    // name is left open.
    EXPECT_EQ(folder.rfind(tmp.path().string() + "/tw_ttt_", 0), 0u) << folder;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(folder + "x.txt") << "x";
    fs::create_directories(folder + "sub/deeper");
    File_DeleteTempDirectory();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(File_GetTempDirectory(), nullptr);
    unsetenv("TMPDIR");
}

TEST(TempDirectory, WholeRunLeavesNothingBehind) {
    testsupport::TempDir tmp, work;
    ASSERT_TRUE(testsupport::WriteGameThatEnds((work / "game.win").string()));
    // The runner is started as a process of its own, so its real way out does the cleaning.
    // XDG_DATA_HOME points into the work folder, apart from tmp, so that any data kept there
    // cannot spoil the check for an empty tmp.
    auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, work.path(),
                                     {"TMPDIR=" + tmp.path().string(), "XDG_DATA_HOME=" + (work / "xdg").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Shows that the game got as far as its main loop; a runner that gave up early could leave tmp
    // empty too.
    EXPECT_NE(r.out.find("Entering main loop."), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

class IniBuiltins : public BuiltinFixture {};

// The end of a turn stores what game code left open: the current ini, the text
// and the binary files open for writing; the temporary folder goes.
TEST_F(IniBuiltins, EndOfTurnStoresWhatIsStillOpen) {
    testsupport::TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    ASSERT_TRUE(Main_InitSubsystems());
    // Proves that a temporary folder was made, without which the check for an empty tmp at the end
    // would prove nothing.
    EXPECT_FALSE(fs::is_empty(tmp.path()));
    InitFileFunctions();
    Call("ini_open", {"open.ini"});
    Call("ini_write_string", {"s", "k", "v"});
    int text = static_cast<int>(Call("file_text_open_write", {"open.txt"}).Real());
    Call("file_text_write_string", {text, "t"});
    int bin = static_cast<int>(Call("file_bin_open", {"open.bin", 1}).Real());
    Call("file_bin_write_byte", {bin, 66});
    // Nothing was closed before this, so whatever the files hold must have been stored by this
    // call or ahead of it. The byte 66 reads back as "B".
    Main_FreeAll();
    EXPECT_EQ(Get(save + "open.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Get(save + "open.txt"), "t");
    EXPECT_EQ(Get(save + "open.bin"), "B");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    unsetenv("TMPDIR");
    InitFileFunctions();
}

TEST_F(IniBuiltins, RoundTripThroughTheBuiltins) {
    Put(game + "/settings.ini", "[a]\r\nx=1\r\ny = \"two\" ; note\r\n");
    Call("ini_open", {"settings.ini"});
    EXPECT_EQ(Call("ini_read_string", {"a", "y", ""}).Str(), "two");
    EXPECT_EQ(Call("ini_read_real", {"a", "x", 0}).Real(), 1);
    // Closing returns the text as it would be stored: keys come out in reverse order of reading,
    // each value in quotes, and the comment is gone.
    EXPECT_EQ(Call("ini_close").Str(), "[a]\r\ny=\"two\"\r\nx=\"1\"\r\n");
    EXPECT_FALSE(fs::exists(save + "settings.ini"));  // nothing changed: nothing written

    Call("ini_open", {"settings.ini"});
    Call("ini_write_string", {"b", "name", "Ann"});
    Call("ini_write_real", {"a", "x", 0.5});
    EXPECT_EQ(Call("ini_key_exists", {"b", "name"}).Real(), 1);
    EXPECT_EQ(Call("ini_section_exists", {"c"}).Real(), 0);
    Call("ini_open", {"other.ini"});  // opening another stores the first
    // The new section comes first, while x, which was already there, keeps its place and only
    // changes its value. The change goes to the save area; the file in the game folder stays as it
    // was, and the next open reads the saved one.
    EXPECT_EQ(Get(save + "settings.ini"), "[b]\r\nname=\"Ann\"\r\n[a]\r\ny=\"two\"\r\nx=\"0.500000\"\r\n");
    EXPECT_EQ(Get(game + "/settings.ini"), "[a]\r\nx=1\r\ny = \"two\" ; note\r\n");
    Call("ini_close");

    Call("ini_open", {"settings.ini"});
    EXPECT_EQ(Call("ini_read_string", {"b", "name", "?"}).Str(), "Ann");
    EXPECT_EQ(Call("ini_read_real", {"a", "x", 9}).Real(), 0.5);
    EXPECT_EQ(Call("ini_read_string", {"a", "missing", 3.7}).Str(), "3");
    // A number given as default is cut towards zero and turned into text; rounding down would give
    // "-4" here.
    EXPECT_EQ(Call("ini_read_string", {"a", "missing", -3.7}).Str(), "-3");
    EXPECT_EQ(Call("ini_read_string", {"a", "missing", "dflt"}).Str(), "dflt");
    Call("ini_key_delete", {"a", "y"});
    Call("ini_section_delete", {"b"});
    EXPECT_EQ(Call("ini_section_exists", {"b"}).Real(), 0);
    EXPECT_EQ(Call("ini_close").Str(), "[a]\r\nx=\"0.500000\"\r\n");
    EXPECT_EQ(Get(save + "settings.ini"), "[a]\r\nx=\"0.500000\"\r\n");
    // With no ini open, closing gives an empty string and raises no error.
    EXPECT_EQ(Call("ini_close").Str(), "");
    EXPECT_EQ(TakeError(), "");

    Call("ini_open_from_string", {"[s]\nk=v\n"});
    // This write is not kept as a key: the text returned by the close holds only the section s.
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(Call("ini_close").Str(), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniBuiltins, Messages) {
    struct {
        const char* builtin;
        std::vector<Arg> args;
        const char* message;
    } noIni[] = {
        {"ini_read_string", {"a", "b", ""}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"a", "b", 0}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"a", "b", "str"}, "ini_read_real wrong type of arguments"},
        {"ini_write_string", {"a", "b", "c"}, "Trying to read from undefined INI file"},
        {"ini_write_real", {"a", "b", 1}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"a", "b"}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {"a"}, "Trying to read from undefined INI file"},
        {"ini_key_delete", {"a", "b"}, "Trying to change undefined INI file"},
        {"ini_section_delete", {"a"}, "Trying to change undefined INI file"},
    };
    // Hands back the result so that it can be checked after the error. Four slots are enough for
    // the longest list of three arguments, and all of them are freed, used or not.
    auto call = [](const char* name, const std::vector<Arg>& args) {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        Value values[4];
        for (size_t i = 0; i < args.size(); ++i) Value_Copy(&values[i], &args[i].v);
        Result r;
        g_BuiltinFunctions[id].routine(&r.v, nullptr, nullptr, static_cast<int>(args.size()), values);
        for (Value& v : values) Value_Free(&v);
        return r;
    };
    for (const auto& c : noIni) {
        Result r = call(c.builtin, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.builtin;
        EXPECT_EQ(r.Real(), 0) << c.builtin;  // the result stays as handed over
    }

    // An ini has to be open from here on, so that the calls below fail for their arguments and not
    // for want of an ini.
    Call("ini_open_from_string", {"[a]\nk=v\n"});
    struct {
        const char* builtin;
        std::vector<Arg> args;
        const char* message;
    } badArgs[] = {
        {"ini_read_string", {"a", 1, ""}, "ini_read_string wrong type of arguments"},
        {"ini_read_string", {"a", "k"}, "ini_read_string wrong type of arguments"},
        {"ini_read_string", {"a", "k", Arg()}, "ini_read_string wrong type of arguments"},
        {"ini_write_string", {"a", "k", 1}, "Wrong argument types for ini_write_string"},
        {"ini_write_real", {"a", "k", "1"}, "Wrong argument types for ini_write_real"},
    };
    for (const auto& c : badArgs) {
        Result r = call(c.builtin, c.args);
        EXPECT_EQ(TakeError(), c.message) << c.builtin;
        // A refused ini_read_string still answers with an empty string; for the two write
        // built-ins only the message is checked.
        if (std::string(c.builtin) == "ini_read_string") {
            EXPECT_EQ(r.Str(), "");
        }
    }
    EXPECT_EQ(Call("ini_read_string", {"a", "k", ""}).Str(), "v");  // unchanged

    Call("ini_open", {1.0});
    EXPECT_TRUE(g_ErrorShown);
    EXPECT_EQ(TakeError(), "invalid parameter");
}

// Random ini texts through the built-ins: every read ends and nothing is read
// past the text.
TEST_F(IniBuiltins, RandomTextFuzz) {
    // The seed is fixed, so every run goes through the same 400 texts and a failure can be
    // repeated.
    std::mt19937 rng(777);
    const char alphabet[] = "[]=;#\"' \t\r\nabk1\xEF\xBB\xBF";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Lengths run from 0 to 59, so the empty text can come up as well.
        int n = static_cast<int>(rng() % 60);
        // sizeof also counts the closing zero of the array; taking 1 off keeps that byte out of
        // the texts.
        for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        Call("ini_open_from_string", {text});
        Call("ini_read_string", {"a", "k", ""});
        Call("ini_section_exists", {"b"});
        Call("ini_close");
    }
    // However broken the text, reading it must not raise a game error.
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
