// Recording through the capture seam: the device list, starting and stopping, and the tick's
// delivery of more than a tenth of a second as event 73 with its buffer.
#include <cstring>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Record.h"

using audiotest::LogCapture;
using audiotest::PostedEvents;

namespace {

// One fake microphone whose waiting samples the test sets.
struct FakeMic {
    // The backend's functions capture nothing, so they and the tests meet in this one static
    // object. Its address also serves as the device handle that open returns.
    static FakeMic& Get() {
        static FakeMic mic;
        return mic;
    }
    std::vector<std::string> names = {"Fake Mic"};
    // When false, open returns null, which stands for a device that can't be opened.
    bool opens = true;
    bool started = false;
    // Samples ready to be read: set by a test and lowered by each capture.
    int32_t waiting = 0;
    // The arguments of the last successful open, kept so that a test can check what the engine
    // asked for.
    int32_t rate = 0, format = 0, bufferSamples = 0;
    int32_t opened = 0, closed = 0;
};

AudioCaptureBackend FakeBackend() {
    AudioCaptureBackend b;
    b.devices = [] { return FakeMic::Get().names; };
    // The device name is ignored, so every listed name opens the same microphone.
    b.open = [](const char*, int32_t rate, int32_t format, int32_t samples) -> void* {
        FakeMic& m = FakeMic::Get();
        if (!m.opens) return nullptr;
        m.rate = rate;
        m.format = format;
        m.bufferSamples = samples;
        ++m.opened;
        return &m;
    };
    b.start = [](void* d) { static_cast<FakeMic*>(d)->started = true; };
    b.stop = [](void* d) { static_cast<FakeMic*>(d)->started = false; };
    b.close = [](void* d) { ++static_cast<FakeMic*>(d)->closed; };
    b.available = [](void* d) { return static_cast<FakeMic*>(d)->waiting; };
    b.capture = [](void* d, void* out, int32_t samples) {
        auto* s = static_cast<int16_t*>(out);
        // Each sample holds its own index, so the value at a given place shows whether the data
        // arrived whole and in order.
        for (int32_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(i);
        static_cast<FakeMic*>(d)->waiting -= samples;
    };
    return b;
}

class AudioRecording : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The microphone is static and outlives a test, so it is put back to its defaults here.
        // Otherwise names, counters or a running recording would carry over from the test before.
        FakeMic::Get() = FakeMic();
        const AudioCaptureBackend fake = FakeBackend();
        Audio_SetCaptureBackend(&fake);
        Start(audiotest::ThreeSounds());
    }
    void TearDown() override {
        // Posted events own their recording buffers, and clearing the requests frees both before
        // the engine is taken down.
        Async_ClearRequests();
        AudioTest::TearDown();
        // Null puts OpenAL's own capture back, so later tests don't see the fake microphone.
        Audio_SetCaptureBackend(nullptr);
    }
    LogCapture log_;
};

}  // namespace

TEST_F(AudioRecording, OnlyMoreThanATenthOfASecondIsDelivered) {
    // Asking for the count is what reads the device list. Without this call the start below would
    // be refused as out of range.
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    const int32_t r = Audio_StartRecording(0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(FakeMic::Get().rate, 16000);
    EXPECT_EQ(FakeMic::Get().format, AL_FORMAT_MONO16);
    // 32000 samples are two seconds at 16000 Hz.
    EXPECT_EQ(FakeMic::Get().bufferSamples, 32000);
    EXPECT_TRUE(FakeMic::Get().started);

    FakeMic::Get().waiting = 1600;  // exactly 0.1 s
    Audio_Tick();
    EXPECT_TRUE(PostedEvents().empty());
    // A tenth of a second is 16000 / 10 = 1600 samples, and the test for delivery is strictly
    // greater, so one more sample sets it off. Everything waiting is then delivered, not just the
    // surplus.
    FakeMic::Get().waiting = 1601;
    Audio_Tick();
    // The event has to stay queued while its buffer is checked below, because clearing the
    // requests frees the buffer.
    std::vector<audiotest::PostedEvent> events = PostedEvents(false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 73);
    // The length is in bytes: 1601 samples of two bytes.
    EXPECT_EQ(events[0].reals["data_len"], 3202);
    EXPECT_EQ(events[0].reals["channel_index"], r);
    IBuffer* b = Buffer_Get(static_cast<int32_t>(events[0].reals["buffer_id"]));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Size, 3202);
    EXPECT_EQ(b->m_UsedSize, 3202);
    int16_t last = 0;
    // Byte 3200 is where sample 1600, the last one, begins. The fake microphone wrote the index as
    // the value, so 1600 is expected.
    std::memcpy(&last, static_cast<uint8_t*>(b->GetData()) + 3200, 2);
    EXPECT_EQ(last, 1600) << "the samples are the device's";
    EXPECT_EQ(FakeMic::Get().waiting, 0);
    Async_ClearRequests();
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events[0].reals["buffer_id"])), nullptr) << "freed with its event";
    Audio_Tick();
    EXPECT_TRUE(PostedEvents().empty());
}

TEST_F(AudioRecording, StartStopAndTheirRefusals) {
    EXPECT_EQ(Audio_StartRecording(0), -1) << "no list read yet";
    EXPECT_TRUE(LogCapture::Has("audio_start_recording: device 0 out of range\n"));
    ASSERT_EQ(Audio_GetRecorderCount(), 1);

    // The answer is the id of a new map that belongs to the caller, which is why the test destroys
    // it after copying the entries.
    const int32_t info = Audio_GetRecorderInfo(0);
    ASSERT_GE(info, 0);
    audiotest::PostedEvent e;
    CDS_Map* m = DS_GetMap(info);
    // Sorts the entries by kind into texts and reals, so each key can be checked in the form in
    // which it was stored.
    for (DSMapEntry* entry = m->FindFirst(); entry; entry = m->Next(entry)) {
        if (entry->value.Kind() == VALUE_STRING) e.texts[entry->key.str] = entry->value.str;
        else e.reals[entry->key.str] = entry->value.real;
    }
    DS_DestroyMap(info);
    EXPECT_EQ(e.texts["name"], "Fake Mic");
    EXPECT_EQ(e.reals["index"], 0);
    EXPECT_EQ(e.reals["data_format"], 4);
    EXPECT_EQ(e.reals["sample_rate"], 16000);
    EXPECT_EQ(e.reals["channels"], 0);

    EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
    EXPECT_TRUE(LogCapture::Has("audio_get_recorder_info: device 1 not available\n"));
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_TRUE(LogCapture::Has("audio_start_recording: device 1 out of range\n"));

    ASSERT_EQ(Audio_StartRecording(0), 0);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_TRUE(LogCapture::Has("audio_start_recording: device 0 already recording\n"));
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_FALSE(FakeMic::Get().started);
    EXPECT_EQ(FakeMic::Get().closed, 1);
    // The first stop closed the device and emptied the slot, so a second stop finds nothing
    // recording and is refused.
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_TRUE(LogCapture::Has("audio_stop_recording : recorder 0 is not currently recording\n"));
    EXPECT_EQ(Audio_StopRecording(-3), -1);
    EXPECT_EQ(Audio_StartRecording(0), 0) << "the slot is taken again";

    FakeMic::Get().opens = false;
    // The count below reads the list again. Only then is device 1 in range, so that the start gets
    // as far as opening the device and fails there instead of at the range check.
    FakeMic::Get().names = {"Fake Mic", "Broken Mic"};
    ASSERT_EQ(Audio_GetRecorderCount(), 2);
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_TRUE(LogCapture::Has("audio_start_recording : Unable to open recording device 'Broken Mic'\n"));
}

// An empty list is a normal answer: the count is 0 and even device 0 is out of range.
TEST_F(AudioRecording, WithoutCaptureDevicesTheCountIsZero) {
    FakeMic::Get().names.clear();
    EXPECT_EQ(Audio_GetRecorderCount(), 0);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_TRUE(LogCapture::Has("audio_start_recording: device 0 out of range\n"));
    // OpenAL's own list answers too (what it holds depends on the machine).
    Audio_SetCaptureBackend(nullptr);
    EXPECT_GE(Audio_GetRecorderCount(), 0);
}
