// The Steam suites' fixture: a program folder of the test's own (the application
// id file and the library go there), the log captured, the Steam built-ins
// registered, and the asynchronous events delivered collected as text maps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Core/ValueTestUtil.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "TestProcess.h"

void InitSteamFunctions();

namespace steamtest {

inline std::string& LogText() {
    static std::string text;
    return text;
}
inline void CaptureLog(const char* text, size_t length) { LogText().append(text, length); }

// A delivered event: its kind and its entries, texts as they stand, numbers as
// %.17g, 64-bit integers as "i64:<n>"; the maps of a nested "results_list" apart.
using Entries = std::map<std::string, std::string>;
struct Event {
    int32_t kind;
    Entries entries;
    bool hasList = false;
    std::vector<Entries> list;
};
inline std::vector<Event>& Events() {
    static std::vector<Event> events;
    return events;
}
inline Entries MapEntries(int32_t map) {
    Entries entries;
    CDS_Map* m = DS_GetMap(map);
    for (DSMapEntry* x = m ? m->FindFirst() : nullptr; x; x = m->Next(x)) {
        const std::string key = x->key.str ? x->key.str : "";
        char text[40];
        if (x->value.Kind() == VALUE_STRING) {
            entries[key] = x->value.str ? x->value.str : "";
        } else if (x->value.Kind() == VALUE_INT64) {
            entries[key] = "i64:" + std::to_string(x->value.v64);
        } else {
            std::snprintf(text, sizeof text, "%.17g", x->value.real);
            entries[key] = text;
        }
    }
    return entries;
}
inline void ObserveEvent(int32_t kind, int32_t map) {
    Event e{kind, MapEntries(map), false, {}};
    CDS_Map* m = DS_GetMap(map);
    for (DSMapEntry* x = m ? m->FindFirst() : nullptr; x; x = m->Next(x)) {
        if (!(x->value.kind & VALUE_MARK_LIST)) continue;
        e.hasList = true;
        if (CDS_List* list = DS_GetList(static_cast<int32_t>(x->value.real)))
            for (int32_t i = 0; i < list->Size(); ++i) {
                const Value* item = list->Get(i);
                if (item->kind & VALUE_MARK_MAP) e.list.push_back(MapEntries(static_cast<int32_t>(item->real)));
            }
    }
    Events().push_back(e);
}

inline Value Int64(int64_t v) {
    Value x;
    x.kind = VALUE_INT64;
    x.v64 = v;
    return x;
}
inline Value Real(double d) {
    Value x;
    Value_SetReal(&x, d);
    return x;
}
inline Value Text(const char* s) {
    Value x;
    x.kind = VALUE_UNDEFINED;
    Value_SetString(&x, s);
    return x;
}

class SteamTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        Steam_ResetForTests();
        program_ = folder_.path();
        Steam_SetProgramFolder(program_.string());
        LogText().clear();
        Events().clear();
        Console_SetDebuggerSink(CaptureLog);
        Async_SetEventObserver(ObserveEvent);
        Code_Function_Free();
    }
    void TearDown() override {
        Steam_ResetForTests();
        Steam_SetBackend(nullptr);
        Steam_SetProgramFolder("");
        g_GameHeader.steamId = 0;
        Async_ClearRequests();
        Async_SetEventObserver(nullptr);
        Console_SetDebuggerSink(nullptr);
        Buffer_FreeAll();
        DS_FreeAll();
        Code_Function_Free();
        ResetErrors();
    }
    // The log since the last call.
    std::string TakeLog() {
        std::string text;
        text.swap(LogText());
        return text;
    }
    // Calls the built-in of that name with the values (freed afterwards); the result is the caller's to free.
    Value Call(const char* name, std::vector<Value> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        Value result;
        result.kind = VALUE_UNDEFINED;
        if (id >= 0) {
            g_CurrentBuiltinName = g_BuiltinFunctions[id].name;
            g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(args.size()),
                                           args.empty() ? nullptr : args.data());
        }
        for (Value& v : args) Value_Free(&v);
        return result;
    }
    // The real a built-in answers (a result of another kind fails the test).
    double CallReal(const char* name, std::vector<Value> args = {}) {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        const double d = r.real;
        Value_Free(&r);
        return d;
    }
    std::string CallText(const char* name, std::vector<Value> args = {}) {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_STRING) << name;
        std::string s = r.Kind() == VALUE_STRING && r.str ? r.str : "";
        Value_Free(&r);
        return s;
    }
    // One game step's share: the Steam pump, then the asynchronous pass.
    void Step() {
        Steam_Tick();
        Async_ProcessEvents();
    }
    std::string AppIdFile() const { return (program_ / "steam_appid.txt").string(); }
    // Another program folder (made here) for what follows.
    void MoveProgramTo(const std::string& name) {
        program_ = folder_ / name;
        std::filesystem::create_directories(program_);
        Steam_SetProgramFolder(program_.string());
    }

    testsupport::TempDir folder_;
    std::filesystem::path program_;
};

}  // namespace steamtest
