// Host services for the bottom layers: the message box, the message pump and the
// process exit. The allocator, Base and the interpreter call these; the process
// back end (runner/Linux) installs the real ones at start-up, and until then each
// has a plain default (stderr, nothing, std::exit).
#pragma once

struct HostServices {
    // Shows `text` to the user (caption may be null); the default writes it to stderr.
    void (*messageBox)(const char* text, const char* caption);
    // Hands pending window-system events to the runner; the default does nothing.
    void (*processMessages)();
    // Ends the process with `code`; the default is std::exit. Never returns.
    void (*exitProcess)(int code);
};

// Installs `services`; a null member keeps that service's default.
void Host_Install(const HostServices& services);
// Back to the defaults.
void Host_Reset();

void Host_MessageBox(const char* text, const char* caption = nullptr);
void Host_ProcessMessages();
[[noreturn]] void Host_ExitProcess(int code);
