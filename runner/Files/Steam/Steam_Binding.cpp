// The Steam binding: the library, its entry points, the start-up, the pump and the
// shut-down, and the library's client (its three API calls through the bound entry
// points; its interfaces are not reached, so they answer as the absent client's).
#include "Files/Steam/Steam_Binding.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Friends.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Steam/Steam_Workshop.h"
#include "Files/Support/Support_DLL.h"
#include "Platform/Process.h"

// Loads the Steam library from the program's folder, looks up its functions by name and runs the
// life of its API. Steam_Init loads, binds and starts the services, Steam_Tick then pumps
// callbacks, and Steam_Shutdown undoes it all in an order that keeps the library loaded until
// last. The binding and the lifecycle flags are shared globals, and Steam_Backend picks the client
// from them at each call. A failed start is remembered, so later calls to Steam_Init do not try
// again.
const char* const g_SteamEntryPointNames[STEAM_ENTRY_POINT_COUNT] = {
    "SteamAPI_Init",
    "SteamAPI_RunCallbacks",
    "SteamAPI_Shutdown",
    "SteamApps",
    "SteamClient",
    "SteamFriends",
    "SteamRemoteStorage",
    "SteamScreenshots",
    "SteamUser",
    "SteamUserStats",
    "SteamUtils",
    "SteamUGC",
    "SteamAPI_RegisterCallback",
    "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult",
    "SteamAPI_UnregisterCallResult",
};

namespace {

// These are positions in g_SteamEntryPointNames, so the first three names must keep their places.
constexpr int ENTRY_INIT = 0;
constexpr int ENTRY_RUN_CALLBACKS = 1;
constexpr int ENTRY_SHUTDOWN = 2;
constexpr size_t STEAM_PATH_SIZE = 1024;

struct SteamBinding {
    void* library = nullptr;
    void* entries[STEAM_ENTRY_POINT_COUNT] = {};
    // Set by a single unresolved name. Steam_FreeLibrary leaves it set; only Steam_ResetForTests
    // clears it.
    bool missing = false;
};

struct SteamLifecycle {
    bool initialised = false;
    // Outlives the freeing of the library, whereas initialised is cleared at shutdown, so a clean
    // stop permits a new start and a failure does not.
    bool attemptFailed = false;
    // Points at string literals, so nothing has to free it.
    const char* failureText = nullptr;
};

SteamBinding g_Binding;
SteamLifecycle g_Lifecycle;
// Empty means that the folder is taken from the program's path.
std::string g_ProgramFolder;

// The library's client: the API's start, pump and stop through its entry points.
class SteamLibraryBackend : public SteamBackend {
public:
    bool Init() override {
        // The entry is null until binding and again after the library is freed; that counts as a
        // failed start, and the pump and stop below then do nothing.
        auto init = reinterpret_cast<bool (*)()>(g_Binding.entries[ENTRY_INIT]);
        return init && init();
    }
    void RunCallbacks() override {
        if (auto run = reinterpret_cast<void (*)()>(g_Binding.entries[ENTRY_RUN_CALLBACKS])) run();
    }
    void Shutdown() override {
        if (auto stop = reinterpret_cast<void (*)()>(g_Binding.entries[ENTRY_SHUTDOWN])) stop();
    }
};

SteamBackend g_AbsentBackend;
SteamLibraryBackend g_LibraryBackend;
// Not owned. It takes precedence over the library's client for as long as it is set.
SteamBackend* g_TestBackend = nullptr;

// The folder of a program path: up to its last backslash, else its last slash.
std::string FolderOf(const std::string& path) {
    // A backslash wins even if a slash comes later: "C:\games\run.exe" gives "C:\games". A bare
    // file name gives an empty folder.
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos) cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Formats "<folder>/<file>" into a path of at most STEAM_PATH_SIZE bytes; false
// when it does not fit (a cut path would name another file).
bool MakePath(const char* file, char (&path)[STEAM_PATH_SIZE]) {
    const std::string folder = Steam_ProgramFolder();
    const int n = std::snprintf(path, sizeof path, "%s/%s", folder.c_str(), file);
    // snprintf returns the length the whole text needs, without its terminator: 1023 characters
    // fit and 1024 do not.
    return n >= 0 && static_cast<size_t>(n) < sizeof path;
}

void WriteAppIdFile(int32_t appId) {
    char path[STEAM_PATH_SIZE];
    const bool fits = MakePath("steam_appid.txt", path);
    LogConsole.Output("steamfile:%s\n", path);
    // Opening with "wb" replaces an earlier file. A failure is only logged, and Steam_Init carries
    // on with the start.
    FILE* f = fits ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        LogConsole.Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(f, "%d", appId);
    std::fclose(f);
}

}  // namespace

SteamBackend& Steam_Backend() {
    if (g_TestBackend) return *g_TestBackend;
    if (g_Binding.library) return g_LibraryBackend;
    return g_AbsentBackend;
}

void Steam_SetBackend(SteamBackend* backend) { g_TestBackend = backend; }
SteamBackend* Steam_InstalledBackend() { return g_TestBackend; }

void Steam_SetProgramFolder(const std::string& folder) { g_ProgramFolder = folder; }

std::string Steam_ProgramFolder() {
    return g_ProgramFolder.empty() ? FolderOf(Main_GetProgramPath()) : g_ProgramFolder;
}

bool Steam_LibraryLoaded() { return g_Binding.library != nullptr; }

void* Steam_EntryPoint(int32_t index) {
    // An index outside the table gives null, the same answer as an entry that is not bound.
    return index >= 0 && index < STEAM_ENTRY_POINT_COUNT ? g_Binding.entries[index] : nullptr;
}

void Steam_Init() {
    if (g_Lifecycle.initialised || g_Lifecycle.attemptFailed) {
        LogConsole.Output("Steam already initialised\n");
        return;
    }
    const auto appId = static_cast<int32_t>(g_GameHeader.steamId);
    // Without an application number nothing is tried and no failure is recorded.
    if (appId == 0) return;
    // A negative number writes no file, but the start still goes ahead.
    if (appId > 0) WriteAppIdFile(appId);
    LogConsole.Output("Steam_Init\n");
    // The services are started only if loading succeeded; either step failing leads to the
    // clean-up below.
    if (Steam_LoadLibrary() && Steam_StartServices()) return;
    g_Lifecycle.attemptFailed = true;
    if (g_Lifecycle.failureText) LogConsole.Output("SteamInit failed: %s\n", g_Lifecycle.failureText);
    Steam_FreeLibrary();
}

bool Steam_LoadLibrary() {
    // A test's client stands for the library and its entry points.
    if (g_TestBackend) return true;
    char path[STEAM_PATH_SIZE];
    // A path that did not fit is treated as a library that could not be opened.
    void* library = MakePath(STEAM_LIBRARY_FILE, path) ? DLL_OpenLibrary(path, nullptr) : nullptr;
    if (!library) {
        // The loader leaves no error number: the code says whether the file is
        // missing or there but not loadable.
        std::error_code ec;
        // The overload with an error code does not throw, and a check that itself fails counts as
        // a missing file.
        const int error = std::filesystem::exists(path, ec) ? ENOEXEC : ENOENT;
        LogConsole.Output("ERROR: Failed to load steam_api.dll error %d\n", error);
        g_Lifecycle.failureText = "Error loading steam_api.dll";
        return false;
    }
    // Stored before binding, because Steam_BindFunctions reads it and because Steam_FreeLibrary
    // can then close the library if binding fails.
    g_Binding.library = library;
    const bool bound = Steam_BindFunctions();
    if (!bound) g_Lifecycle.failureText = "Failed to find steam api functions";
    return bound;
}

bool Steam_BindFunctions() {
    for (int32_t i = 0; i < STEAM_ENTRY_POINT_COUNT; ++i) {
        // Cleared for each lookup so that the logged number is not left over from an earlier call.
        errno = 0;
        g_Binding.entries[i] = DLL_FindEntry(g_Binding.library, g_SteamEntryPointNames[i]);
        if (g_Binding.entries[i]) continue;
        LogConsole.Output("ERROR: Failed to find function %s error %d\n", g_SteamEntryPointNames[i], errno);
        // The loop goes on after a miss, so the log names every absent function in one run.
        g_Binding.missing = true;
    }
    return !g_Binding.missing;
}

void Steam_FreeLibrary() {
    if (!g_Binding.library) return;
    DLL_CloseLibrary(g_Binding.library);
    g_Binding.library = nullptr;
    // The addresses point into the closed library, and a call through one left behind would jump
    // into unloaded code.
    for (void*& entry : g_Binding.entries) entry = nullptr;
}

bool Steam_StartServices() {
    SteamBackend& client = Steam_Backend();
    // The client has to be running before the hook is set and the services register with it.
    if (!client.Init()) {
        LogConsole.Output("SteamAPI_Init() failed\n");
        g_Lifecycle.failureText = "Steam must be running to play this game (SteamAPI_Init() failed)";
        return false;
    }
    client.SetWarningHook(Steam_WarningHook);
    Steam_InitUserStats();
    Steam_CreateRemoteStorageCallbacks();
    Steam_CreateScreenshotCallbacks();
    Steam_CreateFriendsCallbacks();
    Steam_InitWorkshop();
    // Set last, so Steam_Tick and Steam_Shutdown do nothing until all services are set up.
    g_Lifecycle.initialised = true;
    return true;
}

bool Steam_IsInitialised() { return g_Lifecycle.initialised; }

void Steam_Tick() {
    if (!g_Lifecycle.initialised) return;
    Steam_Backend().RunCallbacks();
    // Stats are stored after the pump, so changes made by callbacks in this tick are already in
    // place.
    StoreStats();
}

void Steam_Shutdown() {
    if (!g_Lifecycle.initialised) return;
    LogConsole.Output("Steam_Shutdown\n");
    // The services let go first, while the client still runs. The client's stop comes next, and
    // the library is freed only afterwards because that stop is a function inside it.
    Steam_ShutdownUserStats();
    Steam_DestroyRemoteStorageCallbacks();
    Steam_DestroyScreenshotCallbacks();
    Steam_DestroyFriendsCallbacks();
    Steam_ShutdownWorkshop();
    Steam_Backend().Shutdown();
    g_Lifecycle.initialised = false;
    Steam_FreeLibrary();
}

void Steam_WarningHook(int32_t, const char* text) {
    // Passed as an argument to "%s", so percent signs in the message are not read as format codes.
    if (text) LogConsole.Output("%s", text);
}

bool Steam_LocalFilePath(const char* name, char* path, size_t size) {
    // A save file comes before a bundled file of the same name. If the save path cannot be made
    // the bundle is still tried, and false means that neither gave a path.
    return (LoadSave_SaveFileExists(name) && LoadSave_MakeSavePath(path, size, name)) ||
           (LoadSave_BundleFileExists(name) && LoadSave_MakeBundlePath(path, size, name));
}

void Steam_ResetForTests() {
    if (g_Lifecycle.initialised) Steam_Shutdown();
    // Covers a library that was loaded without the services having been started. An installed test
    // client and a set program folder stay as they are.
    Steam_FreeLibrary();
    g_Binding.missing = false;
    g_Lifecycle = SteamLifecycle{};
}
