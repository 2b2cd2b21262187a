// HTTP requests and the http_* built-ins against a server of the test's own on
// the loopback: bodies with and without a length, large, failed and redirected
// replies, header maps, progress events, posts, bodies from buffers, replies
// into buffers and files, the eight-worker limit, and the refused inputs.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinFixture.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/Http_Requests.h"
#include "Files/Support/Support_Data_Structures.h"
#include "HttpTestServer.h"

namespace {

// One delivered event, copied before its map is destroyed.
struct Event {
    int kind = 0;
    // CopyMap sorts the entries by value: strings go to `texts`, and what Value_GetNumber accepts
    // goes to `reals`. Whether "result" is text or a number therefore decides which of the two
    // holds it.
    std::map<std::string, std::string> texts;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> headers;  // the "response_headers" map's string entries
    bool hasHeaders = false;

    // A missing key gives a number no test expects, because 0 would pass for the status of a
    // successful transfer.
    double Real(const std::string& key) const {
        auto it = reals.find(key);
        return it == reals.end() ? -12345.0 : it->second;
    }
    std::string Text(const std::string& key) const {
        auto it = texts.find(key);
        return it == texts.end() ? "<none>" : it->second;
    }
    // Final and Finals use this to pass over the interim events. A finished reply into a buffer
    // also carries sizeDownloaded, but its status is not 1.
    bool Progress() const { return Real("status") == 1.0 && reals.count("sizeDownloaded") && !texts.count("result"); }
};

// Holds the events in order of delivery, progress events included, and lasts across tests, so
// SetUp clears it.
std::vector<Event>& Events() {
    static std::vector<Event> events;
    return events;
}

// An unknown map id leaves both outputs untouched. Entries whose key is not a string are skipped,
// a null string counts as "", and values that are neither text nor number are dropped.
void CopyMap(int32_t id, std::map<std::string, std::string>* texts, std::map<std::string, double>* reals) {
    CDS_Map* map = DS_GetMap(id);
    if (!map) return;
    for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
        if (e->key.Kind() != VALUE_STRING) continue;
        const std::string key = e->key.str ? e->key.str : "";
        if (e->value.Kind() == VALUE_STRING) (*texts)[key] = e->value.str ? e->value.str : "";
        else if (double d; Value_GetNumber(&e->value, &d)) (*reals)[key] = d;
    }
}

void Observe(int32_t kind, int32_t map) {
    Event e;
    e.kind = kind;
    CopyMap(map, &e.texts, &e.reals);
    auto it = e.reals.find("response_headers");
    // The entry is a number naming a second map, which is copied here because it is gone right
    // after the event. hasHeaders records that the map existed, even if it was empty.
    if (it != e.reals.end() && DS_GetMap(int32_t(it->second))) {
        std::map<std::string, double> ignored;
        CopyMap(int32_t(it->second), &e.headers, &ignored);
        e.hasHeaders = true;
    }
    Events().push_back(e);
}

// Walks the linked list of live requests; null means that the record has been deleted or was never
// made.
HTTP_REQ_CONTEXT* Record(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

// Gives each test its own server and an observer that collects the delivered events. The server is
// a member, so it outlives TearDown, where the remaining requests are cleared.
class http_requests : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        // Requests left over from before are dropped ahead of the observer's installation, so they
        // cannot add events to this test.
        Async_ClearRequests();
        Events().clear();
        Async_SetEventObserver(Observe);
        // Some tests lower the timeouts or the reply limit; TearDown restores this copy.
        saved_ = g_HttpSettings;
        ASSERT_NE(server_.Port(), 0);
    }
    void TearDown() override {
        g_HttpSettings = saved_;
        // Lets transfers still stopped in the server run on before their requests are cleared; 100
        // is more than any test here holds.
        server_.Release(100);
        Async_ClearRequests();
        Async_SetEventObserver(nullptr);
        Buffer_FreeAll();
        BuiltinFixture::TearDown();
    }

    // Runs asynchronous passes, as steps do, until `done` holds (a failure
    // after a minute: a hang must not stop the suite; no time is asserted).
    static bool PumpUntil(const std::function<bool()>& done) {
        // A steady clock, so that a change of the system time can neither shorten nor stretch the
        // limit.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            Async_ProcessEvents();
            // Tested after each pass, so even a condition that already holds costs one pass, which
            // may deliver further events.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The final (non-progress) event of request `id`, pumping until it comes.
    static Event Final(int32_t id) {
        // On a timeout this default event is returned, and its getters give the missing-key
        // values. The failure is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        Event found;
        const bool came = PumpUntil([&] {
            // The search covers all stored events, so a result delivered during an earlier pump is
            // found as well.
            for (const Event& e : Events())
                if (e.Real("id") == id && !e.Progress()) {
                    found = e;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(came) << "no result for request " << id;
        return found;
    }
    // The final events of the requests, pumping until every one has come.
    static std::vector<Event> Finals(const std::vector<int32_t>& ids) {
        // Results stand in the order of `ids`, whatever order they arrived in.
        std::vector<Event> found(ids.size());
        const bool came = PumpUntil([&] {
            // Counted afresh on each pass, and the break below takes one event per id, so no
            // request is counted twice.
            size_t have = 0;
            for (size_t i = 0; i < ids.size(); ++i)
                for (const Event& e : Events())
                    if (e.Real("id") == ids[i] && !e.Progress()) {
                        found[i] = e;
                        ++have;
                        break;
                    }
            return have == ids.size();
        });
        EXPECT_TRUE(came) << "not every request had its result";
        return found;
    }
    // A refused call returns -1, so tests that need a running request check for a non-negative id.
    static int32_t Id(const Result& r) { return int32_t(r.Real()); }

    // The caller owns the map and has to destroy it with DS_DestroyMap.
    static int32_t HeaderMap(std::initializer_list<std::pair<const char*, const char*>> entries) {
        const int32_t map = DS_CreateMap();
        for (const auto& [k, v] : entries) DS_MapAddString(map, k, v);
        return map;
    }

    HttpTestServer server_;
    HttpSettings saved_;
};

TEST_F(http_requests, RepliesOfEveryShapeReachTheEvent) {
    struct Case {
        const char* target;
        const char* result;
        double httpStatus;
        double status;
    };
    const Case cases[] = {
        {"/len", "hello", 200, 0},
        {"/chunked", "chunk1-chunk2", 200, 0},
        {"/missing", "not found here", 404, 0},  // a failed reply still delivers its body
        {"/redirect", "hello", 200, 0},          // followed to its target
        {"/empty", "", 200, -1},                 // nothing received: status -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Only /chunked takes a token. Those released for the other targets stay unused, which is
        // harmless as tokens add up.
        server_.Release(1);  // /chunked stops half-way otherwise
        const int32_t id = Id(Call("http_get", {server_.Url(c.target)}));
        // Stops at once on a refused request, since Final would otherwise pump for a minute
        // waiting for an id that never comes.
        ASSERT_GE(id, 0);
        const Event e = Final(id);
        EXPECT_EQ(e.kind, 62);
        EXPECT_EQ(e.Text("url"), server_.Url(c.target));
        EXPECT_EQ(e.Text("result"), c.result);
        EXPECT_EQ(e.Real("http_status"), c.httpStatus);
        EXPECT_EQ(e.Real("status"), c.status);
        EXPECT_TRUE(e.hasHeaders);
        EXPECT_EQ(e.headers.count("Location"), 0u) << "the headers are the final reply's";
        EXPECT_EQ(Record(id), nullptr) << "the record is deleted after its event";
    }

    // A body larger than the first block is received whole.
    const Event large = Final(Id(Call("http_get", {server_.Url("/large")})));
    // The size is compared first because its failure message is readable; the EXPECT_TRUE below
    // keeps two bodies of 307200 bytes out of the output.
    EXPECT_EQ(large.Text("result").size(), HttpTestServer::LargeBody().size());
    EXPECT_TRUE(large.Text("result") == HttpTestServer::LargeBody());
}

TEST_F(http_requests, HeaderMapKeepsFirstValuesAndOnlyNameColonSpaceLines) {
    const Event e = Final(Id(Call("http_get", {server_.Url("/headers")})));
    ASSERT_TRUE(e.hasHeaders);
    // The server sends X-Twice twice, and the later "second" must not overwrite the first value.
    EXPECT_EQ(e.headers.at("X-Twice"), "first");
    EXPECT_EQ(e.headers.at("X-Single"), "one");
    // The body is the single byte "h".
    EXPECT_EQ(e.headers.at("Content-Length"), "1");
    // "X-Tight:no-space" lacks the space after its colon, so it may appear neither under its name
    // nor as a whole line.
    EXPECT_EQ(e.headers.count("X-Tight"), 0u);
    EXPECT_EQ(e.headers.count("X-Tight:no-space"), 0u);
    for (const auto& [key, value] : e.headers) EXPECT_EQ(key.find("HTTP/"), std::string::npos) << "status line";
    // The header map goes with the record, right after the event.
    EXPECT_EQ(DS_GetMap(int32_t(e.Real("response_headers"))), nullptr);
}

TEST_F(http_requests, ABodyArrivingSlowlyReportsProgress) {
    struct Case {
        const char* target;
        double contentLength;  // in the progress events
        double received;       // what the first half was
        const char* result;
    };
    // /slow announces 10 bytes and sends "12345" first, so 5 are received. /chunked has no total,
    // hence -1, and its first chunk counts as the 7 bytes of "chunk1-" without the chunk framing.
    for (const Case c : {Case{"/slow", 10, 5, "1234567890"}, Case{"/chunked", -1, 7, "chunk1-chunk2"}}) {
        SCOPED_TRACE(c.target);
        Events().clear();
        const int32_t id = Id(Call("http_get", {server_.Url(c.target)}));
        // The server holds the second half until the test has seen the first.
        ASSERT_TRUE(PumpUntil([&] {
            for (const Event& e : Events())
                if (e.Real("id") == id && e.Progress() && e.Real("sizeDownloaded") == c.received) return true;
            return false;
        }));
        // The reference is good only until the next pump, because a new event may move the
        // vector's storage; the checks therefore come before Final.
        const Event& progress = Events().back();
        EXPECT_EQ(progress.kind, 62);
        EXPECT_EQ(progress.Real("contentLength"), c.contentLength);
        EXPECT_EQ(progress.Text("url"), server_.Url(c.target));
        // The five are id, url, status, contentLength and sizeDownloaded; the sum fails if an
        // entry is added.
        EXPECT_EQ(progress.reals.size() + progress.texts.size(), 5u);
        server_.Release(1);
        EXPECT_EQ(Final(id).Text("result"), c.result);
    }
}

TEST_F(http_requests, PostsAndBodiesFromBuffersSendExactlyTheirBytes) {
    const Event post = Final(Id(Call("http_post_string", {server_.Url("/echo"), "a=1&b=2"})));
    // /echo answers with the content type, a bar and the body, so one comparison covers both.
    EXPECT_EQ(post.Text("result"), "application/x-www-form-urlencoded|a=1&b=2");
    EXPECT_EQ(server_.Requests().back().method, "POST");

    const int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(buffer);
    std::memcpy(b->GetData(), "abcdefXYZ", 9);
    // Nine of the 16 bytes are marked as used, so the cases below can tell the written part from
    // the whole buffer.
    b->m_Position = b->m_UsedSize = 9;
    struct Case {
        const char* length;  // the Content-Length entry, null for none
        const char* sent;
    };
    // "6" sends the first six of the nine bytes, no length sends all nine, and "1000" is cut to
    // m_Size, which the null in `sent` stands for.
    for (const Case c : {Case{"6", "abcdef"}, Case{nullptr, "abcdefXYZ"}, Case{"1000", nullptr}}) {
        SCOPED_TRACE(c.length ? c.length : "no length");
        const int32_t headers =
            c.length ? HeaderMap({{"Content-Length", c.length}, {"X-Kind", "test"}}) : HeaderMap({{"X-Kind", "test"}});
        const Event e = Final(Id(Call("http_request", {server_.Url("/echo"), "PUT", headers, buffer})));
        // Taken after Final: the server records a request before it answers, so the last entry is
        // this one.
        const HttpTestServer::Request sent = server_.Requests().back();
        EXPECT_EQ(sent.method, "PUT");
        if (c.sent) EXPECT_EQ(sent.body, c.sent);
        // A declared length past the buffer's end is cut to the buffer.
        else EXPECT_EQ(sent.body.size(), size_t(b->m_Size));
        // Nothing stands before the bar, so http_request adds no content type of its own, unlike
        // http_post_string above.
        EXPECT_EQ(e.Text("result").substr(0, 1), "|");
        DS_DestroyMap(headers);
    }

    // A string body is sent as its text.
    const int32_t none = HeaderMap({});
    EXPECT_EQ(Final(Id(Call("http_request", {server_.Url("/echo"), "POST", none, "text body"}))).Text("result"),
              "|text body");
    DS_DestroyMap(none);
}

TEST_F(http_requests, RepliesGoIntoAnEmptyBufferOrASaveFile) {
    // Four bytes are too few for "hello", so the buffer has to grow to take the reply.
    const int32_t buffer = Buffer_Create(4, BUFFER_GROW, 1);
    const int32_t headers = HeaderMap({});
    const Event e = Final(Id(Call("http_request", {server_.Url("/len"), "GET", headers, buffer})));
    DS_DestroyMap(headers);
    // For a buffer the result is a number, here 5, and the text is read from the buffer itself.
    EXPECT_EQ(e.Real("result"), 5.0);
    EXPECT_EQ(e.Real("status"), 0.0);
    EXPECT_EQ(e.Real("contentLength"), 5.0);
    EXPECT_EQ(e.Real("sizeDownloaded"), 5.0);
    IBuffer* b = Buffer_Get(buffer);
    // The position ends just behind the last byte received.
    EXPECT_EQ(b->m_Position, 5);
    EXPECT_EQ(std::string(static_cast<const char*>(b->GetData()), 5), "hello");

    const Event file = Final(Id(Call("http_get_file", {server_.Url("/large"), "downloads/big.txt"})));
    // For a file the result is the full path in the save area, not the body.
    EXPECT_EQ(file.Text("result"), save + "downloads/big.txt");
    EXPECT_EQ(file.Real("status"), 0.0);
    EXPECT_TRUE(Get(save + "downloads/big.txt") == HttpTestServer::LargeBody());
    // A name the save area refuses starts nothing.
    EXPECT_EQ(Call("http_get_file", {server_.Url("/len"), "../outside.txt"}).Real(), -1.0);
}

TEST_F(http_requests, TheNinthRequestWaitsAndWaitingOnesStartOldestFirst) {
    std::vector<int32_t> held;
    // /hold sends nothing until it is released, so these eight keep all the workers busy; the
    // query marks each one.
    for (int i = 0; i < 8; ++i) held.push_back(Id(Call("http_get", {server_.Url("/hold?n=" + std::to_string(i))})));
    const int32_t ninth = Id(Call("http_get", {server_.Url("/len?n=8")}));
    const int32_t tenth = Id(Call("http_get", {server_.Url("/len?n=9")}));
    // Waiting for all eight to stop in the server makes the counts below stable: nothing finishes
    // until the test releases it.
    ASSERT_TRUE(PumpUntil([&] { return server_.Waiting() == 8; }));
    EXPECT_EQ(Http_WorkerCount(), 8);
    EXPECT_EQ(Record(ninth)->m_state, HTTP_STATE_WAIT_GET);
    EXPECT_EQ(Record(tenth)->m_state, HTTP_STATE_WAIT_GET);
    EXPECT_EQ(server_.Requests().size(), 8u);

    // One place frees: the older waiting request takes it, the younger waits on.
    server_.Release(1);
    ASSERT_TRUE(PumpUntil([&] {
        HTTP_REQ_CONTEXT* r = Record(ninth);
        // A null record counts as started, because the request may already have ended and been
        // deleted.
        if (r && r->m_state == HTTP_STATE_WAIT_GET) return false;
        EXPECT_EQ(Record(tenth)->m_state, HTTP_STATE_WAIT_GET);
        return true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return server_.Requests().size() >= 9; }));
    // Requests are kept in order of arrival, so index 8 is the ninth, whose query is n=8.
    EXPECT_EQ(server_.Requests()[8].target, "/len?n=8");
    server_.Release(7);
    EXPECT_EQ(Final(tenth).Text("result"), "hello");
    // Many of these results may have come while the tenth was awaited; Final finds them among the
    // stored events.
    for (int32_t id : held) EXPECT_EQ(Final(id).Text("result"), "held");
    ASSERT_EQ(server_.Requests().size(), 10u);
    EXPECT_EQ(server_.Requests()[9].target, "/len?n=9");
    EXPECT_EQ(Http_WorkerCount(), 0);
}

TEST_F(http_requests, RefusedUrlsAndHeadersStartNothing) {
    // The counter is compared again at the end to show that a refused call uses up no id.
    const int32_t before = g_HttpRequestCounter;
    // The upper-case scheme and the leading space are in the list because the scheme must stand in
    // lower case at the very start.
    for (const char* url : {"ftp://127.0.0.1/len", "HTTP://127.0.0.1/len", "file:///etc/passwd", "", " http://x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Call("http_get", {url}).Real(), -1.0);
        EXPECT_EQ(Call("http_post_string", {url, "a"}).Real(), -1.0);
        EXPECT_EQ(Call("http_get_file", {url, "f.txt"}).Real(), -1.0);
        EXPECT_EQ(Call("http_request", {url, "GET", -1, ""}).Real(), -1.0);
    }
    EXPECT_EQ(Call("http_get", {5.0}).Real(), -1.0);
    // The break may be in the value or in the name, and a lone \n or \r is refused just like the
    // pair.
    for (auto entry :
         {std::pair{"X-Bad", "a\r\nInjected: 1"}, std::pair{"X-Bad\nInjected", "1"}, std::pair{"X-Bad", "a\rb"}}) {
        const int32_t headers = HeaderMap({entry});
        EXPECT_EQ(Call("http_request", {server_.Url("/echo"), "POST", headers, "body"}).Real(), -1.0);
        EXPECT_NE(TakeError().find("line break"), std::string::npos);
        DS_DestroyMap(headers);
    }
    // A body naming no buffer: nothing to write the reply into.
    EXPECT_EQ(Call("http_request", {server_.Url("/len"), "GET", -1, 999.0}).Real(), -1.0);
    EXPECT_EQ(g_HttpRequestCounter, before);
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_TRUE(server_.Requests().empty());

    // Two requests in one step take consecutive ids.
    const int32_t a = Id(Call("http_get", {server_.Url("/len")}));
    EXPECT_EQ(Id(Call("http_get", {server_.Url("/len")})), a + 1);
}

TEST_F(http_requests, AFailedConnectionIsLoggedAndStillDelivered) {
    // A port nobody listens on: the server's, once it is closed.
    std::string url;
    {
        // The inner scope ends before the request is made, and the destructor closes the port, so
        // the connection is refused.
        HttpTestServer closed;
        url = closed.Url("/len");
    }
    const Event e = Final(Id(Call("http_get", {url})));
    EXPECT_EQ(e.Real("status"), -1.0);
    EXPECT_EQ(e.Real("http_status"), 0.0);
    EXPECT_EQ(e.Text("result"), "");
    EXPECT_NE(Log().find("HttpError:"), std::string::npos) << Log();
}

TEST_F(http_requests, GameEndDeletesARequestWhoseWorkerStillRuns) {
    const int32_t id = Id(Call("http_get", {server_.Url("/hold")}));
    // The request must have reached the server, or the clear would not meet a transfer in
    // progress.
    ASSERT_TRUE(PumpUntil([&] { return server_.Waiting() == 1; }));
    ASSERT_NE(Record(id), nullptr);
    Async_ClearRequests();  // cuts the transfer short and joins its worker
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(Http_WorkerCount(), 0);
    Http_ReapWorkers();
    // A request deleted this way gets no final event, not even a failed one, and the reap above
    // must not produce one later.
    EXPECT_TRUE(Events().empty());
}

TEST_F(http_requests, StalledServersEndWithTheFailureEventAndLaterRequestsStillStart) {
    // Ends each stalled transfer after 300 ms; /silent and the others would hold on for as long as
    // the server runs.
    g_HttpSettings.totalTimeoutMs = 300;
    struct Case {
        const char* target;
        double httpStatus;
        const char* result;  // what came before the stall
    };
    const Case cases[] = {
        {"/silent", 0, ""},                 // accepts and never answers
        {"/cutstatus", 0, ""},              // stops inside the status line
        {"/shortbody", 200, "0123456789"},  // 97 bytes short of its length
    };
    // Eight stalled transfers take every worker; the ninth waits for one of them.
    std::vector<int32_t> ids;
    // i % 3 deals the cases out in turn: /silent and /cutstatus three times each, /shortbody
    // twice.
    for (int i = 0; i < 8; ++i)
        ids.push_back(
            Id(Call("http_get", {server_.Url(std::string(cases[i % 3].target) + "?n=" + std::to_string(i))})));
    // This request waits while the stalled ones use up their 300 ms and must still succeed, so the
    // limit may not be counted from the call.
    ids.push_back(Id(Call("http_get", {server_.Url("/len")})));
    const std::vector<Event> finals = Finals(ids);
    ASSERT_EQ(finals.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(cases[i % 3].target);
        EXPECT_EQ(finals[i].Real("status"), -1.0);
        EXPECT_EQ(finals[i].Real("http_status"), cases[i % 3].httpStatus);
        // /shortbody keeps its status of 200 and its ten bytes although it failed; the other two
        // never completed a status line.
        EXPECT_EQ(finals[i].Text("result"), cases[i % 3].result);
    }
    EXPECT_EQ(finals[8].Text("result"), "hello") << "a later request still starts and ends";
    EXPECT_EQ(finals[8].Real("status"), 0.0);
    EXPECT_NE(Log().find("HttpError:"), std::string::npos);
    EXPECT_EQ(Http_WorkerCount(), 0);
}

// The low-speed limit is counted in whole seconds: this test takes about one.
TEST_F(http_requests, AServerThatSendsNothingIsEndedByTheLowSpeedLimit) {
    g_HttpSettings.lowSpeedSeconds = 1;
    const Event e = Final(Id(Call("http_get", {server_.Url("/silent")})));
    EXPECT_EQ(e.Real("status"), -1.0);
    EXPECT_NE(Log().find("HttpError:"), std::string::npos);
}

TEST_F(http_requests, AFailedTransferIsDeliveredAsFailedWithTheBytesThatCame) {
    // /endless sends blocks of 16384 bytes: six make 98304 and seven 114688, so the limit falls
    // inside the seventh and the kept size must be cut to exactly 100000.
    g_HttpSettings.maxReply = 100000;
    struct Case {
        const char* target;
        size_t size;  // of the result
        const char* log;
    };
    for (const Case c : {Case{"/cutclose", 10, "HttpError:"}, Case{"/endless", 100000, "the largest kept"}}) {
        SCOPED_TRACE(c.target);
        // The log is emptied for each case, so a message from the previous one cannot satisfy the
        // check.
        Log().clear();
        const Event e = Final(Id(Call("http_get", {server_.Url(c.target)})));
        EXPECT_EQ(e.Real("status"), -1.0) << "cut short is no success";
        EXPECT_EQ(e.Real("http_status"), 200.0) << "what the server said";
        EXPECT_EQ(e.Text("result").size(), c.size);
        EXPECT_EQ(e.Text("result").substr(0, 10), c.size == 10 ? "0123456789" : std::string(10, 'x'));
        EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
    // Into a buffer: the bytes that came, reported failed.
    const int32_t buffer = Buffer_Create(4, BUFFER_GROW, 1);
    const int32_t headers = HeaderMap({});
    const Event e = Final(Id(Call("http_request", {server_.Url("/cutclose"), "GET", headers, buffer})));
    DS_DestroyMap(headers);
    EXPECT_EQ(e.Real("status"), -1.0);
    // Counts the bytes that came, not the 1000 the server announced.
    EXPECT_EQ(e.Real("sizeDownloaded"), 10.0);
    EXPECT_EQ(std::string(static_cast<const char*>(Buffer_Get(buffer)->GetData()), 10), "0123456789");
}

TEST_F(http_requests, HttpGetFileNeverReplacesAnEarlierDownloadWithAFailedOne) {
    g_HttpSettings.maxReply = 100000;
    const std::string path = save + "dl/kept.txt";
    // A good download comes first, so that there is a file for the failing ones to leave alone.
    ASSERT_EQ(Final(Id(Call("http_get_file", {server_.Url("/len"), "dl/kept.txt"}))).Real("status"), 0.0);
    ASSERT_EQ(Get(path), "hello");
    std::string refused;
    {
        HttpTestServer closed;
        refused = closed.Url("/len");
    }
    // Four ways to fail: cut short, a complete 404 reply, a reply over the limit and no
    // connection. The 404 counts as failed here, while http_get reports status 0 for it.
    for (const std::string& url :
         {server_.Url("/cutclose"), server_.Url("/missing"), server_.Url("/endless"), refused}) {
        SCOPED_TRACE(url);
        const Event e = Final(Id(Call("http_get_file", {url, "dl/kept.txt"})));
        EXPECT_EQ(e.Real("status"), -1.0);
        // The path is reported on failure too, so only the status tells whether the file is new.
        EXPECT_EQ(e.Text("result"), path);
        EXPECT_EQ(Get(path), "hello") << "the earlier download is kept";
    }
    // /large has 307200 bytes and would be cut at the lowered limit. With the saved limit back it
    // must replace the old file, which shows that keeping it is tied to failure.
    g_HttpSettings.maxReply = saved_.maxReply;
    ASSERT_EQ(Final(Id(Call("http_get_file", {server_.Url("/large"), "dl/kept.txt"}))).Real("status"), 0.0);
    EXPECT_TRUE(Get(path) == HttpTestServer::LargeBody());
}

TEST_F(http_requests, AMethodHoldingALineBreakIsRefused) {
    const int32_t before = g_HttpRequestCounter;
    const int32_t headers = HeaderMap({});
    // A pair, a lone \n and a lone \r: each could end the request line early and start a header of
    // its own.
    for (const char* method : {"GET / HTTP/1.1\r\nX: y", "GET\n", "PO\rST"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(Call("http_request", {server_.Url("/echo"), method, headers, "body"}).Real(), -1.0);
        EXPECT_NE(TakeError().find("line break"), std::string::npos);
    }
    DS_DestroyMap(headers);
    // As with refused URLs, no id is used and no record is left in the list.
    EXPECT_EQ(g_HttpRequestCounter, before);
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(http_requests, AReplyHeaderLineWithoutAColonIsSkipped) {
    const Event e = Final(Id(Call("http_get", {server_.Url("/nocolon")})));
    EXPECT_EQ(e.Real("status"), 0.0);
    EXPECT_EQ(e.Real("http_status"), 200.0);
    EXPECT_EQ(e.Text("result"), "hello");
    ASSERT_TRUE(e.hasHeaders);
    // X-After follows the line without a colon, so finding it shows that the reader goes on past
    // that line.
    EXPECT_EQ(e.headers.count("X-After"), 1u);
}

}  // namespace
