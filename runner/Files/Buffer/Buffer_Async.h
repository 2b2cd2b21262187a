// Asynchronous buffer saves and loads, alone or in named groups: the request
// does its work on the main thread in the next step's async pass and answers
// with the save-and-load event (72) whose map holds "id", "status" and "error".
#pragma once

#include <cstdint>

#include "Files/IO/Async_Requests.h"

struct AsyncSaveLoadEntry {
    AsyncSaveLoadEntry* next;
    class IBuffer* buffer;  // loads: the target, looked up when queued
    int32_t bufferIndex;    // loads: its index, checked again before the load
    char* fileName;         // own copy
    uint8_t* data;          // saves: own copy of the bytes, taken when queued
    int32_t size;
    int32_t offset;
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* group, bool save, bool fromGroup);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncSaveLoadEntry* m_pEntries;
    char* m_pGroupName;
    uint8_t m_bSave;
    int32_t m_status = 1;
    int32_t m_error = 0;
    uint8_t m_bFromGroup;
};

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
int32_t AsyncSaveLoad_MakeResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);
int32_t AsyncSaveLoad_Start(bool save, AsyncSaveLoadEntry* entries, const char* group, bool fromGroup);

// The built-ins' work; each returns its result.
int32_t Buffer_SaveAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
int32_t Buffer_LoadAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size);
void Buffer_AsyncGroupBegin(const char* name);
int32_t Buffer_AsyncGroupEnd();
// Null option: nothing. Text options take `text`, number options `number`.
int32_t Buffer_AsyncGroupOption(const char* option, const char* text, double number);
// Forgets the open group and the queued entries (tests, game end).
void Buffer_AsyncReset();
