// The Steam overlay, persona names and screenshots: the holders that follow
// whether the overlay is open and whether the user asked for a screenshot, and
// the persona-name requests answered as "user_persona_name" events (kind 69).
#pragma once

#include <cstdint>
#include <string>

void Steam_CreateScreenshotCallbacks();
void Steam_CreateFriendsCallbacks();
void Steam_DestroyScreenshotCallbacks();
void Steam_DestroyFriendsCallbacks();

// 1; 0 without the friends interface or for an index outside 0 to 5.
double Steam_ActivateOverlay(int32_t dialog);
double Steam_ActivateOverlayBrowser(const char* url);
double Steam_ActivateOverlayUser(const char* dialog, uint64_t steamId);
double Steam_ActivateOverlayStore(double appId);
double Steam_IsOverlayEnabled();
double Steam_IsOverlayActivated();
// "Unknown" without the friends interface.
std::string Steam_GetPersonaName();
// A request id; the name comes as an event, at once when the client knows it.
double Steam_GetUserPersonaName(uint64_t steamId);
// 1 once after a request (the flag is cleared), else 0.
double Steam_IsScreenshotRequested();
// The client's screenshot handle, or -1 when the file is in neither the save area nor the game's folder.
double Steam_SendScreenshot(const char* file, double width, double height);
// The persona requests still waiting for their user's change (tests).
int32_t Steam_PersonaListenerCount();
