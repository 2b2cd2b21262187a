// The media command layer: the command parser, the media files open under their aliases, the CD
// drive handler and the error texts.
#include "Files/Sound/Sound_MCI.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Linux/Audio_Mp3.h"

namespace {

// Sees each non-null command text before it is parsed, including commands that then fail.
MCIObserver g_Observer = nullptr;

// The default CD handler: it answers the question about a disc with "false" and reports every
// other command as not ready. The text must match exactly, case included.
int32_t NoDisc(const char* command, char* answer, int32_t length) {
    if (std::strcmp(command, "status cdaudio media present") == 0) {
        if (answer && length > 0) std::snprintf(answer, static_cast<size_t>(length), "false");
        return MCI_OK;
    }
    return MCIERR_DEVICE_NOT_READY;
}

MCICDHandler g_CD = NoDisc;
// The open players, owned by this map under their aliases in lower case; each lookup has to lower
// its key the same way.
std::unordered_map<std::string, std::unique_ptr<CMp3Player>> g_Media;
// Set after the first unsupported command, so that one repeated every frame does not fill the log.
bool g_ToldUnsupported = false;

std::string Lower(std::string s) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Words split at spaces; a word in double quotes keeps its spaces (and loses its quotes).
std::vector<std::string> Words(const char* command) {
    // For example, open "my song.mp3" alias Bgm gives four words: open, my song.mp3, alias and
    // Bgm. A quote that is never closed runs to the end of the text, and a quote inside a word is
    // kept as an ordinary character.
    std::vector<std::string> words;
    const char* p = command;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        // Spaces at the end would otherwise add an empty word.
        if (!*p) break;
        std::string w;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') w += *p++;
            if (*p == '"') ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t') w += *p++;
        }
        words.push_back(w);
    }
    return words;
}

void Answer(char* answer, int32_t length, const char* text) {
    if (answer && length > 0) std::snprintf(answer, static_cast<size_t>(length), "%s", text);
}

bool Has(const std::vector<std::string>& words, size_t from, const char* word) {
    for (size_t i = from; i < words.size(); ++i)
        if (Lower(words[i]) == word) return true;
    return false;
}

int32_t Open(const std::vector<std::string>& words) {
    if (words.size() < 2) return MCIERR_BAD_ARGUMENT;
    std::string alias;
    // Stops one word early so that a value always follows; a lone "alias" at the end is ignored.
    // Other options are skipped without an error.
    for (size_t i = 2; i + 1 < words.size(); ++i)
        if (Lower(words[i]) == "alias") alias = Lower(words[i + 1]);
    // Without an alias, the file name in lower case serves as one, so later commands can address
    // the file by its name.
    if (alias.empty()) alias = Lower(words[1]);
    // Checked before the file is opened, so a player already using the alias is not replaced.
    if (g_Media.count(alias)) return MCIERR_DUPLICATE_ALIAS;
    // Media files come from the game folder only, whoever names them.
    const std::string path = LoadSave_BundlePath(words[1].c_str());
    if (path.empty()) return MCIERR_FILE_NOT_FOUND;
    std::string error;
    std::unique_ptr<CMp3Player> player = CMp3Player::Open(path, &error);
    if (!player) return MCIERR_FILE_NOT_FOUND;
    g_Media[alias] = std::move(player);
    return MCI_OK;
}

// Relies on the caller for at least two words, the second being the alias.
int32_t MediaCommand(const std::string& verb, const std::vector<std::string>& words, char* answer, int32_t length) {
    auto it = g_Media.find(Lower(words[1]));
    if (it == g_Media.end()) return MCIERR_INVALID_DEVICE_NAME;
    CMp3Player& p = *it->second;
    if (verb == "close") {
        // Destroys the player, so `p` must not be used after this.
        g_Media.erase(it);
    } else if (verb == "play") {
        p.Play(Has(words, 2, "repeat"));
    } else if (verb == "stop") {
        p.Stop();
    } else if (verb == "pause") {
        p.Pause();
    } else if (verb == "resume") {
        p.Resume();
    } else if (verb == "seek") {
        if (!Has(words, 2, "start")) return MCIERR_BAD_ARGUMENT;
        // Stop already goes back to the start, so seeking to the start also ends playback.
        p.Stop();
    } else if (verb == "set") {
        // Time format and seek mode: this player always counts milliseconds and seeks exactly.
        if (words.size() < 3) return MCIERR_BAD_ARGUMENT;
    } else if (verb == "setaudio") {
        if (words.size() < 5 || Lower(words[2]) != "volume" || Lower(words[3]) != "to") return MCIERR_BAD_ARGUMENT;
        // Volumes run from 0 to 1000: "setaudio bgm volume to 500" passes 0.5. Text that is not a
        // number counts as 0.
        p.SetVolume(static_cast<float>(std::atoi(words[4].c_str())) / 1000.0f);
    } else if (verb == "status") {
        if (words.size() < 3 || Lower(words[2]) != "mode") return MCIERR_BAD_ARGUMENT;
        Answer(answer, length, p.Mode());
    } else {
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    return MCI_OK;
}

}  // namespace

int32_t MCI_SendString(const char* command, char* answer, int32_t answerLength) {
    // Emptied first, so a caller that ignores the result reads an empty answer and not old
    // contents.
    if (answer && answerLength > 0) answer[0] = 0;
    if (!command) return MCIERR_UNRECOGNIZED_COMMAND;
    if (g_Observer) g_Observer(command);
    const std::vector<std::string> words = Words(command);
    if (words.size() < 2) return MCIERR_UNRECOGNIZED_COMMAND;
    const std::string verb = Lower(words[0]);
    // Comes before the "open" test so that "open cdaudio" is not taken for a file name. The
    // handler gets the full original text, not the words.
    if (Lower(words[1]) == "cdaudio") return g_CD(command, answer, answerLength);
    if (verb == "open") return Open(words);
    // These verbs must match the branches of MediaCommand. An unknown verb is sorted out here, so
    // it is reported as unrecognized and not as a wrong alias.
    static const char* const kVerbs[] = {"close", "play", "stop", "pause", "resume", "seek", "set", "setaudio", "status"};
    if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs)) {
        const int32_t result = MediaCommand(verb, words, answer, answerLength);
        // Errors such as a bad argument go back to the caller without a log line.
        if (result != MCIERR_UNRECOGNIZED_COMMAND) return result;
    }
    if (!g_ToldUnsupported) {
        g_ToldUnsupported = true;
        LogConsole.Output("MCI: command not supported: %s\n", command);
    }
    return MCIERR_UNRECOGNIZED_COMMAND;
}

// Codes without a text, MCI_OK among them, give an empty string and false. A text longer than the
// buffer is cut short but still terminated.
bool MCI_GetErrorString(int32_t code, char* text, int32_t length) {
    const char* message = nullptr;
    switch (code) {
        case MCIERR_UNRECOGNIZED_COMMAND: message = "The specified command is not recognized."; break;
        case MCIERR_INVALID_DEVICE_NAME: message = "The specified device is not open or is not known."; break;
        case MCIERR_BAD_ARGUMENT: message = "The command has an argument that is not valid."; break;
        case MCIERR_FILE_NOT_FOUND: message = "The specified file was not found or does not decode."; break;
        case MCIERR_DEVICE_NOT_READY: message = "The device is not ready."; break;
        case MCIERR_DUPLICATE_ALIAS: message = "The specified alias is already in use."; break;
        case MCIERR_CANNOT_PLAY: message = "The file cannot be played."; break;
        default: break;
    }
    if (text && length > 0) std::snprintf(text, static_cast<size_t>(length), "%s", message ? message : "");
    return message != nullptr;
}

void MCI_SetObserver(MCIObserver observer) { g_Observer = observer; }
// Null brings back the default handler, so g_CD can be called without a test.
void MCI_SetCDHandler(MCICDHandler handler) { g_CD = handler ? handler : NoDisc; }

// Runs from SoundHardware::Tick and covers every open player, as several files can be open under
// different aliases.
void MCI_Update() {
    for (auto& [alias, player] : g_Media) player->Update();
}

// Destroys all players and makes their aliases available again.
void MCI_CloseAll() { g_Media.clear(); }
