// What the audio engine hands to the rest of the runner in tests: the async events it posted
// (kind and map), a game folder of its own for side files, and the log console's text.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"
#include "Platform/Process.h"

namespace audiotest {

struct PostedEvent {
    int32_t kind = 0;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    int32_t buffer = -1;  // for event 73: the buffer named in the map, still alive
};

// The events posted since the last call, oldest first; with `clear` they are dropped after
// (maps destroyed, buffers freed).
inline std::vector<PostedEvent> PostedEvents(bool clear = true) {
    std::vector<PostedEvent> out;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) {
        int32_t map = -1;
        PostedEvent e;
        e.kind = r->m_process(r, r->m_user, &map);
        if (CDS_Map* m = DS_GetMap(map))
            for (DSMapEntry* entry = m->FindFirst(); entry; entry = m->Next(entry)) {
                const std::string key = entry->key.str ? entry->key.str : "";
                if (entry->value.Kind() == VALUE_STRING) e.texts[key] = entry->value.str ? entry->value.str : "";
                else e.reals[key] = entry->value.real;
            }
        out.insert(out.begin(), e);
    }
    if (clear) Async_ClearRequests();
    return out;
}

// Everything the log console prints while it lives.
class LogCapture {
public:
    LogCapture() {
        Text().clear();
        Console_SetDebuggerSink([](const char* text, size_t n) { Text().append(text, n); });
    }
    ~LogCapture() { Console_SetDebuggerSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static std::string& Text() {
        static std::string text;
        return text;
    }
    static bool Has(const std::string& line) { return Text().find(line) != std::string::npos; }
};

// A temporary game folder (the bundle) that is also the current folder while it lives.
class GameFolder {
public:
    GameFolder() {
        char pattern[] = "/tmp/audio_test_XXXXXX";
        if (!mkdtemp(pattern)) return;
        root_ = std::filesystem::canonical(pattern).string();
        oldCwd_ = std::filesystem::current_path().string();
        Put("data.win", std::string("FORM"));
        if (chdir(root_.c_str()) != 0) root_.clear();
        Main_SetGameFileName(root_ + "/data.win");
        Main_ClearGameFileDirectory();
    }
    ~GameFolder() {
        Main_SetGameFileName("");
        Main_ClearGameFileDirectory();
        if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) std::perror("chdir");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    template <class Bytes>
    void Put(const std::string& name, const Bytes& bytes) const {
        std::ofstream(root_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_, oldCwd_;
};

}  // namespace audiotest
