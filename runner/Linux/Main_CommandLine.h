// Command line: the tokenizer, the option scan and the switches it sets, and the
// argument list that parameter_count and parameter_string read.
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

// Reads the next argument of `text` from `position`, keeps it in the argument
// list and in `token`; returns the position reached. An empty token means the
// text held no further argument.
size_t Main_TokenizeCommandLine(size_t position, const std::string& text, std::string& token);

// Splits a command line given as one text (blanks separate, double quotes group).
std::vector<std::string> Main_SplitCommandLine(const std::string& text);

// The option scan over a command line already split into arguments.
void Main_ParseArguments(const std::vector<std::string>& arguments);
// The option scan over one command-line text.
void Main_ParseCommandLine(const char* text);
