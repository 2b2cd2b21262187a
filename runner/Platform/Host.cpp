// Host services with their plain defaults, replaced by the process back end.
#include "Platform/Host.h"

#include <cstdio>
#include <cstdlib>

namespace {

void DefaultMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "Tarnwick", text ? text : "");
}
void DefaultProcessMessages() {}
[[noreturn]] void DefaultExitProcess(int code) {
    std::fflush(stdout);
    std::exit(code);
}

// Constant-initialised, so a back end that installs from a static initialiser
// always finds the defaults in place first.
constinit HostServices g_Host = {DefaultMessageBox, DefaultProcessMessages, DefaultExitProcess};

}  // namespace

void Host_Install(const HostServices& services) {
    g_Host.messageBox = services.messageBox ? services.messageBox : DefaultMessageBox;
    g_Host.processMessages = services.processMessages ? services.processMessages : DefaultProcessMessages;
    g_Host.exitProcess = services.exitProcess ? services.exitProcess : DefaultExitProcess;
}

void Host_Reset() { Host_Install(HostServices{}); }

void Host_MessageBox(const char* text, const char* caption) { g_Host.messageBox(text, caption); }
void Host_ProcessMessages() { g_Host.processMessages(); }
void Host_ExitProcess(int code) {
    g_Host.exitProcess(code);
    std::exit(code);  // an installed exit that returns still ends the process
}
