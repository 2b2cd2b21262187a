// The input record and playback file: one 3,034-byte image of the per-step
// input state per game step, little-endian, without a header.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Linux/Main_CommandLine.h"

namespace {

FILE* g_RecordFile = nullptr;
bool g_Recording = false;
bool g_PlayingBack = false;

// Little-endian writer and reader over one step record.
struct Cursor {
    uint8_t* at;
    template <typename T>
    void Put(const T* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto v = static_cast<std::make_unsigned_t<T>>(values[i]);
            for (size_t b = 0; b < sizeof(T); ++b) *at++ = static_cast<uint8_t>(v >> (8 * b));
        }
    }
};
struct Reader {
    const uint8_t* at;
    template <typename T>
    void Get(T* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::make_unsigned_t<T> v = 0;
            for (size_t b = 0; b < sizeof(T); ++b) v |= static_cast<std::make_unsigned_t<T>>(*at++) << (8 * b);
            values[i] = static_cast<T>(v);
        }
    }
};

}  // namespace

void IO_EncodeStep(uint8_t out[IO_RECORD_SIZE]) {
    const IO_StepState& s = g_IOStep;
    Cursor c{out};
    c.Put(&s.lastChar, 1);
    c.Put(s.string, IO_STRING_UNITS);
    c.Put(&s.lastKey, 1);
    c.Put(&s.key, 1);
    c.Put(s.keyDown, IO_KEY_COUNT);
    c.Put(s.keyReleased, IO_KEY_COUNT);
    c.Put(s.keyPressed, IO_KEY_COUNT);
    c.Put(s.mouseLastButton, IO_MOUSE_DEVICES);
    c.Put(s.mouseButton, IO_MOUSE_DEVICES);
    c.Put(&s.buttonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    c.Put(&s.buttonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    c.Put(&s.buttonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    c.Put(s.wheelUp, IO_MOUSE_DEVICES);
    c.Put(s.wheelDown, IO_MOUSE_DEVICES);
    c.Put(&s.cursorX, 1);
    c.Put(&s.cursorY, 1);
    c.Put(&s.mouseX, 1);
    c.Put(&s.mouseY, 1);
}

bool IO_DecodeStep(const uint8_t in[IO_RECORD_SIZE]) {
    IO_StepState step = g_IOStep;
    Reader r{in};
    r.Get(&step.lastChar, 1);
    r.Get(step.string, IO_STRING_UNITS);
    // The string must end inside its buffer, or every reader runs past it.
    if (step.string[IO_STRING_UNITS - 1] != 0) return false;
    r.Get(&step.lastKey, 1);
    r.Get(&step.key, 1);
    r.Get(step.keyDown, IO_KEY_COUNT);
    r.Get(step.keyReleased, IO_KEY_COUNT);
    r.Get(step.keyPressed, IO_KEY_COUNT);
    r.Get(step.mouseLastButton, IO_MOUSE_DEVICES);
    r.Get(step.mouseButton, IO_MOUSE_DEVICES);
    r.Get(&step.buttonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Get(&step.buttonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Get(&step.buttonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    r.Get(step.wheelUp, IO_MOUSE_DEVICES);
    r.Get(step.wheelDown, IO_MOUSE_DEVICES);
    r.Get(&step.cursorX, 1);
    r.Get(&step.cursorY, 1);
    r.Get(&step.mouseX, 1);
    r.Get(&step.mouseY, 1);
    g_IOStep = step;
    return true;
}

void IO_OpenRecordFile() {
    IO_CloseRecordFile();
    g_Recording = g_PlayingBack = false;
    const std::string& name = g_Switches.recordFile;
    if (!(g_Switches.record || g_Switches.playback) || name.empty()) return;
    if (g_Switches.playback) {
        struct stat st;
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return;
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % IO_RECORD_SIZE != 0) {
            // A cut-off file or one of another format would feed the game garbage.
            LogConsole.Output("The playback file %s is not a whole number of %d-byte steps: playback is off.\n",
                              name.c_str(), IO_RECORD_SIZE);
            std::fclose(f);
            return;
        }
        g_RecordFile = f;
        g_PlayingBack = true;
    } else {
        g_RecordFile = std::fopen(name.c_str(), "w+b");
        if (!g_RecordFile) return;
        g_Recording = true;
    }
    std::setvbuf(g_RecordFile, nullptr, _IONBF, 0);
}

void IO_CloseRecordFile() {
    if (g_RecordFile) std::fclose(g_RecordFile);
    g_RecordFile = nullptr;
    g_Recording = g_PlayingBack = false;
}

bool IO_IsRecording() { return g_Recording && g_RecordFile; }
bool IO_IsPlayingBack() { return g_PlayingBack && g_RecordFile; }

void IO_RecordWriteStep() {
    if (!g_RecordFile) return;
    uint8_t record[IO_RECORD_SIZE];
    IO_EncodeStep(record);
    if (std::fwrite(record, 1, sizeof record, g_RecordFile) != sizeof record) {
        LogConsole.Output("The input recording could not be written: recording is off.\n");
        IO_CloseRecordFile();
        return;
    }
    std::fflush(g_RecordFile);
}

void IO_PlaybackReadStep() {
    if (!g_RecordFile) return;
    uint8_t record[IO_RECORD_SIZE];
    if (std::fread(record, 1, sizeof record, g_RecordFile) != sizeof record) return;  // the end: nothing more
    if (!IO_DecodeStep(record)) {
        LogConsole.Output("The playback file holds a step without a terminated keyboard string: playback ends.\n");
        std::fseek(g_RecordFile, 0, SEEK_END);
    }
}
