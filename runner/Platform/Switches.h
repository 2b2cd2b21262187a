// The command-line switches (g_Switches) and the argument list that
// parameter_count and parameter_string read. The option scan of the process back
// end sets them; every layer may read them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t COMMANDLINE_TOKEN_SIZE = 4096;  // an argument keeps at most 4095 bytes
constexpr size_t COMMANDLINE_MAX_ARGUMENTS = 100;

struct CommandLineSwitches {
    // Reset at the start of every parse.
    bool debug = false;
    int debugLevel = 0;  // 2 with "-debug"; bit 16 with "-audiodebug"
    bool ext = false;
    bool record = false;
    bool playback = false;
    bool useBytecode = true;  // "-oldexec" runs code in the tree interpreter
    bool noAudio = false;
    bool inAWindow = false;
    // "-debugger [ADDRESS:]PORT": the remote debugger link listens there (127.0.0.1
    // unless an address is given); "-debuggerwait": the first room waits for it.
    bool debugger = false;
    std::string debuggerAddress = "127.0.0.1";
    int debuggerPort = 6502;
    bool debuggerWait = false;
    // "-debuggerannounce ADDRESS:PORT": with the link on, a UDP datagram goes there
    // every half second until a debugger connects.
    std::string debuggerAnnounceAddress;
    int debuggerAnnouncePort = 0;

    // Kept from one parse to the next.
    bool trace = false;
    bool noErrors = false;        // error dialogs off until the game options reset it
    bool externalCallsOff = false;  // "-steam"
    bool softwareVertexProcessing = false;
    bool intelManualClear = false;  // "-intel": both graphics work-arounds
    bool intelManualClear2 = false;
    bool networkDebug = false;
    bool vanillaGFX = false;
    bool headless = false;         // no stdout, no dialogs, no splash, exit after the first room code
    bool headlessExitAfterRoomCode = false;
    bool noErrorDialogs = false;
    bool noSplash = false;
    std::string dir;               // "-dir": kept, nothing reads it
    std::string recordFile;        // shared by "-record" and "-playback"
    std::string outputFile;        // "-output": the debug console's file
    std::string debugOutputFile;   // "-debugoutput": the log console's file
    std::string profileDumpFile;
    int profileDumpCount = 0;
    std::string launcherAddress;   // from a "twplayer:" argument
};

extern CommandLineSwitches g_Switches;
// Every argument of the last parse, option or not, in order (at most 100).
extern std::vector<std::string> g_CommandLineArguments;
