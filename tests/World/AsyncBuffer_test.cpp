// Asynchronous buffer saves and loads seen from a running game: a group of
// requests becomes one save-and-load event in the next game step, with its
// result map in async_load.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_Entry.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// What one save-and-load event found in async_load.
struct Seen {
    // The start value -2 matches neither -1, which async_load reads outside an event, nor -999,
    // which the reader below gives when it gets no number.
    double asyncLoad = -2;
    std::map<std::string, double> members;  // every key of the map, with its real value
};

// Reads async_load through the built-in variable lookup, as game code would. The result stays -999
// if the variable can't be read or holds no number, so a failed read can't pass for the -1 of "no
// map".
double AsyncLoadVariable(CInstance* self) {
    Value v;
    double d = -999;
    if (Variable_GetValue(self, Variable_FindBuiltIn("async_load"), ARRAY_INDEX_NONE, &v)) Value_GetNumber(&v, &d);
    Value_Free(&v);
    return d;
}

class AsyncBufferTest : public WorldTest {
protected:
    // A saver object with the save-and-load event (other 72, handler h0) and
    // one instance of it in the only room; a save area under a fresh folder.
    void SetUp() override {
        WorldTest::SetUp();
        char pattern[] = "/tmp/async_world_XXXXXX";
        // mkdtemp writes the folder's name over the six X's, so the pattern has to be a writable
        // array, not a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        // The data folder and the project name are set before the save area path is asked for, so
        // that save_ lies under root_ and TearDown removes it with the rest.
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        Main_SetProjectName("proj", false);
        Main_ClearSaveAreaPath();
        save_ = Main_GetSaveAreaPath();
        // The function table is emptied and filled again, because Call finds the buffer built-ins
        // in it by name.
        Code_Function_Free();
        InitTWLFunctions();
        Variable_InitBuiltIns();
        Buffer_FreeAll();
        Buffer_AsyncReset();
        Async_ClearRequests();
        DS_FreeAll();
        int saver = form_.addObject({.name = "o_saver", .events = {{ev_other, 72, {0}}}});
        form_.addRoom({.name = "room_a", .instances = {{.object = saver}}});
        // The handler copies the map into plain data while the event runs, since the map is
        // destroyed afterwards. A key that is no string is stored as "?", and a value that is no
        // real as -999.
        On(0, [this](CInstance* self, CInstance*) {
            Seen s;
            s.asyncLoad = AsyncLoadVariable(self);
            if (CDS_Map* m = DS_GetMap(static_cast<int32_t>(s.asyncLoad)))
                for (DSMapEntry* e = m->FindFirst(); e; e = m->Next(e))
                    s.members[e->key.Kind() == VALUE_STRING && e->key.str ? e->key.str : "?"] =
                        e->value.Kind() == VALUE_REAL ? e->value.real : -999;
            seen_.push_back(s);
        });
        Load();
        StartGame();
        Calls().clear();
    }
    void TearDown() override {
        // Pending requests are dropped first, while the buffers and maps they may refer to still
        // exist.
        Async_ClearRequests();
        Buffer_AsyncReset();
        Buffer_FreeAll();
        DS_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Code_Function_Free();
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // With an error_code a failed removal is ignored instead of throwing out of TearDown.
        std::filesystem::remove_all(root_, ec);
        WorldTest::TearDown();
    }
    // Runs a built-in by name with no self or other. The result is preset to -999, so a routine
    // that sets nothing is told apart from one that returns -1. The arguments are freed after the
    // call, so callers pass fresh values each time.
    double Call(const char* name, std::vector<Value> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return -999;
        Value result;
        Value_SetReal(&result, -999);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        double d = -999;
        Value_GetNumber(&result, &d);
        Value_Free(&result);
        for (Value& v : args) Value_Free(&v);
        return d;
    }
    static Value N(double d) {
        Value v;
        Value_SetReal(&v, d);
        return v;
    }
    static Value S(const char* text) {
        Value v;
        Value_SetString(&v, text);
        return v;
    }
    // A file that can't be opened gives an empty text, the same as an empty file.
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string BufferText(int b, int from, int n) {
        IBuffer* buffer = Buffer_Get(b);
        // The size is checked before the bytes are read: from 0 with n 8 needs a buffer of at
        // least 8 bytes.
        if (!buffer || buffer->m_Size < from + n) return "<short>";
        return std::string(reinterpret_cast<const char*>(buffer->m_pData) + from, static_cast<size_t>(n));
    }
    int LiveMaps() {
        int n = 0;
        // The table can hold freed slots below its count, so each one is tested.
        for (int i = 0; i < g_DSMaps.count; ++i) n += g_DSMaps.Valid(i) ? 1 : 0;
        return n;
    }
    // The first active instance is the saver, because the room holds no other.
    CInstance* Saver() { return Run_Room->m_Active.m_pFirst; }

    std::vector<Seen> seen_;
    std::string root_, save_;
};

TEST_F(AsyncBufferTest, ASaveGroupAndALoadGroupEachGiveOneEventInTheNextStep) {
    const std::map<std::string, double> keysOnly = {{"error", 0}, {"id", 0}, {"status", 0}};
    // Sets every value to 0, so that comparing with keysOnly tests the names alone; the ids differ
    // from group to group.
    auto keys = [](const std::map<std::string, double>& m) {
        std::map<std::string, double> k;
        for (const auto& [name, value] : m) k[name] = 0;
        return k;
    };
    const int b = static_cast<int>(Call("buffer_create", {N(8), N(BUFFER_FIXED), N(1)}));
    // Fills the buffer with the bytes "abcdefgh", without a terminator.
    for (int i = 0; i < 8; ++i) Call("buffer_poke", {N(b), N(i), N(BUFFER_U8), N('a' + i)});

    // Three saves in one group: nothing happens until the group ends and a step runs.
    Call("buffer_async_group_begin", {S("slot1")});
    // Offset and size cut the eight bytes into "ab" (0, 2), "cde" (2, 3) and "fgh" (5, 3). Inside
    // a group each request returns -1; the id comes from the group's end.
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("one.bin"), N(0), N(2)}), -1);
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("two.bin"), N(2), N(3)}), -1);
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("three.bin"), N(5), N(3)}), -1);
    const double saveId = Call("buffer_async_group_end");
    EXPECT_GE(saveId, 0);
    EXPECT_TRUE(seen_.empty());
    EXPECT_FALSE(std::filesystem::exists(save_ + "slot1/one.bin"));
    // Counted before the step, so an equal count after it shows that the event's map was freed.
    const int mapsBefore = LiveMaps();

    DoAStep();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_GE(seen_[0].asyncLoad, 0);
    EXPECT_EQ(keys(seen_[0].members), keysOnly);
    EXPECT_EQ(seen_[0].members["id"], saveId);
    EXPECT_EQ(seen_[0].members["status"], 1);
    EXPECT_EQ(seen_[0].members["error"], 0);
    EXPECT_EQ(Get(save_ + "slot1/one.bin"), "ab");
    EXPECT_EQ(Get(save_ + "slot1/two.bin"), "cde");
    EXPECT_EQ(Get(save_ + "slot1/three.bin"), "fgh");
    // Outside the event async_load names no map, and the event's map is gone.
    EXPECT_EQ(AsyncLoadVariable(Saver()), -1);
    EXPECT_EQ(LiveMaps(), mapsBefore);
    // A further step must not deliver the finished group again.
    DoAStep();
    EXPECT_EQ(seen_.size(), 1u);

    // The same three files loaded back in one group, into a second buffer.
    const int c = static_cast<int>(Call("buffer_create", {N(1), N(BUFFER_GROW), N(1)}));
    Call("buffer_async_group_begin", {S("slot1")});
    // Size -1 loads the whole file. The offsets 0, 2 and 5 put the pieces back side by side, and
    // the one-byte buffer has to grow to 8 bytes to hold them.
    EXPECT_EQ(Call("buffer_load_async", {N(c), S("one.bin"), N(0), N(-1)}), -1);
    EXPECT_EQ(Call("buffer_load_async", {N(c), S("two.bin"), N(2), N(-1)}), -1);
    EXPECT_EQ(Call("buffer_load_async", {N(c), S("three.bin"), N(5), N(-1)}), -1);
    const double loadId = Call("buffer_async_group_end");
    EXPECT_GT(loadId, saveId);
    DoAStep();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(keys(seen_[1].members), keysOnly);
    EXPECT_EQ(seen_[1].members["id"], loadId);
    EXPECT_EQ(seen_[1].members["status"], 1);
    EXPECT_EQ(BufferText(c, 0, 8), "abcdefgh");
    EXPECT_EQ(AsyncLoadVariable(Saver()), -1);

    // A load group with a missing file still gives its one event, with status 0.
    Call("buffer_async_group_begin", {S("slot1")});
    Call("buffer_load_async", {N(c), S("one.bin"), N(0), N(-1)});
    Call("buffer_load_async", {N(c), S("missing.bin"), N(0), N(-1)});
    const double failedId = Call("buffer_async_group_end");
    DoAStep();
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[2].members["id"], failedId);
    EXPECT_EQ(seen_[2].members["status"], 0);
    // The missing file shows only in the status, not as a runtime error.
    EXPECT_EQ(LastError(), "");
}

// Covers a step with no request pending: it runs no event and leaves async_load at -1.
TEST_F(AsyncBufferTest, AsyncLoadIsMinusOneOutsideAnAsyncEvent) {
    EXPECT_EQ(AsyncLoadVariable(Saver()), -1);
    DoAStep();
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(AsyncLoadVariable(Saver()), -1);
}

}  // namespace
