// The platform built-ins (virtual keys, achievements, cloud, web pages, device
// and system information, per-device mouse, hashes and base64, runner switches)
// and the platform queries behind them and behind the platform's constants and
// read-only built-in variables (os_type, os_device, os_version, os_browser,
// browser_width, browser_height). Their registration is declared where it is
// called: InitVovoConstants in Files/Value/Code_Constant.h, InitVovoVariables in
// Files/Variable/Variable_Main.h. The Linux side is in Linux/Vovo_FunctionsM.
#pragma once

#include <cstdint>
#include <string>

// Registers the platform built-ins and the service stubs, empties the
// achievement queue and loads its cache.
void InitVovoFunctions();
// The service stubs of other platforms' services (advertising, social network,
// analytics, live tiles, haptics, online saves, consoles), the Windows 8 names
// and the push notifications (Vovo_Stubs.cpp).
void InitVovoStubFunctions();
void InitWin8Functions();
void InitPushFunctions();
// The in-app purchase built-ins (Function_IAP.cpp).
void InitIAPFunctions();

// The window's deactivation (Vovo_SignalPauseEvent, Files/IO/Service_Ticks.h)
// makes os_is_paused answer 1 for the next step.
// Back to the start of a run: no pause event pending or active.
void Vovo_ResetPauseEvent();
// At exit: the achievement queue goes to its cache file.
void Vovo_ShutdownAchievements();

// The operating system's version as major * 65536 + minor; -1 when it cannot be read.
double Vovo_GetOSVersion();
// The window's back-buffer size.
double Vovo_GetBackBufferWidth();
double Vovo_GetBackBufferHeight();

// The user's language code (2 or 3 letters) from the locale variables, "--"
// when the language is unknown; the two-letter region, empty when there is none.
std::string Vovo_GetLanguage();
std::string Vovo_GetRegion();
// The same from one locale name ("da_DK.UTF-8"): what the two above read.
std::string Vovo_LanguageOfLocale(const char* locale);
std::string Vovo_RegionOfLocale(const char* locale);
// True when a network interface other than loopback is up and running.
bool Vovo_IsNetworkConnected();
// A new ds_map with the video adapter's "video_adapter_0_*" keys (the GL
// strings of the current context); an empty map without a context.
int32_t Vovo_GetVideoAdapterInfo();
// The name the achievement service knows the player by.
const char* Vovo_GetPlayerName();

// Opens the URL in the user's browser: xdg-open started with the URL as its one
// argument (no shell). Backslashes become slashes and runs of slashes collapse,
// except right behind the scheme. 0 when the browser program was started, 1
// (logged, "Could not launch openUrl" shown) when it could not be.
double OpenURL(const char* url);
// The URL as OpenURL hands it on.
std::string Vovo_NormaliseURL(const char* url);
