/* A stand-in for the client library, built three ways: complete, lacking two
   entry points (FAKESTEAM_LACKING), and one whose start fails
   (FAKESTEAM_INIT_FAILS). It counts the calls of its three API functions. */
#include <stdbool.h>

static int g_calls[3];

#define EXPORT __attribute__((visibility("default")))

EXPORT int FakeSteam_Calls(int which) { return which >= 0 && which < 3 ? g_calls[which] : -1; }

EXPORT bool SteamAPI_Init(void) {
    ++g_calls[0];
#ifdef FAKESTEAM_INIT_FAILS
    return false;
#else
    return true;
#endif
}
EXPORT void SteamAPI_RunCallbacks(void) { ++g_calls[1]; }
EXPORT void SteamAPI_Shutdown(void) { ++g_calls[2]; }

/* The interface accessors answer no interface. */
EXPORT void* SteamApps(void) { return 0; }
EXPORT void* SteamClient(void) { return 0; }
EXPORT void* SteamFriends(void) { return 0; }
EXPORT void* SteamRemoteStorage(void) { return 0; }
#ifndef FAKESTEAM_LACKING
EXPORT void* SteamScreenshots(void) { return 0; }
#endif
EXPORT void* SteamUser(void) { return 0; }
EXPORT void* SteamUserStats(void) { return 0; }
EXPORT void* SteamUtils(void) { return 0; }
#ifndef FAKESTEAM_LACKING
EXPORT void* SteamUGC(void) { return 0; }
#endif
EXPORT void SteamAPI_RegisterCallback(void* holder, int id) {}
EXPORT void SteamAPI_UnregisterCallback(void* holder) {}
EXPORT void SteamAPI_RegisterCallResult(void* holder, unsigned long long call) {}
EXPORT void SteamAPI_UnregisterCallResult(void* holder, unsigned long long call) {}
