// A small world for tests: a data file built with the writer, loaded through
// the chunk walk, with native event handlers that record what ran.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_Main.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Profile/DebugOverlay.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"
#include "FormImage.h"
#include "FormWriter.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"

namespace fw = formwriter;

namespace world {

// What the native handlers saw: one line per call.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
// Handler bodies by code entry index; a handler without one only records its name.
inline std::vector<std::function<void(CInstance*, CInstance*)>>& Bodies() {
    static std::vector<std::function<void(CInstance*, CInstance*)>> bodies;
    return bodies;
}

constexpr int kHandlers = 16;
template <int N>
void Handler(CInstance* self, CInstance* other) {
    Calls().push_back("h" + std::to_string(N));
    if (N < static_cast<int>(Bodies().size()) && Bodies()[N]) Bodies()[N](self, other);
}
template <int... N>
std::vector<LinkCodeEntry> MakeEntries(std::integer_sequence<int, N...>) {
    return {LinkCodeEntry{"handler", reinterpret_cast<void (*)()>(&Handler<N>)}...};
}

// Clears the world's tables and whatever the previous test left.
inline void ResetWorld() {
    Room_Free();
    InstanceIdHash_DeleteAll();
    Object_Free();
    Object_FreeEventLists();
    Code_FreeRegistry();
    PendingObjectChanges.Clear();
    PendingDepthChanges.Clear();
    PendingActivationChanges.Clear();
    Sprite_Init();
    Background_Init();
    Path_Free();
    Collision_FreeGrids();
    g_RunState = RunState();
    Option_Init();  // a game's options (pause when inactive, unset variables) are its own
    Main_DiscardPostedQuit();  // a quit an earlier game posted ends no later one
    DebugOverlayFlags = 0;     // an overlay an earlier game showed draws in no later frame
    g_EventRecursionDepth = 0;
    g_CurrentEventType = g_CurrentEventNumber = 0;
    g_CurrentEventObject = -1;
    Calls().clear();
    Bodies().clear();
}

class WorldTest : public testing::Test {
protected:
    void SetUp() override {
        Error_SetExitHandler([](int) {});
        g_ErrorShown = false;
        g_ErrorOccurred = false;
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        ResetWorld();
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        entries_ = MakeEntries(std::make_integer_sequence<int, kHandlers>());
        link_ = LinkRecord{};
        for (int i = 0; i < kHandlers; ++i) form_.addNativeCode("handler" + std::to_string(i));
    }
    void TearDown() override {
        ResetWorld();
        g_Form.link = nullptr;
        g_GameHeader = GameHeader();
        // A loaded header names the save area's folder; the next test starts without one.
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
    }
    // Builds the file and loads it through the chunk walk.
    void Load(int instanceSlots = 0) {
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
        LoadImage(instanceSlots);
    }
    void LoadImage(int instanceSlots = 0) {
        link_.codes = entries_.data();
        link_.codeCount = static_cast<int32_t>(entries_.size());
        link_.instanceSlots = instanceSlots;
        g_Form.link = &link_;
        ASSERT_TRUE(Form_ProcessChunks(image_.data(), image_.size()));
        Object_BuildEventLists();
    }
    // The body of handler n.
    void On(int n, std::function<void(CInstance*, CInstance*)> body) {
        if (static_cast<int>(Bodies().size()) <= n) Bodies().resize(n + 1);
        Bodies()[n] = std::move(body);
    }
    std::string LastError() const { return g_ErrorLast ? g_ErrorLast : ""; }

    fw::Form form_;
    fw::Image image_;
    LinkRecord link_{};
    std::vector<LinkCodeEntry> entries_;
};

// A world whose test starts the game in a room: the room and what it left end with the test.
class RoomWorldTest : public WorldTest {
protected:
    void TearDown() override {
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        WorldTest::TearDown();
    }
};

}  // namespace world
