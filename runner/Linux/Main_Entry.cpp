// Process entry and restart loop on Linux.
#include "Linux/Main_Entry.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Files/Base/Console.h"
#include "Files/Dialog/DialogWindow.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"

namespace fs = std::filesystem;

namespace {

// A requested change of game waits here from Main_SetPendingGameChange until Main_PrepareRestart
// consumes it at the end of the turn. An empty `game` means that no change is pending.
struct PendingGameChange {
    std::string game, returnGame, saveFolder;
};

std::vector<std::string> g_CommandLine;
std::string g_GameFileName;
std::string g_ExitFile;
PendingGameChange g_Pending;
// Starts true so that the loop in Main_Entry takes its first turn; after that only
// Main_PrepareRestart raises it again.
bool g_RestartFlag = true;
bool g_FirstTurn = true;
bool g_StartedByGameChange = false;
// Holds either a folder handed over with a game change or the path Main_GetSaveAreaPath derived.
// While it is non-empty, nothing is derived anew.
std::string g_SavePrefix;
std::string g_ProjectName;
bool g_SaveRoaming = false;
std::string g_ProgramPath;
std::string g_GameFolder;
bool g_GameFolderKnown = false;
std::string g_WorkingDirectory;
bool g_QuitPosted = false;  // a quit of ours is in SDL's queue

bool ReadableFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A project name becomes one folder name: no separators, no "." or "..".
std::string SanitisedFolderName(const std::string& name) {
    std::string out;
    // The cast keeps UTF-8 bytes of 0x80 and above from comparing as negative and being replaced
    // where char is signed. "My/Game" becomes "My_Game".
    for (char c : name) out.push_back((c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c);
    if (out == "." || out == "..") out = "_";
    return out;
}

// Moves `from` to `to` unless `to` exists.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks for the target and renames in one step, so no file created in between can
    // be overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag or the call is unsupported. Others, such as EEXIST,
    // are final answers and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link fails when the target exists.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    // Between link and unlink the file has both names, so its content is reachable throughout.
    unlink(from.c_str());
    return true;
}

std::string QuotedForLog(const std::vector<std::string>& args) {
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ' ';
        // Only an argument that starts with '-' and holds no blank or quote stays bare: -game
        // "b.win". The empty test comes first, so args[i][0] is read only from a non-empty
        // argument.
        bool quote = args[i].empty() || args[i].find_first_of(" \t\"") != std::string::npos || args[i][0] != '-';
        text += quote ? "\"" + args[i] + "\"" : args[i];
    }
    return text;
}

}  // namespace

bool Main_RelocateAtFile(const std::string& name) {
    if (name.find('@') == std::string::npos) return false;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\\') != std::string::npos)
            return false;

    // Make the folders, never through a link that could lead out of this folder.
    std::string path;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += parts[i];
        std::error_code ec;
        // Looks at the entry itself rather than at what a link points to, so a link to a folder
        // fails the is_directory test below.
        fs::file_status st = fs::symlink_status(path, ec);
        if (!ec && fs::exists(st)) {
            if (!fs::is_directory(st)) return false;
        } else if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        path += '/';
    }
    path += parts.back();
    return MoveNoReplace(name, path);
}

void Main_RelocateAtFiles() {
    std::error_code ec;
    // Names are gathered first and moved afterwards, because moving files and making folders would
    // change the directory while the iterator is still reading it.
    std::vector<std::string> names;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find('@') == std::string::npos || name[0] == '.') continue;  // hidden
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // folders, links, devices
        // Tests the owner's write bit in the file mode, not whether this process may write the
        // file.
        if (!(st.st_mode & S_IWUSR)) continue;                                 // read-only
        names.push_back(name);
    }
    for (const std::string& name : names) Main_RelocateAtFile(name);
}

// A pending change takes precedence over the exit file, which then stays set for a later turn.
// With neither present the flag keeps its value, which Main_Entry cleared at the start of the
// turn, and so the loop ends.
bool Main_PrepareRestart() {
    if (!g_Pending.game.empty()) {
        std::vector<std::string> args{"-game", g_Pending.game};
        if (!g_Pending.returnGame.empty()) {
            args.push_back("-exit");
            args.push_back(g_Pending.returnGame);
            std::printf("%s\n", QuotedForLog(args).c_str());
            g_StartedByGameChange = true;
        }
        g_CommandLine = args;
        g_RestartFlag = true;
        // An empty folder here lets Main_GetSaveAreaPath derive the path from the project name.
        g_SavePrefix = g_Pending.saveFolder;
        g_Pending = PendingGameChange();
    } else if (!g_ExitFile.empty()) {
        g_ErrorShown = false;
        g_CommandLine = {"-game", g_ExitFile};
        g_StartedByGameChange = false;
        g_RestartFlag = true;
        // Cleared so that the hand-back happens once; otherwise the end of the returned-to game
        // would start it again.
        g_ExitFile.clear();
        // Prefix and project name go together: a leftover prefix would be returned at once, and a
        // leftover name would lead to the previous game's folder.
        g_SavePrefix.clear();
        g_ProjectName.clear();
    }
    return g_RestartFlag;
}

// The link is read once and the result kept. A failed read leaves the string empty, so the next
// call tries again.
const std::string& Main_GetProgramPath() {
    if (g_ProgramPath.empty()) {
        std::error_code ec;
        fs::path p = fs::read_symlink("/proc/self/exe", ec);
        g_ProgramPath = ec ? std::string() : p.string();
    }
    return g_ProgramPath;
}

const std::string& Main_GetGameFileDirectory() {
    if (!g_GameFolderKnown) {
        g_GameFolder.clear();
        size_t slash = g_GameFileName.find_last_of('/');
        // A backslash counts as separator only when the name holds no '/'.
        if (slash == std::string::npos) slash = g_GameFileName.find_last_of('\\');
        if (slash != std::string::npos) g_GameFolder = g_GameFileName.substr(0, slash);
        if (!g_GameFileName.empty()) {
            // substr stopped before the separator, so it is put back here: "/data.win" gives an
            // empty folder and then "/".
            g_GameFolder += '/';
            g_GameFolderKnown = true;
        }
    }
    return g_GameFolder;
}

// Main_SetGameFileName leaves the cached folder alone, so a new file name shows in
// Main_GetGameFileDirectory only after this call.
void Main_ClearGameFileDirectory() {
    g_GameFolder.clear();
    g_GameFolderKnown = false;
}

void Main_ClearSaveAreaPath() { g_SavePrefix.clear(); }

const std::string& Main_GetWorkingDirectory() { return g_WorkingDirectory; }
void Main_SetWorkingDirectory(const std::string& folder) { g_WorkingDirectory = folder; }

// Derives the path on first need and keeps it. With HOME=/home/u, no XDG_DATA_HOME, roaming off
// and the project "My/Game", the result is "/home/u/.local/share/My_Game/".
const std::string& Main_GetSaveAreaPath() {
    if (!g_SavePrefix.empty() || g_ProjectName.empty()) return g_SavePrefix;
    std::string base;
    const char* xdg = std::getenv(g_SaveRoaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    // A relative value is ignored, as the XDG base directory rules ask, and HOME is used instead.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + (g_SaveRoaming ? "/.config" : "/.local/share");
    } else {
        return g_SavePrefix;  // no folder: save files go relative to the working folder
    }
    g_SavePrefix = base + "/" + SanitisedFolderName(g_ProjectName) + "/";
    LogConsole.Output("SavePrePend = %s\n", g_SavePrefix.c_str());
    return g_SavePrefix;
}

// Takes effect on the save path only while no prefix is set; Main_ClearSaveAreaPath makes the next
// query derive it again.
void Main_SetProjectName(const std::string& name, bool roaming) {
    g_ProjectName = name;
    g_SaveRoaming = roaming;
}

const std::string& Main_GetProjectName() { return g_ProjectName; }

void Main_ProcessMessages() {
    // SDL_WasInit returns the subset that is running, so either subsystem is enough to go on.
    if (!SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // While an asynchronous dialog's form is up, the player's typing and clicks are its own.
        if (DialogWindow_TakeEvent(event)) continue;
        IO_HandleEvent(event);
        if (event.type == SDL_QUIT) {
            g_QuitPosted = false;
            g_RunState.running = false;
            // Events queued behind the quit stay there for a later pump.
            return;
        }
        if (event.type == SDL_WINDOWEVENT) Window_HandleEvent(event);
    }
}

void Main_InitWin32() {
    // A restart must not see the contacts of the game before it.
    std::memset(g_LivePointers, 0, sizeof g_LivePointers);
}
void Main_ShutdownGdiPlus() {}

void Main_PostQuit() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means filtered and a negative
    // value means failure, and neither leaves anything to discard.
    if (SDL_PushEvent(&quit) == 1) g_QuitPosted = true;
}

// A quit left over from the previous turn would make Main_ProcessMessages stop the next game, so
// it can be taken out of the queue here.
void Main_DiscardPostedQuit() {
    if (!g_QuitPosted) return;
    g_QuitPosted = false;
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvent(SDL_QUIT);
}

bool Main_DialogsAvailable() {
    if (g_Switches.headless) return false;
    const char* ci = std::getenv("CI");
    // Any non-empty value counts, even "0" or "false".
    if (ci && *ci) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

int Main_MessageBox(const char* text, const char* caption) {
    if (!text) text = "";
    if (!caption) caption = "Tarnwick";
    // stderr always, so that a box that cannot open loses nothing.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (Main_DialogsAvailable()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr);
    return 1;
}

namespace {
// Adapts Main_MessageBox, which returns an int, to the void signature that HostServices expects.
void HostMessageBox(const char* text, const char* caption) { Main_MessageBox(text, caption); }
}  // namespace

void Main_InstallHost() {
    Host_Install(HostServices{HostMessageBox, Main_ProcessMessages, Main_ExitProcess});
    Error_SetDialog(Main_ErrorDialog);
}

namespace {
// Installed at load time as well as by Main_Entry: programs that drive the game
// loop themselves (tests, tools) get this back end's services too.
struct HostAtLoad {
    HostAtLoad() { Main_InstallHost(); }
} g_HostAtLoad;
}  // namespace

std::string Main_SelectGameFile() {
    LogConsole.Output("No game file given and no file dialog here: nothing to run.\n");
    return std::string();
}

// Returns a copy in a memory-manager block that the caller must release, or null when the variable
// is unset. A variable set to nothing gives a one-byte block holding just the terminator.
char* Main_GetEnvironmentVariable(const char* name) {
    if (!name) return nullptr;
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    size_t n = std::strlen(value) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, value, n);
    return copy;
}

const std::string& Main_GetGameFileName() { return g_GameFileName; }
void Main_SetGameFileName(const std::string& name) { g_GameFileName = name; }
const std::string& Main_GetExitFile() { return g_ExitFile; }
void Main_SetExitFile(const std::string& name) { g_ExitFile = name; }

// Replaces the whole record, so the last request before the end of the turn wins.
void Main_SetPendingGameChange(const std::string& game, const std::string& returnGame, const std::string& saveFolder) {
    g_Pending = PendingGameChange{game, returnGame, saveFolder};
}

bool Main_GameChangePending() { return !g_Pending.game.empty(); }
const std::vector<std::string>& Main_GetCommandLine() { return g_CommandLine; }
void Main_SetCommandLine(const std::vector<std::string>& arguments) { g_CommandLine = arguments; }
bool Main_IsFirstTurn() { return g_FirstTurn; }
bool Main_StartedByGameChange() { return g_StartedByGameChange; }

int Main_Entry(int argc, char** argv) {
    Main_InstallHost();
    g_CommandLine.assign(argv, argv + argc);
    // Runs once, before the first turn, so the relocated files are in place when a game loads.
    Main_RelocateAtFiles();

    while (g_RestartFlag) {
        g_RestartFlag = false;

        std::string program = Main_GetProgramPath();
        size_t slash = program.find_last_of('/');
        // The program "/opt/g/runner" gives "/opt/g/data.win"; an unknown program path gives plain
        // "data.win" in the working folder.
        std::string dataWin = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "data.win";
        // Set before the option scan, so a name set during the scan replaces this one.
        if (ReadableFile(dataWin)) g_GameFileName = dataWin;

        Main_ParseArguments(g_CommandLine);
        if (!g_GameFileName.empty()) {
            std::error_code ec;
            // An absolute name keeps pointing at the same file if the working folder changes
            // later. On error the name stays as given.
            fs::path full = fs::absolute(g_GameFileName, ec);
            if (!ec) g_GameFileName = full.lexically_normal().string();
        }

        if (!Main_InitSubsystems()) return 1;
        // A game that does not start ends the process with 1; a game that
        // another game started hands back to it.
        const bool failed = !Main_Start() && !Main_StartedByGameChange();
        while (g_RunState.running) {
            Main_Frame();
            Main_ProcessMessages();
        }
        if (!g_RunState.running) EndGame();
        Main_Shutdown();
        Main_PostQuit();
        Main_FreeAll();
        Main_PrepareRestart();
        Run_FreeGlobals();
        g_FirstTurn = false;
        // Checked only after the full teardown, and it ends the process even if
        // Main_PrepareRestart asked for another turn.
        if (failed) return 1;
    }
    return 0;
}
