// The input record and playback file: one 3,034-byte image of the per-step
// input state per game step, little-endian, without a header.
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/Support/Support_File.h"
#include "Platform/Switches.h"

namespace {

FILE* g_RecordFile = nullptr;
bool g_Recording = false;
bool g_PlayingBack = false;

// Little-endian writer and reader over one step record; each is handed every
// field of the step state in record order by VisitStep.
struct Cursor {
    uint8_t* at;
    template <typename T>
    void operator()(const T* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto v = static_cast<std::make_unsigned_t<T>>(values[i]);
            for (size_t b = 0; b < sizeof(T); ++b) *at++ = static_cast<uint8_t>(v >> (8 * b));
        }
    }
};
struct Reader {
    const uint8_t* at;
    template <typename T>
    void operator()(T* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::make_unsigned_t<T> v = 0;
            for (size_t b = 0; b < sizeof(T); ++b) v |= static_cast<std::make_unsigned_t<T>>(*at++) << (8 * b);
            values[i] = static_cast<T>(v);
        }
    }
};

// The record layout: every field of the step state, in order.
template <typename State, typename Field>
void VisitStep(State& s, Field&& f) {
    f(&s.lastChar, 1);
    f(s.string, IO_STRING_UNITS);
    f(&s.lastKey, 1);
    f(&s.key, 1);
    f(s.keyDown, IO_KEY_COUNT);
    f(s.keyReleased, IO_KEY_COUNT);
    f(s.keyPressed, IO_KEY_COUNT);
    f(s.mouseLastButton, IO_MOUSE_DEVICES);
    f(s.mouseButton, IO_MOUSE_DEVICES);
    f(&s.buttonDown[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    f(&s.buttonReleased[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    f(&s.buttonPressed[0][0], IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS);
    f(s.wheelUp, IO_MOUSE_DEVICES);
    f(s.wheelDown, IO_MOUSE_DEVICES);
    f(&s.cursorX, 1);
    f(&s.cursorY, 1);
    f(&s.mouseX, 1);
    f(&s.mouseY, 1);
}

}  // namespace

void IO_EncodeStep(uint8_t out[IO_RECORD_SIZE]) { VisitStep(g_IOStep, Cursor{out}); }

bool IO_DecodeStep(const uint8_t in[IO_RECORD_SIZE]) {
    IO_StepState step = g_IOStep;
    VisitStep(step, Reader{in});
    // The string must end inside its buffer, or every reader runs past it.
    if (step.string[IO_STRING_UNITS - 1] != 0) return false;
    g_IOStep = step;
    return true;
}

void IO_OpenRecordFile() {
    IO_CloseRecordFile();
    g_Recording = g_PlayingBack = false;
    const std::string& name = g_Switches.recordFile;
    if (!(g_Switches.record || g_Switches.playback) || name.empty()) return;
    if (g_Switches.playback) {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return;
        const int64_t size = File_RegularFileSize(f);
        if (size < 0 || size % IO_RECORD_SIZE != 0) {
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
