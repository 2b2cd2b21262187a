// The platform's constants and read-only built-in variables (os_type, os_device,
// os_version, os_browser, browser_width, browser_height) and the platform queries
// behind them.
#pragma once

// Registers the platform's constants (os_*, device_*, browser_*, the achievement
// service's, asset_*, ds_type_*, fb_login_*) after the runner's own.
void InitVovoConstants();

// Registers the six variables, in that order, after the game's own rows.
void InitVovoVariables();

// The operating system's version as major * 65536 + minor; -1 when it cannot be read.
double Vovo_GetOSVersion();
// The window's back-buffer size.
double Vovo_GetBackBufferWidth();
double Vovo_GetBackBufferHeight();
