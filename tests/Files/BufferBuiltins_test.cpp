// The buffer table and the buffer built-ins: index reuse and growth, argument
// checks and their messages, files, and asynchronous saves and loads in groups.
#include "BuiltinFixture.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Calls the buffer functions by their script names and compares the returned number, the buffer
// table and the pending error text with what is expected. The buffer table, the open async group,
// the request list at g_pHttpHead and the data structures are shared by the whole process, so
// SetUp and TearDown both clear them. The async tests queue work, then call a request's m_poll,
// and in one test m_process, by hand to look at the outcome before Async_ProcessEvents takes the
// request off the list.
class buffer_builtins : public BuiltinFixture {
protected:
    // The base fixture comes first, then the buffer functions are set up, then the shared tables
    // are emptied. The tests rely on this clean start: the first Create in a test must give index
    // 0.
    void SetUp() override {
        BuiltinFixture::SetUp();
        InitBufferFunctions();
        Buffer_FreeAll();
        Buffer_AsyncReset();
        Async_ClearRequests();
        DS_FreeAll();
    }
    void TearDown() override {
        Async_ClearRequests();
        Buffer_AsyncReset();
        Buffer_FreeAll();
        DS_FreeAll();
        BuiltinFixture::TearDown();
    }
    // The defaults make a 16-byte grow buffer without padding. The script function returns a real,
    // which is cast to the table index.
    static int Create(double size = 16, double kind = BUFFER_GROW, double alignment = 1) {
        return static_cast<int>(Call("buffer_create", {size, kind, alignment}).Real());
    }
    // Walks the request list, so 0 means that nothing has been queued yet or that every request
    // has been consumed.
    static int Pending() {
        int n = 0;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) ++n;
        return n;
    }
};

TEST_F(buffer_builtins, IndicesAreReusedLowestFirstAndTheTableDoubles) {
    // The first 32 buffers fill the table exactly. The next one gets index 32 and forces the
    // growth from 32 to 64 slots.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Create(), i);
    EXPECT_EQ(Buffer_SlotCount(), 32);
    EXPECT_EQ(Create(), 32);
    EXPECT_EQ(Buffer_SlotCount(), 64);
    Call("buffer_delete", {5});
    Call("buffer_delete", {9});
    EXPECT_EQ(Buffer_Get(5), nullptr);
    // With 5 and 9 free, the lowest index goes first. Once both are taken again, 0 to 32 are all
    // in use and the next is 33.
    EXPECT_EQ(Create(), 5);
    EXPECT_EQ(Create(), 9);
    EXPECT_EQ(Create(), 33);
    Call("buffer_delete", {1000});  // names nothing: silent
    EXPECT_EQ(TakeError(), "");
    // A use count above zero blocks deletion and the buffer must survive the attempt. The count is
    // put back to 0 at the end so that the buffer is no longer marked as in use when TearDown
    // runs.
    Buffer_Get(3)->m_UseCount = 1;
    Call("buffer_delete", {3});
    EXPECT_EQ(TakeError(), "Cannot delete buffer, it's in use");
    EXPECT_NE(Buffer_Get(3), nullptr);
    Buffer_Get(3)->m_UseCount = 0;
}

TEST_F(buffer_builtins, CreateChecks) {
    struct Case {
        double size, kind, alignment;
        const char* message;
    } cases[] = {
        {0.5, 1, 1, "buffer_create: Illegal size"},
        {3e9, 1, 1, "buffer_create: Illegal size"},
        // Size plus alignment past the 32-bit allocation size.
        {2147483647, BUFFER_FIXED, 1, "buffer_create: Illegal size"},
        {2147483647, BUFFER_WRAP, 8, "buffer_create: Illegal size"},
        {2147483647.0 - 100, BUFFER_GROW, 256, "buffer_create: Illegal size"},
        {8, 1, 0.5, "buffer_create: Illegal alignment size"},
        {8, 1, 1025, "buffer_create: Illegal alignment size"},
        {8, 7, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
    };
    // Each row breaks one rule. In the fifth, for example, 2147483547 bytes plus an alignment of
    // 256 makes 2147483803, which is past 2147483647, although the size alone would fit.
    for (const Case& c : cases) {
        Create(c.size, c.kind, c.alignment);
        EXPECT_EQ(TakeError(), c.message) << c.size << " " << c.kind << " " << c.alignment;
    }
    EXPECT_EQ(Buffer_Get(0), nullptr);  // nothing was made
    // 1024 is the largest alignment accepted, since 1025 is refused above, yet the buffer ends up
    // with an alignment of 1.
    int b = Create(8, BUFFER_FIXED, 1024);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Buffer_Get(b)->m_Alignment, 1);
    Call("buffer_create", {8, 1});
    EXPECT_EQ(TakeError(), "buffer_create: Illegal argument count");
    Call("buffer_create", {"8", 1, 1});
    EXPECT_EQ(TakeError(), "buffer_create: Illegal argument type");
}

TEST_F(buffer_builtins, ArgumentChecksAndMessages) {
    // Buffer b is valid in every row, so rows naming 77 or 99 fail on the index and the others
    // fail on the type, count or operation.
    int b = Create(4, BUFFER_FIXED);
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
        double result;
    };
    std::vector<Case> cases = {
        {"buffer_write", {b, 11, 5}, "Wrong twl type for buffer type", -1},
        {"buffer_write", {b, 1, "x"}, "Wrong twl type for buffer type", -1},
        {"buffer_write", {b, 13, 5}, "Wrong twl type for buffer type", -1},
        {"buffer_write", {77, 1, 5}, "Illegal Buffer Index", -1},
        {"buffer_write", {b, 1}, "Illegal argument count", -1},
        {"buffer_tell", {"b"}, "Illegal argument type", -1},
        {"buffer_copy", {b, 0, 4, b, 0}, "Source and Destination buffers can't be the same", 0},
        {"buffer_copy", {b, 0, 4, 99, 0}, "Illegal Source Buffer Index", 0},
        {"buffer_load", {"missing.bin"}, "Cannot load buffer file", -1},
        {"buffer_base64_decode", {5}, "Illegal argument type", -1},
        {"buffer_get_surface", {b, 0, 0, 0, 0}, "Error in buffer_get_surface(): surface does not exist", -1},
        {"buffer_set_surface", {99, 0, 0, 0, 0}, "Error in buffer_set_surface(): Illegal Buffer Index", -1},
        {"buffer_get_address", {99}, "buffer_get_address: Illegal Buffer Index", -12345},
        {"buffer_save_async", {99, "a.bin", 0, 4}, "Illegal Buffer Index", -1},
        {"buffer_load_async", {99, "a.bin", 0, 4}, "Illegal Buffer Index", -1},
    };
    // Each routine is called straight from the function table with a fresh Result, so both the
    // message and the exact return value can be checked. The failure value differs between
    // functions: -1 for many, 0 for buffer_copy and -12345 for buffer_get_address.
    for (Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        Result res;
        std::vector<Value> raw(c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&raw[i], &c.args[i].v);
        // Taking the error drops any text left by an earlier row, which would otherwise be
        // mistaken for this row's message.
        TakeError();
        g_BuiltinFunctions[id].routine(&res.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
        for (Value& v : raw) Value_Free(&v);
        EXPECT_EQ(TakeError(), c.message) << c.name;
        EXPECT_EQ(res.Real(), c.result) << c.name;
    }
}

TEST_F(buffer_builtins, ReadingWritingAndFiles) {
    int b = Create(4, BUFFER_FIXED);
    EXPECT_EQ(Call("buffer_write", {b, BUFFER_U32, 7}).Real(), 0.0);
    // The u32 has filled all four bytes, so one more byte has no room and the write returns -2,
    // while a read from the same place gives -3.
    EXPECT_EQ(Call("buffer_write", {b, BUFFER_U8, 1}).Real(), -2.0);
    EXPECT_EQ(Call("buffer_read", {b, BUFFER_U8}).Real(), -3.0);  // at the end
    EXPECT_EQ(Call("buffer_peek", {b, 0, BUFFER_U32}).Real(), 7.0);
    EXPECT_EQ(Call("buffer_tell", {b}).Real(), 4.0);
    EXPECT_EQ(Call("buffer_sizeof", {BUFFER_F64}).Real(), 8.0);
    EXPECT_EQ(Call("buffer_md5", {b, 0, 4}).Str().size(), 32u);
    // The u32 7 is stored low byte first as 07 00 00 00. Four bytes encode to eight characters,
    // the last two being padding.
    EXPECT_EQ(Call("buffer_base64_encode", {b, 0, 4}).Str(), "BwAAAA==");
    Call("buffer_save", {b, "out.bin"});
    // The length 4 is given explicitly because the expected text holds zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(Get(save + "out.bin"), std::string("\x07\0\0\0", 4));
    int loaded = static_cast<int>(Call("buffer_load", {"out.bin"}).Real());
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Buffer_Get(loaded)->m_Size, 4);
    EXPECT_EQ(Buffer_Get(loaded)->m_Position, 0);
    Put(save + "empty.bin", "");
    // An empty file still gives a valid index, with a buffer of size 0 behind it, so it can be
    // told from a failed load.
    int empty = static_cast<int>(Call("buffer_load", {"empty.bin"}).Real());
    ASSERT_GE(empty, 0);
    EXPECT_EQ(Buffer_Get(empty)->m_Size, 0);
    int decoded = static_cast<int>(Call("buffer_base64_decode", {"YWJj"}).Real());
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Call("buffer_read", {decoded, BUFFER_TEXT}).Str(), "abc");
    Call("buffer_load_ext", {b, "nothing.bin", 0});  // a missing file does nothing
    EXPECT_EQ(TakeError(), "");
}

TEST_F(buffer_builtins, ThreeSavesInOneGroupGiveOneRequestAndThreeFiles) {
    int b = Create(8, BUFFER_FIXED);
    for (int i = 0; i < 8; ++i) Call("buffer_poke", {b, i, BUFFER_U8, 'a' + i});
    Call("buffer_async_group_begin", {"slot1"});
    // While a group is open a queued save returns -1, and no error is meant by it. The single id
    // for all three saves comes from buffer_async_group_end.
    EXPECT_EQ(Call("buffer_save_async", {b, "one.bin", 0, 2}).Real(), -1.0);
    EXPECT_EQ(Call("buffer_save_async", {b, "two.bin", 2, 3}).Real(), -1.0);
    EXPECT_EQ(Call("buffer_save_async", {b, "three.bin", 5, 3}).Real(), -1.0);
    // The bytes are captured when the save is queued, so one.bin must later hold "ab" and not
    // "zb".
    Call("buffer_poke", {b, 0, BUFFER_U8, 'z'});  // after queueing: not in the file
    EXPECT_EQ(Pending(), 0);
    const int id = static_cast<int>(Call("buffer_async_group_end").Real());
    EXPECT_GE(id, 0);
    ASSERT_EQ(Pending(), 1);
    EXPECT_FALSE(std::filesystem::exists(save + "slot1/one.bin"));  // nothing before the step
    // The work and the result map, as the async pass makes them.
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    EXPECT_EQ(r->m_id, id);
    // This step writes the files, into a folder named after the group. m_process then builds the
    // map with id, status and error, and returns 72.
    r->m_poll(r);
    int32_t map = -1;
    EXPECT_EQ(r->m_process(r, r->m_user, &map), 72);
    ASSERT_GE(map, 0);
    CDS_Map* m = DS_GetMap(map);
    Arg kId("id"), kStatus("status"), kError("error");
    EXPECT_EQ(m->Find(&kId.v)->value.real, id);
    EXPECT_EQ(m->Find(&kStatus.v)->value.real, 1.0);
    EXPECT_EQ(m->Find(&kError.v)->value.real, 0.0);
    // The map came from calling m_process directly, so the test destroys it before the regular
    // event pass runs and removes the request.
    DS_DestroyMap(map);
    Async_ProcessEvents();
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(Get(save + "slot1/one.bin"), "ab");
    EXPECT_EQ(Get(save + "slot1/two.bin"), "cde");
    EXPECT_EQ(Get(save + "slot1/three.bin"), "fgh");
}

TEST_F(buffer_builtins, AsyncLoadsFillTheBufferAndFailuresTurnTheStatusToZero) {
    Put(save + "default/data.bin", "hello");
    int b = Create(1, BUFFER_FIXED);
    // Without an open group the call returns a request id at once and the file is looked for under
    // "default". The five bytes go in from offset 2, so even this fixed one-byte buffer has to
    // grow to at least 7.
    const int id = static_cast<int>(Call("buffer_load_async", {b, "data.bin", 2, -1}).Real());
    EXPECT_GE(id, 0);
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    r->m_poll(r);
    EXPECT_EQ(static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(r)->m_status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->m_pData) + 2, 5), "hello");  // grown to fit
    Async_ProcessEvents();

    // A missing file, and a buffer deleted before the step.
    Call("buffer_load_async", {b, "nope.bin", 0, -1});
    // The earlier request was consumed by Async_ProcessEvents, so the head of the list is the one
    // just queued.
    r = g_pHttpHead;
    r->m_poll(r);
    EXPECT_EQ(static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(r)->m_status, 0);
    Async_ProcessEvents();
    Call("buffer_load_async", {b, "data.bin", 0, -1});
    // The buffer disappears between queueing and polling. The poll has to cope with that and
    // report status 0, as it does for a missing file.
    Call("buffer_delete", {b});
    r = g_pHttpHead;
    r->m_poll(r);
    EXPECT_EQ(static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(r)->m_status, 0);
    Async_ProcessEvents();
    EXPECT_EQ(Pending(), 0);
}

TEST_F(buffer_builtins, GroupMisuseIsFatal) {
    int b = Create(4);
    Call("buffer_async_group_begin", {"has space"});
    EXPECT_EQ(TakeError(), "Group name should not contain whitespace or slash characters.");
    // The refused name opened no group, so the end finds nothing to match.
    Call("buffer_async_group_end");
    EXPECT_EQ(TakeError(), "no matching buffer_group_begin");
    Call("buffer_async_group_begin", {"g"});
    Call("buffer_async_group_begin", {"h"});
    EXPECT_EQ(TakeError(), "only one buffer group at a time");
    // The second begin was refused but group "g" stayed open. This end therefore complains about
    // empty content, not about a missing begin, and it closes the group so that the next begin can
    // work.
    Call("buffer_async_group_end");
    EXPECT_EQ(TakeError(), "no content in group to save");
    Call("buffer_async_group_begin", {"g"});
    Call("buffer_save_async", {b, "a.bin", 0, 4});
    Call("buffer_load_async", {b, "a.bin", 0, 4});
    EXPECT_EQ(TakeError(), "mixing async save and loads in the same group");
    // Option names are case-sensitive. An unknown one returns 0 and writes a log line, but raises
    // no error, as the last check shows.
    EXPECT_EQ(Call("buffer_async_group_option", {"subtitle", "Saving"}).Real(), 1.0);
    EXPECT_EQ(Call("buffer_async_group_option", {"Subtitle", "Saving"}).Real(), 0.0);
    EXPECT_NE(Log().find("unknown option Subtitle passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(buffer_builtins, ASaveAfterALoadInOneGroupIsRefused) {
    int b = Create(4);
    Call("buffer_async_group_begin", {"g"});
    EXPECT_EQ(Call("buffer_load_async", {b, "a.bin", 0, 4}).Real(), -1.0);
    EXPECT_EQ(TakeError(), "");
    // Both calls return -1, the accepted load as well as the refused save, so only the error text
    // tells them apart.
    EXPECT_EQ(Call("buffer_save_async", {b, "a.bin", 0, 4}).Real(), -1.0);
    EXPECT_EQ(TakeError(), "mixing async save and loads in the same group");
}

}  // namespace
