// Recorders over capture devices (OpenAL's unless a test installs its own), and the tick's
// delivery of what they recorded as buffers in event 73.
#include "Files/Sound/Audio_Record.h"

#include <algorithm>
#include <cstring>

#include <AL/al.h>
#include <AL/alc.h>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Turns captured sound into game events. Game code first lists the devices, then starts one by its
// place in that list and gets a recorder index back; each tick moves the samples waiting in a
// recording device into a new buffer and posts it with a map. Two tables hold the shared state:
// g_CaptureDevices, filled by Audio_GetRecorderCount, and g_Recorders, whose slot numbers are the
// recorder indices. Recorders reach their devices through g_Backend, so the same path serves
// OpenAL and an installed backend.
constexpr int32_t EV_ASYNC_AUDIO_RECORDING = 73;
constexpr int32_t RECORD_RATE = 16000;
// Room for two seconds at RECORD_RATE (32000 / 16000), far above the tenth of a second at which
// the tick empties the device.
constexpr int32_t RECORD_BUFFER_SAMPLES = 32000;
constexpr int32_t BUFFER_KIND_FAST = 3;
constexpr int32_t RECORD_DATA_FORMAT = 4;  // buffer_s16

// Owned by its slot in g_Recorders; CloseRecorder is where it is deleted and the slot set to null.
struct AudioRecorder {
    int32_t sampleRate = RECORD_RATE;
    int32_t format = AL_FORMAT_MONO16;
    std::string deviceName;
    bool recording = false;
    void* device = nullptr;
};

std::vector<std::string> OpenALDevices() {
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // Names one after another, each ended by a zero, the list by an empty one.
    for (const ALCchar* p = list; p && *p; p += std::strlen(p) + 1) names.emplace_back(p);
    return names;
}

const AudioCaptureBackend kOpenAL = {
    OpenALDevices,
    [](const char* name, int32_t rate, int32_t format, int32_t samples) -> void* {
        return alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), format, samples);
    },
    [](void* d) { alcCaptureStart(static_cast<ALCdevice*>(d)); },
    [](void* d) { alcCaptureStop(static_cast<ALCdevice*>(d)); },
    [](void* d) { alcCaptureCloseDevice(static_cast<ALCdevice*>(d)); },
    [](void* d) {
        // Stays -1 if the query writes nothing, and the tick skips any count that is not positive.
        ALCint samples = -1;
        alcGetIntegerv(static_cast<ALCdevice*>(d), ALC_CAPTURE_SAMPLES, 1, &samples);
        return static_cast<int32_t>(samples);
    },
    [](void* d, void* out, int32_t samples) { alcCaptureSamples(static_cast<ALCdevice*>(d), out, samples); },
};

AudioCaptureBackend g_Backend = kOpenAL;
std::vector<std::string> g_CaptureDevices;
std::vector<AudioRecorder*> g_Recorders;

// Matches by name because a device's index can change each time the list is read again, while the
// recorder keeps the name it was opened with.
AudioRecorder* FindRecorder(const std::string& name) {
    for (AudioRecorder* r : g_Recorders)
        if (r && r->deviceName == name) return r;
    return nullptr;
}

bool ValidDevice(int32_t device) { return device >= 0 && device < static_cast<int32_t>(g_CaptureDevices.size()); }

// Stops before closing, since the handle is gone afterwards. The reference lets it null the
// caller's slot, which keeps the indices of the other recorders unchanged.
void CloseRecorder(AudioRecorder*& r) {
    if (r->recording) g_Backend.stop(r->device);
    if (r->device) g_Backend.close(r->device);
    delete r;
    r = nullptr;
}

}  // namespace

// A handle belongs to the backend that opened it, so switch only while no recorder is open: later
// stop, close and capture calls go to the new one.
void Audio_SetCaptureBackend(const AudioCaptureBackend* backend) { g_Backend = backend ? *backend : kOpenAL; }

int32_t Audio_GetRecorderCount() {
    // Device indices refer to this list. Until the first call it is empty, and every index is
    // refused.
    g_CaptureDevices = g_Backend.devices();
    return static_cast<int32_t>(g_CaptureDevices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    if (!ValidDevice(device)) {
        LogConsole.Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    const std::string& name = g_CaptureDevices[static_cast<size_t>(device)];
    if (name.empty()) {
        LogConsole.Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    const char* none = nullptr;
    // Five entries, each a key, a number and a text; the text is null where the number is the
    // value. Format 4 and channels 0 equal AUDIO_BUFFER_S16 and AUDIO_MONO, so they can be used to
    // make a buffer sound from the recording.
    return DS_MapCreateFromPairs(5, "name", 0.0, name.c_str(), "index", double(device), none, "data_format",
                                 double(RECORD_DATA_FORMAT), none, "sample_rate", double(RECORD_RATE), none, "channels", 0.0,
                                 none);
}

int32_t Audio_StartRecording(int32_t device) {
    if (!ValidDevice(device)) {
        LogConsole.Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const std::string name = g_CaptureDevices[static_cast<size_t>(device)];
    if (name.empty()) {
        LogConsole.Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    AudioRecorder* r = FindRecorder(name);
    if (r && r->recording) {
        LogConsole.Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (!r) {
        // Takes the first empty slot, or adds one at the end. The slot is kept as a number and
        // filled only once the device is open, so a failed open leaves an empty slot for the next
        // start.
        auto it = std::find(g_Recorders.begin(), g_Recorders.end(), nullptr);
        if (it == g_Recorders.end()) it = g_Recorders.insert(g_Recorders.end(), nullptr);
        const size_t slot = static_cast<size_t>(it - g_Recorders.begin());
        void* handle = g_Backend.open(name.c_str(), RECORD_RATE, AL_FORMAT_MONO16, RECORD_BUFFER_SAMPLES);
        Audio_CheckALError("alcCaptureOpenDevice");
        if (!handle) {
            LogConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        r = new AudioRecorder();
        r->device = handle;
        r->deviceName = name;
        g_Recorders[slot] = r;
    }
    g_Backend.start(r->device);
    Audio_CheckALError("alcCaptureStart");
    r->recording = true;
    // The slot number is the result, and the tick posts the same number as channel_index.
    auto it = std::find(g_Recorders.begin(), g_Recorders.end(), r);
    if (it == g_Recorders.end()) {
        LogConsole.Output("audio_start_recording: error finding recording device\n");
        return -1;
    }
    return static_cast<int32_t>(it - g_Recorders.begin());
}

int32_t Audio_StopRecording(int32_t recorder) {
    if (recorder < 0 || recorder >= static_cast<int32_t>(g_Recorders.size()) || !g_Recorders[static_cast<size_t>(recorder)] ||
        !g_Recorders[static_cast<size_t>(recorder)]->recording) {
        LogConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    // Closes the device as well as stopping it, so samples not yet delivered are lost and the next
    // start opens the device afresh.
    CloseRecorder(g_Recorders[static_cast<size_t>(recorder)]);
    return 0;
}

void Audio_TickRecorders() {
    for (size_t i = 0; i < g_Recorders.size(); ++i) {
        AudioRecorder* r = g_Recorders[i];
        if (!r || !r->recording) continue;
        // At 16000 Hz, 1600 samples are exactly 0.1 s and keep waiting; 1601 are delivered. The
        // upper bound keeps 2 * samples within 32 bits.
        const int32_t samples = g_Backend.available(r->device);
        // More than a tenth of a second waiting (and a byte count that fits a buffer).
        if (samples <= 0 || samples > (1 << 29) || double(samples) / r->sampleRate <= 0.1) continue;
        const int32_t bytes = 2 * samples;
        const int32_t buffer = Buffer_Create(bytes, BUFFER_KIND_FAST, 1);
        IBuffer* b = Buffer_Get(buffer);
        // Checked before capturing, so that when no buffer can be had the samples stay in the
        // device for a later tick.
        if (!b || !b->GetData() || b->m_Size < bytes) {
            Buffer_Free(buffer);
            continue;
        }
        g_Backend.capture(r->device, b->GetData(), samples);
        b->m_UsedSize = std::min(bytes, b->m_Size);
        const char* none = nullptr;
        const int32_t map = DS_MapCreateFromPairs(3, "buffer_id", double(buffer), none, "channel_index", double(i), none,
                                                  "data_len", double(bytes), none);
        Async_PostEventWithBuffer(map, buffer, EV_ASYNC_AUDIO_RECORDING);
    }
}

void Audio_FreeRecorders() {
    // By reference, so that CloseRecorder nulls the slot itself and not a copy. With the device
    // list cleared too, recording needs a new Audio_GetRecorderCount first.
    for (AudioRecorder*& r : g_Recorders)
        if (r) CloseRecorder(r);
    g_Recorders.clear();
    g_CaptureDevices.clear();
}
