// The HTTP built-ins: each starts a request and returns its id at once (-1
// when none was started); the reply arrives as the HTTP event (62) with a map
// in async_load carrying the same id.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Register.h"
#include "Files/IO/Http_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_File.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t EVENT_HTTP = 62;
constexpr size_t SAVE_PATH_SIZE = 1024;

const char* TextArg(int argc, Value* args, int i) {
    if (i >= argc || !args || args[i].Kind() != VALUE_STRING) return nullptr;
    return args[i].str ? args[i].str : "";
}

// The URL argument when it is a string beginning with "http://" or "https://".
const char* UrlArg(int argc, Value* args) {
    const char* url = TextArg(argc, args, 0);
    return Http_IsHttpUrl(url) ? url : nullptr;
}

const char* Url(const HTTP_REQ_CONTEXT* r) { return r->m_url ? r->m_url : ""; }

// A reply the game gets as a success: some bytes, and a transfer that did not
// fail (a cut one carries only what came before the failure).
bool Delivered(const HTTP_REQ_CONTEXT* r) { return !r->m_failed && r->m_received > 0; }

int32_t HttpResult_Text(HTTP_REQ_CONTEXT* r, void*, int32_t* outMap) {
    const char* none = nullptr;
    // The block holds one byte more than the reply, a zero: a body with zero
    // bytes in it ends at the first of them.
    std::string text;
    if (r->m_data && r->m_received > 0)
        text.assign(reinterpret_cast<const char*>(r->m_data),
                    strnlen(reinterpret_cast<const char*>(r->m_data), size_t(r->m_received)));
    *outMap = DS_MapCreateFromPairs(6, "id", double(r->m_id), none, "url", 0.0, Url(r), "result", 0.0, text.c_str(),
                                    "http_status", double(r->m_httpStatus), none, "response_headers",
                                    double(r->m_responseHeaders), none, "status", Delivered(r) ? 0.0 : -1.0, none);
    return EVENT_HTTP;
}

// Only a whole transfer that the server answered with success becomes the file:
// a failed or cut transfer, or an error page, never replaces an earlier download.
// The file is written beside its place and renamed over it once whole.
int32_t HttpResult_File(HTTP_REQ_CONTEXT* r, void* user, int32_t* outMap) {
    const char* none = nullptr;
    auto* path = static_cast<char*>(user);
    bool written = false;
    if (!r->m_failed && r->m_httpStatus >= 200 && r->m_httpStatus < 300) {
        File_CreateDirectoryOfPath(path);
        written = LoadSave_WriteWholeFile(path, r->m_data, size_t(r->m_received));
    }
    *outMap = DS_MapCreateFromPairs(6, "id", double(r->m_id), none, "url", 0.0, Url(r), "result", 0.0, path,
                                    "http_status", double(r->m_httpStatus), none, "response_headers",
                                    double(r->m_responseHeaders), none, "status", written ? 0.0 : -1.0, none);
    return EVENT_HTTP;
}

void HttpResult_FileCleanup(HTTP_REQ_CONTEXT* r) {
    MemoryManager_Free(r->m_user);
    r->m_user = nullptr;
}

// The reply goes into the buffer named by the user data (an index, so that a
// buffer freed meanwhile is noticed rather than written).
int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* r, void* user, int32_t* outMap) {
    const char* none = nullptr;
    const auto index = int32_t(reinterpret_cast<intptr_t>(user));
    IBuffer* buffer = Buffer_Get(index);
    bool stored = false;
    double position = 0.0;
    if (buffer) {
        int copied = 0;
        if (r->m_received > 0) {
            const int end = Buffer_CopyFromMemory(buffer, r->m_data, r->m_received, 0, r->m_received,
                                                  buffer->m_Position, true, false, false);
            stored = end >= 0;
            if (stored) copied = r->m_received;
        }
        buffer->Seek(0, copied);
        position = buffer->m_Position;
    }
    *outMap = DS_MapCreateFromPairs(8, "id", double(r->m_id), none, "url", 0.0, Url(r), "result", position, none,
                                    "http_status", double(r->m_httpStatus), none, "response_headers",
                                    double(r->m_responseHeaders), none, "contentLength", double(r->m_received), none,
                                    "sizeDownloaded", double(r->m_received), none, "status",
                                    stored && Delivered(r) ? 0.0 : -1.0, none);
    return EVENT_HTTP;
}

void F_HttpGet(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    const char* url = UrlArg(argc, args);
    if (!url) return;
    const int32_t id = g_HttpRequestCounter;
    Http_Get(url, HttpResult_Text, nullptr, nullptr);
    Value_SetReal(result, id);
}

void F_HttpGetFile(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    const char* url = UrlArg(argc, args);
    const char* name = TextArg(argc, args, 1);
    if (!url || !name) return;
    char path[SAVE_PATH_SIZE];
    // A name refused by the save area makes no request: nothing is ever written outside it.
    if (!LoadSave_MakeSavePath(path, sizeof path, name)) return;
    File_CreateDirectoryOfPath(path);
    const size_t n = std::strlen(path) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, path, n);
    const int32_t id = g_HttpRequestCounter;
    if (!Http_Get(url, HttpResult_File, HttpResult_FileCleanup, copy)) MemoryManager_Free(copy);
    Value_SetReal(result, id);
}

void F_HttpPostString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    const char* url = UrlArg(argc, args);
    const char* body = TextArg(argc, args, 1);
    if (!url || !body) return;
    const int32_t id = g_HttpRequestCounter;
    Http_Post(url, body, HttpResult_Text, nullptr, nullptr);
    Value_SetReal(result, id);
}

// A header name or value that could end its line and start another.
bool BreaksLine(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The text of a header name or value: a string, or a number as game code prints it.
bool HeaderText(const Value& v, std::string* out) {
    if (v.Kind() == VALUE_STRING) {
        *out = v.str ? v.str : "";
        return true;
    }
    double d;
    if (!Value_GetNumber(&v, &d)) return false;
    char text[64];
    if (d == double(int64_t(d))) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
    else std::snprintf(text, sizeof text, "%.2f", d);
    *out = text;
    return true;
}

// The header lines of the map (none for a map that does not exist) and the
// declared body length of its "Content-Length" entry (-1 without one). The
// length is not sent as given: the transfer states the length it sends. False
// when a name or value could break a line.
bool HeaderLines(int argc, Value* args, std::vector<std::string>* lines, int32_t* declared) {
    *declared = -1;
    double d;
    if (argc < 3 || !Value_GetNumber(&args[2], &d)) return true;
    CDS_Map* map = DS_GetMap(Common_RoundToInt32(d));
    if (!map) return true;
    for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
        std::string key, value;
        if (!HeaderText(e->key, &key) || !HeaderText(e->value, &value)) continue;
        if (BreaksLine(key.c_str()) || BreaksLine(value.c_str())) return false;
        if (key == "Content-Length") {
            const long long n = std::strtoll(value.c_str(), nullptr, 10);
            *declared = n < 0 ? -1 : int32_t(n > INT32_MAX ? INT32_MAX : n);
            continue;
        }
        lines->push_back(key + ": " + value);
    }
    return true;
}

void F_HttpRequest(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    if (argc < 4) return;
    std::vector<std::string> headers;
    int32_t declared = -1;
    if (!HeaderLines(argc, args, &headers, &declared)) {
        Error_ShowAction("http_request: a header name or value holds a line break", false);
        return;
    }
    const char* url = UrlArg(argc, args);
    const char* method = TextArg(argc, args, 1);
    if (!url || !method) return;
    // A method with a line break would put a second line on the wire.
    if (BreaksLine(method)) {
        Error_ShowAction("http_request: the method holds a line break", false);
        return;
    }
    const int32_t id = g_HttpRequestCounter;
    if (const char* text = TextArg(argc, args, 3)) {
        Http_Request(url, method, headers, text, -1, HttpResult_Text, nullptr, nullptr);
        Value_SetReal(result, id);
        return;
    }
    double d;
    if (!Value_GetNumber(&args[3], &d)) {
        Value_SetReal(result, id);  // no request for a body of another kind
        return;
    }
    const int32_t index = Common_RoundToInt32(d);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return;  // the reply must not go to a missing buffer
    if (buffer->m_Position != 0) {
        const auto* bytes = static_cast<const char*>(buffer->GetData());
        const int32_t size = buffer->m_Size;
        // The declared length never reaches past the buffer; without one the
        // bytes up to the first zero are sent.
        const int32_t length =
            declared >= 0 ? std::min(declared, size) : int32_t(strnlen(bytes, size_t(size > 0 ? size : 0)));
        Http_Request(url, method, headers, bytes, length, HttpResult_Text, nullptr, nullptr);
    } else {
        Http_Request(url, method, headers, nullptr, 0, HttpResult_Buffer, nullptr,
                     reinterpret_cast<void*>(intptr_t(index)));
    }
    Value_SetReal(result, id);
}

}  // namespace

void InitHttpFunctions() {
    Function_Register({
        Function_Row<F_HttpPostString, 2>("http_post_string"),
        Function_Row<F_HttpGet, 1>("http_get"),
        Function_Row<F_HttpGetFile, 2>("http_get_file"),
        Function_Row<F_HttpRequest, 4>("http_request"),
    });
}
