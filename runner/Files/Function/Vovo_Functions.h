// The platform queries behind the platform's constants and read-only built-in
// variables (os_type, os_device, os_version, os_browser, browser_width,
// browser_height). Their registration is declared where it is called:
// InitVovoConstants in Files/Code/Code_Constant.h, InitVovoVariables in
// Files/Variable/Variable_Main.h.
#pragma once

// The operating system's version as major * 65536 + minor; -1 when it cannot be read.
double Vovo_GetOSVersion();
// The window's back-buffer size.
double Vovo_GetBackBufferWidth();
double Vovo_GetBackBufferHeight();
