// The Steam overlay, persona names and screenshots.
#include "Files/Steam/Steam_Friends.h"

#include <memory>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Answers the game's overlay, persona-name and screenshot calls from the client, and keeps the
// little state that must last between them. The SteamEvent_ functions write that state and the
// Steam_ functions read it; both tolerate the holders being absent, so an event that comes before
// creation or after destruction is ignored. A persona-name request either posts its event at once
// or waits in g_Listeners until SteamEvent_PersonaStateChange reports that user.
constexpr size_t SCREENSHOT_PATH_SIZE = 1024;
constexpr const char* OVERLAY_DIALOGS[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

struct FriendsCallbacks {
    bool overlayActive = false;
};
struct ScreenshotCallbacks {
    bool requested = false;
};
// A request for a persona name the client is still fetching.
struct PersonaListener {
    int32_t requestId;
    uint64_t steamId;
};

std::unique_ptr<FriendsCallbacks> g_Friends;
std::unique_ptr<ScreenshotCallbacks> g_Screenshots;
std::vector<PersonaListener> g_Listeners;

void PostPersonaName(int32_t requestId, uint64_t steamId) {
    const char* none = nullptr;
    const int32_t map = DS_MapCreateFromPairs(3, "id", double(requestId), none, "event_type", 0.0, "user_persona_name",
                                              "persona_name", 0.0, Steam_Backend().GetFriendPersonaName(steamId));
    // Steam ids are around 7.6e16, beyond the 2^53 (about 9.0e15) up to which a double holds each
    // integer. As a double the id would be rounded to a multiple of 16, so it is added as an
    // int64.
    DS_MapAddInt64(map, "steamid", static_cast<int64_t>(steamId));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

}  // namespace

void Steam_CreateScreenshotCallbacks() {
    g_Screenshots = std::make_unique<ScreenshotCallbacks>();
    // A screenshot key press then reaches the game as a request instead of being taken by the client.
    Steam_Backend().HookScreenshots(true);
}

// Creating the holder again starts from overlayActive false, whatever the old one held.
void Steam_CreateFriendsCallbacks() { g_Friends = std::make_unique<FriendsCallbacks>(); }
void Steam_DestroyScreenshotCallbacks() { g_Screenshots.reset(); }
void Steam_DestroyFriendsCallbacks() { g_Friends.reset(); }

void SteamEvent_OverlayActivated(bool active) {
    if (!g_Friends) return;
    g_Friends->overlayActive = active;
    LogConsole.Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

// A flag, not a counter: two requests before the game's next check are answered as one.
void SteamEvent_ScreenshotRequested() {
    if (g_Screenshots) g_Screenshots->requested = true;
}

void SteamEvent_PersonaStateChange(uint64_t steamId) {
    // Every request waiting for this user is answered; the others keep waiting.
    std::vector<PersonaListener> answered;
    // Matches leave the list before an event is posted, so g_Listeners is not being walked while
    // PostPersonaName runs. Two requests for the same user give two events, each with its own id.
    std::erase_if(g_Listeners, [&](const PersonaListener& l) {
        if (l.steamId != steamId) return false;
        answered.push_back(l);
        return true;
    });
    for (const PersonaListener& l : answered) PostPersonaName(l.requestId, l.steamId);
}

double Steam_ActivateOverlay(int32_t dialog) {
    SteamBackend& client = Steam_Backend();
    // The bound 5 is the last index of OVERLAY_DIALOGS: 0 opens "Friends", 5 opens "Achievements".
    // Change both together, or an index could read past the table.
    if (!client.HasInterface(SteamInterface::Friends) || dialog < 0 || dialog > 5) return 0;
    client.ActivateGameOverlay(OVERLAY_DIALOGS[dialog]);
    return 1;
}

double Steam_ActivateOverlayBrowser(const char* url) {
    Steam_Backend().ActivateGameOverlayToWebPage(url);
    return 1;
}

double Steam_ActivateOverlayUser(const char* dialog, uint64_t steamId) {
    Steam_Backend().ActivateGameOverlayToUser(dialog, steamId);
    return 1;
}

double Steam_ActivateOverlayStore(double appId) {
    // The final 0 asks for the store page alone, with nothing put in the cart.
    Steam_Backend().ActivateGameOverlayToStore(static_cast<uint32_t>(Common_TruncToInt32(appId)), 0);
    return 1;
}

double Steam_IsOverlayEnabled() {
    SteamBackend& client = Steam_Backend();
    return client.HasInterface(SteamInterface::Utils) && client.IsOverlayEnabled() ? 1 : 0;
}

double Steam_IsOverlayActivated() { return g_Friends && g_Friends->overlayActive ? 1 : 0; }

std::string Steam_GetPersonaName() {
    SteamBackend& client = Steam_Backend();
    if (!client.HasInterface(SteamInterface::Friends)) return "Unknown";
    const char* name = client.GetPersonaName();
    // Building a std::string from a null pointer is undefined, so a null name becomes an empty
    // one.
    return name ? name : "";
}

double Steam_GetUserPersonaName(uint64_t steamId) {
    // True asks for the name only, without the avatar. The client answers true while it is still
    // fetching and false when the name is already known.
    const bool fetching = Steam_Backend().RequestUserInformation(steamId, true);
    // The id comes from the counter the HTTP requests use, so both kinds of request draw on one
    // sequence.
    const int32_t requestId = g_HttpRequestCounter++;
    if (fetching) g_Listeners.push_back({requestId, steamId});
    else PostPersonaName(requestId, steamId);
    return requestId;
}

double Steam_IsScreenshotRequested() {
    if (!g_Screenshots || !g_Screenshots->requested) return 0;
    // Reading consumes the request: the first call after a key press answers 1, the next 0 until
    // another arrives.
    g_Screenshots->requested = false;
    return 1;
}

double Steam_SendScreenshot(const char* file, double width, double height) {
    char path[SCREENSHOT_PATH_SIZE];
    if (!Steam_LocalFilePath(file, path, sizeof path)) {
        LogConsole.Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    // The null argument is the thumbnail path, which leaves the client to make its own. Width and
    // height are passed on as the game gave them, not checked against the image.
    return Steam_Backend().AddScreenshotToLibrary(path, nullptr, Common_TruncToInt32(width),
                                                  Common_TruncToInt32(height));
}

int32_t Steam_PersonaListenerCount() { return static_cast<int32_t>(g_Listeners.size()); }
