// Music files and CD audio as media command sequences.
#include "Files/Sound/Sound_Music.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Sound_MCI.h"
#include "Platform/Process.h"

namespace {

// The n of the alias MediaFile<n>, 0 when no file is current. MP3_Play counts it up, MP3_Stop sets
// it back to 0, and the other MP3 functions build their commands from it.
int32_t g_MediaFile = 0;
// Applied when MP3_Play starts a file. Changing it leaves a file that is already playing as it is;
// that takes MP3_SetVolume.
float g_MusicVolume = 1.0f;
char g_ErrorText[1024];

// Sends the command; a failure logs `format` with the file (when given) and the error text.
void SendLogged(const char* command, const char* format, const char* file) {
    const int32_t result = MCI_SendString(command, nullptr, 0);
    if (result == MCI_OK) return;
    MCI_GetErrorString(result, g_ErrorText, sizeof g_ErrorText);
    // The format needs two %s when a file is given and one when it is null, because the error text
    // moves up to the first place.
    if (file) LogConsole.Output(format, file, g_ErrorText);
    else LogConsole.Output(format, g_ErrorText);
}

std::string Status() {
    // Zeroed first, so that a command that writes no answer yields an empty string, which equals
    // neither "playing" nor "paused".
    char answer[1024] = {0};
    char command[64];
    std::snprintf(command, sizeof command, "status MediaFile%d mode", g_MediaFile);
    const int32_t result = MCI_SendString(command, answer, sizeof answer);
    if (result != MCI_OK) {
        MCI_GetErrorString(result, g_ErrorText, sizeof g_ErrorText);
        LogConsole.Output("error getting mp3 status - %s\n", g_ErrorText);
    }
    return answer;
}

// The CD drive's commands, answered in a 20-character buffer.
char g_CDAnswer[20];
// The CD commands share this one buffer, so an answer has to be read before the next command is
// sent. The callers here ignore the returned code and judge by the text.
int32_t CD(const char* command) { return MCI_SendString(command, g_CDAnswer, sizeof g_CDAnswer); }
template <class... A>
int32_t CDf(const char* format, A... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return CD(text);
}
// Reads up to the first character that is not a digit; an empty answer gives 0.
int32_t AnswerNumber() { return std::atoi(g_CDAnswer); }
// The number in two characters of the answer from `at`.
int32_t Field(size_t at) {
    // Two characters and a terminator. With "03:02:15:10" the offsets 0, 3 and 6 give track 3,
    // minute 2 and second 15.
    char field[3] = {g_CDAnswer[at], g_CDAnswer[at + 1], 0};
    return std::atoi(field);
}

}  // namespace

float MP3_GetMusicVolume() { return g_MusicVolume; }
void MP3_SetMusicVolume(float volume) { g_MusicVolume = volume; }
int32_t MP3_MediaFileNumber() { return g_MediaFile; }

void MP3_Play(const char* file, bool loop) {
    if (!file) return;
    // A leading slash or backslash marks a path to be taken as given; any other name is put behind
    // the game directory.
    std::string path = file[0] == '/' || file[0] == '\\' ? std::string(file) : Main_GetGameFileDirectory() + file;
    // Music comes from the game folder only, and the name goes inside a quoted command word.
    const std::string confined = LoadSave_BundlePath(path.c_str());
    const int32_t n = ++g_MediaFile;
    char command[2048];
    // A quote inside the name would end the quoted word of the open command early, and the length
    // limit leaves room in the 2048 bytes for the words around the path.
    if (confined.empty() || confined.find('"') != std::string::npos || confined.size() > 1900) {
        MCI_GetErrorString(MCIERR_FILE_NOT_FOUND, g_ErrorText, sizeof g_ErrorText);
        LogConsole.Output("error opening mp3 file %s - %s\n", path.c_str(), g_ErrorText);
    } else {
        // The log lines further down then name the path that was really opened.
        path = confined;
        std::snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), n);
        SendLogged(command, "error opening mp3 file %s - %s\n", path.c_str());
    }
    std::snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", n);
    SendLogged(command, "error opening set file time format for %s - %s\n", path.c_str());
    std::snprintf(command, sizeof command, "set MediaFile%d seek exactly on", n);
    SendLogged(command, "error opening set file seek exactly for %s - %s\n", path.c_str());
    std::snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d", n);
    SendLogged(command, "error playing file for %s - %s\n", path.c_str());
    // Works on g_MediaFile, which is already n here, so the new file gets the stored volume.
    MP3_SetVolume(g_MusicVolume);
}

void MP3_SetVolume(double volume) {
    if (g_MediaFile == 0) return;
    // A fade may overshoot: the command gets 0 .. 1000.
    int32_t level = static_cast<int32_t>(volume * 1000);
    // For example 0.5 gives 500, 1.2 gives 1200 and is cut to 1000, and -0.1 gives -100 and is
    // raised to 0.
    level = level < 0 ? 0 : level > 1000 ? 1000 : level;
    char command[64];
    std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", g_MediaFile, level);
    const int32_t result = MCI_SendString(command, nullptr, 0);
    if (result != MCI_OK) {
        MCI_GetErrorString(result, g_ErrorText, sizeof g_ErrorText);
        LogConsole.Output("error setting mp3 volume to %g(%d) - %s\n", volume, level, g_ErrorText);
    }
}

bool MP3_IsActive() {
    // Asked once and compared twice, so both tests see the same mode and only one command is sent.
    const std::string mode = Status();
    return mode == "playing" || mode == "paused";
}

bool MP3_IsPlaying() { return Status() == "playing"; }

void MP3_Stop() {
    if (g_MediaFile == 0) return;
    char command[64];
    if (!MP3_IsActive()) {
        // A file that has played to its end is closed too, so that its alias and source are not
        // kept for ever and the next file opens as MediaFile1 again.
        std::snprintf(command, sizeof command, "close MediaFile%d", g_MediaFile);
        SendLogged(command, "error closing mp3 - %s\n", nullptr);
        g_MediaFile = 0;
        return;
    }
    // Rewind, stop, then close: the close has to be last because it gives up the alias that the
    // other two commands address.
    std::snprintf(command, sizeof command, "seek MediaFile%d to start", g_MediaFile);
    SendLogged(command, "error stopping mp3 file seeking - %s\n", nullptr);
    std::snprintf(command, sizeof command, "stop MediaFile%d", g_MediaFile);
    SendLogged(command, "error stopping mp3 - %s\n", nullptr);
    std::snprintf(command, sizeof command, "close MediaFile%d", g_MediaFile);
    SendLogged(command, "error closing mp3 - %s\n", nullptr);
    g_MediaFile = 0;
}

void CD_Init() {
    CD("close cdaudio");
    CD("open cdaudio");
}

bool CD_Present() {
    CD("open cdaudio");
    // Only the exact answer "true" counts as a disc. This overwrites the shared answer, so callers
    // test for a disc before they send their own query.
    CD("status cdaudio media present");
    return std::strcmp(g_CDAnswer, "true") == 0;
}

int32_t CD_GetTrackCount() {
    CD("open cdaudio");
    if (!CD_Present()) return 0;
    CD("status cdaudio number of tracks");
    return AnswerNumber();
}

bool CD_IsPlaying() {
    CD("open cdaudio");
    if (!CD_Present()) return false;
    CD("status cdaudio mode");
    return std::strcmp(g_CDAnswer, "playing") == 0;
}

bool CD_IsPaused() {
    CD("open cdaudio");
    if (!CD_Present()) return false;
    CD("status cdaudio mode");
    // A stopped drive counts as paused too, so a disc that was never started also gives true.
    return std::strcmp(g_CDAnswer, "paused") == 0 || std::strcmp(g_CDAnswer, "stopped") == 0;
}

int32_t CD_GetTrack() {
    CD("open cdaudio");
    // The track is read from the first two characters of the position, which holds only in the
    // track:minute:second:frame format.
    CD("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    CD("status cdaudio position");
    return g_CDAnswer[0] ? Field(0) : 0;
}

int32_t CD_GetLength() {
    CD("open cdaudio");
    // In milliseconds the answer is one plain number that AnswerNumber can read whole. The tmsf
    // format is put back before returning, whether or not there is a disc.
    CD("set cdaudio time format ms wait");
    int32_t length = 0;
    if (CD_Present()) {
        CD("status cdaudio length wait");
        length = AnswerNumber();
    }
    CD("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_GetTrackLength(int32_t track) {
    CD("open cdaudio");
    // Without a disc the count is 0, so every track number is turned away here.
    if (track < 1 || track > CD_GetTrackCount()) return 0;
    CD("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CD_Present()) {
        CDf("status cdaudio length track %d", track);
        length = AnswerNumber();
    }
    CD("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_GetPosition() {
    CD("open cdaudio");
    CD("set cdaudio time format milliseconds wait");
    int32_t position = 0;
    if (CD_Present()) {
        CD("status cdaudio position");
        position = AnswerNumber();
    }
    CD("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_GetTrackPosition() {
    CD("open cdaudio");
    CD("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    CD("status cdaudio position");
    // Field(3) reads characters 3 and 4 and Field(6) reads 6 and 7, hence the length tests.
    // "03:02:15:10" gives 2 minutes and 15 seconds, so 135000; the frames are dropped.
    const size_t n = std::strlen(g_CDAnswer);
    const int32_t minutes = n > 4 ? Field(3) : 0;
    const int32_t seconds = n > 7 ? Field(6) : 0;
    return (minutes * 60 + seconds) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CD_Present()) return;
    CD("set cdaudio time format tmsf wait");
    if (last < first) return;
    const int32_t f = first < 1 ? 1 : first;
    // In tmsf a bare number is a track and "to" names the point where playing ends, so the track
    // after the last one is given. With 10 tracks, 2 to 4 sends "from 2 to 5", while 2 to 10 has
    // no next track and sends "from 2".
    if (last >= CD_GetTrackCount()) CDf("play cdaudio from %d", f);
    else CDf("play cdaudio from %d to %d", f, last + 1);
}

void CD_Stop() {
    if (CD_Present()) CD("stop cdaudio");
}
void CD_Pause() {
    if (CD_Present()) CD("pause cdaudio");
}
void CD_Resume() {
    if (CD_Present()) CD("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
    if (!CD_Present()) return;
    CD("set cdaudio time format milliseconds wait");
    // A playing disc goes on playing from the new place; otherwise the seek moves there without
    // starting it. CD_IsPlaying sends no time format command of its own.
    if (CD_IsPlaying()) CDf("play cdaudio from %d", ms);
    else CDf("seek cdaudio to %d", ms);
    CD("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
    if (!CD_Present()) return;
    const int32_t track = CD_GetTrack();
    if (track <= 0) return;
    char text[64];
    // Track 3 at 75500 ms becomes "3:1:15"; the part below a second is lost.
    std::snprintf(text, sizeof text, "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
    CD("set cdaudio time format tmsf wait");
    if (CD_IsPlaying()) CDf("play cdaudio from %s", text);
    else CDf("seek cdaudio to %s", text);
    CD("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    // No disc test here, since the door has to work with an empty drive.
    CD("open cdaudio");
    CD("set cdaudio door open");
}
void CD_CloseDoor() {
    CD("open cdaudio");
    CD("set cdaudio door closed");
}
