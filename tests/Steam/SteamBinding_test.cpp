// The Steam binding against stand-ins of the client library built in the tree:
// the log of each start-up, the application id file, the pump and the shut-down.
#include <dlfcn.h>

#include <filesystem>

#include "Steam/SteamFixture.h"

using namespace steamtest;

namespace {

class SteamBinding : public SteamTest {
protected:
    // Puts a stand-in into the program folder under the library's name and keeps
    // it loaded, so that its call counts outlive the binding's own handle.
    void UseLibrary(const char* built) {
        const std::filesystem::path to = program_ / STEAM_LIBRARY_FILE;
        std::filesystem::copy_file(built, to, std::filesystem::copy_options::overwrite_existing);
        if (library_) dlclose(library_);
        library_ = dlopen(to.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        calls_ = reinterpret_cast<int (*)(int)>(dlsym(library_, "FakeSteam_Calls"));
        ASSERT_NE(calls_, nullptr);
    }
    void TearDown() override {
        SteamTest::TearDown();
        if (library_) dlclose(library_);
    }
    int Inits() const { return calls_(0); }
    int Pumps() const { return calls_(1); }
    int Stops() const { return calls_(2); }
    std::string FileLine() const { return "steamfile:" + AppIdFile() + "\n"; }

    void* library_ = nullptr;
    int (*calls_)(int) = nullptr;
};

TEST_F(SteamBinding, steam_binding_CompleteLibraryStartsPumpsAndStops) {
    UseLibrary(FAKESTEAM_COMPLETE);
    g_GameHeader.steamId = 4000;
    InitSteamFunctions();
    // The Workshop's start counts the subscribed items (none: the library's client reaches no interface).
    EXPECT_EQ(TakeLog(), FileLine() + "Steam_Init\nFound 0 subscribed items\n");
    EXPECT_TRUE(Steam_IsInitialised());
    EXPECT_TRUE(Steam_LibraryLoaded());
    for (int i = 0; i < STEAM_ENTRY_POINT_COUNT; ++i) EXPECT_NE(Steam_EntryPoint(i), nullptr) << i;
    EXPECT_EQ(Inits(), 1);
    // The application id file holds the id's digits and nothing else.
    EXPECT_EQ(testsupport::ReadWholeFile(AppIdFile()), "4000");
    EXPECT_EQ(CallReal("steam_initialised"), 1);

    Steam_Tick();
    Steam_Tick();
    EXPECT_EQ(Pumps(), 2);
    // The library's interfaces are not reached: its client answers as an absent one.
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("a")}), 0);

    // A second start in the same run only says so.
    TakeLog();
    Steam_Init();
    EXPECT_EQ(TakeLog(), "Steam already initialised\n");
    EXPECT_EQ(Inits(), 1);

    Steam_Shutdown();
    EXPECT_EQ(TakeLog(), "Steam_Shutdown\n");
    EXPECT_EQ(Stops(), 1);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_FALSE(Steam_LibraryLoaded());
    Steam_Tick();
    EXPECT_EQ(Pumps(), 2);
    // After a shut-down the next turn of the restart loop starts Steam again.
    Steam_Init();
    EXPECT_TRUE(Steam_IsInitialised());
    EXPECT_EQ(Inits(), 2);
}

TEST_F(SteamBinding, steam_binding_EachFailureLogsItsLinesAndLeavesSteamOff) {
    struct Case {
        const char* library;  // null: no library in the folder
        std::string lines;    // after the file line and "Steam_Init"
    };
    const Case cases[] = {
        {nullptr, "ERROR: Failed to load steam_api.dll error 2\nSteamInit failed: Error loading steam_api.dll\n"},
        {FAKESTEAM_LACKING,
         "ERROR: Failed to find function SteamScreenshots error 0\n"
         "ERROR: Failed to find function SteamUGC error 0\n"
         "SteamInit failed: Failed to find steam api functions\n"},
        {FAKESTEAM_INIT_FAILS,
         "SteamAPI_Init() failed\n"
         "SteamInit failed: Steam must be running to play this game (SteamAPI_Init() failed)\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library ? c.library : "no library");
        Steam_ResetForTests();
        // Each stand-in in a folder of its own: the loader knows a loaded library by its path.
        MoveProgramTo("case" + std::to_string(n++));
        if (c.library) UseLibrary(c.library);
        g_GameHeader.steamId = 4000;
        TakeLog();
        Steam_Init();
        EXPECT_EQ(TakeLog(), FileLine() + "Steam_Init\n" + c.lines);
        EXPECT_FALSE(Steam_IsInitialised());
        EXPECT_FALSE(Steam_LibraryLoaded());
        // The game runs on: a later start only says that one was made.
        Steam_Init();
        EXPECT_EQ(TakeLog(), "Steam already initialised\n");
        Steam_Tick();
        Steam_Shutdown();
        EXPECT_EQ(TakeLog(), "");
        if (c.library) {
            EXPECT_EQ(Pumps(), 0);
            EXPECT_EQ(Stops(), 0);
        }
    }
}

TEST_F(SteamBinding, steam_binding_AppIdZeroWritesNoFileAndLoadsNothing) {
    UseLibrary(FAKESTEAM_COMPLETE);
    g_GameHeader.steamId = 0;
    InitSteamFunctions();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_FALSE(std::filesystem::exists(AppIdFile()));
    EXPECT_FALSE(Steam_LibraryLoaded());
    EXPECT_EQ(Inits(), 0);
    EXPECT_EQ(CallReal("steam_initialised"), 0);
    // Nothing was attempted, so a later start (with an id) goes ahead.
    g_GameHeader.steamId = 7;
    Steam_Init();
    EXPECT_TRUE(Steam_IsInitialised());
    EXPECT_EQ(testsupport::ReadWholeFile(AppIdFile()), "7");
}

TEST_F(SteamBinding, steam_binding_NegativeAppIdStartsWithoutAFile) {
    UseLibrary(FAKESTEAM_COMPLETE);
    g_GameHeader.steamId = static_cast<uint32_t>(-5);
    Steam_Init();
    EXPECT_EQ(TakeLog(), "Steam_Init\nFound 0 subscribed items\n");
    EXPECT_FALSE(std::filesystem::exists(AppIdFile()));
    EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamBinding, steam_binding_UnwritableFolderIsLoggedAndStartUpGoesOn) {
    UseLibrary(FAKESTEAM_COMPLETE);
    std::filesystem::create_directory(AppIdFile());  // a folder where the file would go
    g_GameHeader.steamId = 4000;
    Steam_Init();
    EXPECT_EQ(TakeLog(), FileLine() + "Failed to open " + AppIdFile() + "\nSteam_Init\nFound 0 subscribed items\n");
    EXPECT_TRUE(Steam_IsInitialised());
}

TEST_F(SteamBinding, steam_binding_ShutdownWithoutAStartDoesNothing) {
    UseLibrary(FAKESTEAM_COMPLETE);
    Steam_Shutdown();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Stops(), 0);
}

TEST_F(SteamBinding, steam_binding_WarningTextIsLoggedAsItStands) {
    Steam_WarningHook(1, "100% sure: %s %d %n\n");
    EXPECT_EQ(TakeLog(), "100% sure: %s %d %n\n");
}

}  // namespace
