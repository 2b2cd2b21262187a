// The command-line option scan.
#include "Linux/Main_CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Option/Option_Main.h"
#include "Linux/Main_Entry.h"

namespace {

// Arguments past COMMANDLINE_MAX_ARGUMENTS are dropped from the kept list only; the option scan
// still acts on them.
void KeepArgument(const std::string& argument) {
    if (g_CommandLineArguments.size() < COMMANDLINE_MAX_ARGUMENTS) g_CommandLineArguments.push_back(argument);
}

// Arguments longer than the token buffer keep their first 4095 bytes.
std::string Bounded(const std::string& argument) {
    return argument.size() < COMMANDLINE_TOKEN_SIZE ? argument : argument.substr(0, COMMANDLINE_TOKEN_SIZE - 1);
}

// rfind with position 0 can match at index 0 only, so the rest of the string is not searched.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

namespace {

// Reads one argument: blanks and control characters separate, a double quote
// switches quoting on and off and is not copied. False when no argument is left.
bool NextToken(size_t& position, const std::string& text, std::string& token) {
    // Cleared before anything else, so a false return leaves the token empty.
    token.clear();
    const size_t n = text.size();
    while (position < n && static_cast<unsigned char>(text[position]) < 33) ++position;
    if (position >= n) return false;
    bool quoted = false;
    // Quotes may open and close inside a token: a"b c"d gives the one token ab cd, and "" gives an
    // empty token with a true result. A quote left open runs to the end of the text.
    for (; position < n; ++position) {
        // Unsigned, because a byte above 127 in a signed char would be negative and pass the c <
        // 33 test as a separator.
        unsigned char c = static_cast<unsigned char>(text[position]);
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c < 33 && !quoted) break;
        // Bytes past the limit are still consumed, so the tail of a long token does not come back
        // as the next argument.
        if (token.size() < COMMANDLINE_TOKEN_SIZE - 1) token.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

// Position is taken by value: the caller passes the returned position back in to read the next
// token. Unlike Main_SplitCommandLine, this keeps the token in g_CommandLineArguments itself.
size_t Main_TokenizeCommandLine(size_t position, const std::string& text, std::string& token) {
    if (NextToken(position, text, token)) KeepArgument(token);
    return position;
}

// Nothing is kept here, since Main_ParseArguments keeps each argument as it scans; doing both
// would list them twice.
std::vector<std::string> Main_SplitCommandLine(const std::string& text) {
    std::vector<std::string> parts;
    std::string token;
    size_t position = 0;
    while (NextToken(position, text, token)) parts.push_back(token);
    return parts;
}

namespace {
// "[ADDRESS:]PORT": false, with nothing written, for a port outside 0..65535, text
// that is not a number or an empty address; the address is 127.0.0.1 when none is given.
bool ParseAddressPort(const std::string& text, std::string* address, int* port) {
    // The last colon divides the text, so ::1:6502 gives host ::1 and port 6502, while :6502 has
    // an empty host and is refused.
    const size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    const std::string number = colon == std::string::npos ? text : text.substr(colon + 1);
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    // The empty check is needed because strtol on an empty string gives 0 with end at the
    // terminator, which would pass as port 0. A number too large for long comes back clamped and
    // fails the range test.
    if (number.empty() || *end != 0 || n < 0 || n > 65535 || host.empty()) return false;
    *address = host;
    *port = static_cast<int>(n);
    return true;
}

// "-debugger [ADDRESS:]PORT": a bad value leaves the link off (logged).
void ParseDebuggerAddress(const std::string& text, CommandLineSwitches* s) {
    // A refused value writes nothing, so the address and port keep what they held before.
    if (!ParseAddressPort(text, &s->debuggerAddress, &s->debuggerPort)) {
        std::fprintf(stderr, "-debugger: \"%s\" is not [ADDRESS:]PORT; the debugger link stays off\n", text.c_str());
        return;
    }
    s->debugger = true;
}

// "-debuggerannounce ADDRESS:PORT": the address must be given and the port above 0.
void ParseAnnounceAddress(const std::string& text, CommandLineSwitches* s) {
    std::string address;
    int port = 0;
    // The colon is tested first because ParseAddressPort would accept a bare port and fill in
    // 127.0.0.1. Parsing into locals leaves the switches untouched on failure.
    if (text.find(':') == std::string::npos || !ParseAddressPort(text, &address, &port) || port == 0) {
        std::fprintf(stderr, "-debuggerannounce: \"%s\" is not ADDRESS:PORT; nothing is announced\n", text.c_str());
        return;
    }
    s->debuggerAnnounceAddress = address;
    s->debuggerAnnouncePort = port;
}
}  // namespace

// Switches assigned in this first block start from these defaults on each call; the others keep
// their value until an option sets them.
void Main_ParseArguments(const std::vector<std::string>& arguments) {
    CommandLineSwitches& s = g_Switches;
    s.debug = false;
    s.debugLevel = 0;
    s.ext = false;
    s.record = false;
    s.playback = false;
    s.useBytecode = true;
    s.noAudio = false;
    s.inAWindow = false;
    s.debugger = false;
    s.debuggerAddress = "127.0.0.1";
    s.debuggerPort = 6502;
    s.debuggerWait = false;
    s.debuggerAnnounceAddress.clear();
    s.debuggerAnnouncePort = 0;
    g_CommandLineArguments.clear();

    // Shared with the lambda below: taking a value advances the index, so the loop does not scan
    // that value as an option, even if it begins with a dash.
    size_t i = 0;
    // The next argument as an option's value; empty (and not kept) when none is left.
    auto value = [&]() -> std::string {
        if (i >= arguments.size()) return std::string();
        std::string v = Bounded(arguments[i++]);
        KeepArgument(v);
        return v;
    };

    while (i < arguments.size()) {
        // Names match exactly, case included. An unknown argument is kept but has no other effect.
        const std::string arg = Bounded(arguments[i++]);
        KeepArgument(arg);
        if (arg == "-debug") {
            // Asked when the option is reached, so a game file name already set by then makes
            // -debug do nothing.
            if (Main_GetGameFileName().empty()) {
                s.debug = true;
                s.debugLevel = 2;
            }
        } else if (arg == "-trace") {
            s.trace = true;
        } else if (arg == "-ext") {
            s.ext = true;
        } else if (arg == "-noerrors") {
            s.noErrors = true;
            g_GameOptions.errorDialogs = false;
        } else if (arg == "-oldexec") {
            s.useBytecode = false;
        } else if (arg == "-noaudio") {
            s.noAudio = true;
        } else if (arg == "-inawindow") {
            s.inAWindow = true;
        } else if (arg == "-game") {
            Main_SetGameFileName(value());
        } else if (arg == "-exit") {
            Main_SetExitFile(value());
        } else if (arg == "-dir") {
            s.dir = value();
        } else if (arg == "-record") {
            s.record = true;
            // Shares recordFile with -playback; when both are given, the later file name stands.
            s.recordFile = value();
        } else if (arg == "-steam") {
            s.externalCallsOff = true;
        } else if (arg == "-software") {
            s.softwareVertexProcessing = true;
        } else if (arg == "-intel") {
            s.intelManualClear = true;
            s.intelManualClear2 = true;
        } else if (arg == "-audiodebug") {
            // Added as a bit, so after -debug the level is 2 | 0x10000 = 0x10002.
            s.debugLevel |= 0x10000;
        } else if (arg == "-networkdebug") {
            s.networkDebug = true;
        } else if (arg == "-vanillaGFX") {
            s.vanillaGFX = true;
        } else if (arg == "-playback") {
            s.playback = true;
            s.recordFile = value();
        } else if (arg == "-output") {
            s.outputFile = value();
        } else if (arg == "-debugoutput") {
            s.debugOutputFile = value();
        } else if (arg == "-headless") {
            s.headless = true;
            s.headlessExitAfterRoomCode = true;
            s.noErrorDialogs = true;
            s.noSplash = true;
        } else if (arg == "-debugger") {
            ParseDebuggerAddress(value(), &s);
        } else if (arg == "-debuggerwait") {
            s.debuggerWait = true;
        } else if (arg == "-debuggerannounce") {
            ParseAnnounceAddress(value(), &s);
        } else if (arg == "-profiledump") {
            // Takes two arguments, file then count, in separate statements that fix their order. A
            // missing or non-numeric count becomes 0.
            s.profileDumpFile = value();
            s.profileDumpCount = std::atoi(value().c_str());
        } else if (StartsWith(arg, "twplayer:")) {
            std::string address = StartsWith(arg, "twplayer://") ? arg.substr(11) : arg.substr(9);
            if (!address.empty() && address.back() == '/') address.pop_back();
            s.launcherAddress = address;
        }
    }
}

void Main_ParseCommandLine(const char* text) {
    // Null or empty text returns before the reset, leaving switches and kept arguments as they
    // were; text of blanks alone still resets them.
    if (!text || !*text) return;
    Main_ParseArguments(Main_SplitCommandLine(text));
}
