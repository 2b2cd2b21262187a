// The game structure packet: what the debugger needs to name things. The code
// blocks with their bytecode, the objects with their events, the scripts, the
// names of built-ins and variables with the string table, the rooms' creation
// codes and the timelines' moments. A code block is named by its code index and
// its handle (Debug_CodeHandle), which is 0 for code that has no bytecode to stop in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

using debugwire::Writer;

namespace debugdata {

namespace {

// The kinds the object section lists: every kind but the last (the triggers).
constexpr int32_t LISTED_EVENT_KINDS = 11;
// The string table's identity on the wire: any number that stays the same
// while the debugger is connected; the runner's addresses are not sent.
constexpr uint64_t STRING_TABLE_HANDLE = 1;

uint64_t HandleOf(const CCode* code) {
    return code && code->m_index >= 0 && CodeOfIndex(code->m_index) ? Debug_CodeHandle(code->m_index) : 0;
}

// u32 code index and u64 handle of a code block.
void WriteCodeName(Writer& w, const CCode* code) {
    w.U32(static_cast<uint32_t>(code ? code->m_index : -1));
    w.U64(HandleOf(code));
}

void WriteCodeSection(Writer& w) {
    w.U32(0x434F4445u);  // CODE
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t blocks = 0;
    std::vector<bool> seen;
    for (CCode* c = g_pCodeList; c && !w.Full(); c = c->m_pNext) {
        if (c->m_index < 0 || !c->m_pCode || !c->m_pCode->m_pBuffer) continue;
        const auto at = static_cast<size_t>(c->m_index);
        if (at >= seen.size()) seen.resize(at + 1, false);
        if (seen[at]) continue;
        seen[at] = true;
        w.U32(static_cast<uint32_t>(c->m_index));
        w.Text(c->m_pName);
        const uint32_t size = c->m_pCode->m_size;
        w.U32(size);
        w.Put(c->m_pCode->m_pBuffer, size);
        const uint8_t zeros[4] = {};
        w.Put(zeros, (4 - size % 4) % 4);
        ++blocks;
    }
    w.PatchU32(countAt, blocks);
}

void WriteObjectSection(Writer& w) {
    w.U32(0x4F424A5Fu);  // OBJ_
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t objects = 0;
    for (int32_t b = 0; b < g_ObjectHash.GetBucketCount() && !w.Full(); ++b) {
        for (HashNode<CObject>* n = g_ObjectHash.m_pBuckets[b].m_pFirst; n && !w.Full(); n = n->m_pNext) {
            const CObject* o = n->m_pValue;
            if (!o) continue;
            w.U32(static_cast<uint32_t>(o->m_index));
            w.U32(o->m_flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT));
            w.U32(static_cast<uint32_t>(o->m_spriteIndex));
            w.U32(static_cast<uint32_t>(o->m_mask));
            w.U32(static_cast<uint32_t>(o->m_depth));
            w.U32(static_cast<uint32_t>(o->m_parent));
            w.Text(o->m_pName);
            for (int32_t kind = 0; kind < LISTED_EVENT_KINDS; ++kind) {
                const EventTable& table = o->m_events[kind];
                const size_t heldAt = w.Position();
                w.U32(0);
                uint32_t held = 0;
                for (int32_t sub = 0; sub < table.count; ++sub) {
                    const CEvent* e = table.events[sub];
                    if (!e || !e->HoldsCode()) continue;
                    w.U32(static_cast<uint32_t>(sub));
                    WriteCodeName(w, e->m_pCode);
                    w.Text(e->m_pCode ? e->m_pCode->m_pName : nullptr);
                    ++held;
                }
                w.PatchU32(heldAt, held);
            }
            ++objects;
        }
    }
    w.PatchU32(countAt, objects);
}

void WriteScriptSection(Writer& w) {
    w.U32(0x53435254u);  // SCRT
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t scripts = 0;
    for (int32_t i = 0; i < Script_GetCount() && !w.Full(); ++i) {
        CScript* s = Script_Get(i);
        if (!s || s->m_codeIndex < 0) continue;
        w.U32(static_cast<uint32_t>(s->m_codeIndex));
        w.U64(CodeOfIndex(s->m_codeIndex) ? Debug_CodeHandle(s->m_codeIndex) : 0);
        w.Text(s->GetName());
        ++scripts;
    }
    w.PatchU32(countAt, scripts);
}

void WriteNameSection(Writer& w) {
    w.U32(0x46554E43u);  // FUNC
    w.U32(static_cast<uint32_t>(std::max(g_BuiltinFunctionCount, 0)));
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) w.Text(g_BuiltinFunctions[i].name);
    int32_t named = 0;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        if (g_BuiltinVariables[i].name) ++named;
    w.U32(static_cast<uint32_t>(named));
    for (int32_t i = 0; i < named; ++i) w.Text(g_BuiltinVariables[i].name);
    int32_t users = 0;
    while (Code_Variable_IsUser(VARIABLE_USER_BASE + users)) ++users;
    w.U32(static_cast<uint32_t>(users));
    for (int32_t i = 0; i < users && !w.Full(); ++i) {
        const char* name = Code_Variable_GetName(VARIABLE_USER_BASE + i);
        w.U32(static_cast<uint32_t>(name ? Code_Variable_Find(name) : VARIABLE_USER_BASE + i));
        w.Text(name);
    }
    w.U64(STRING_TABLE_HANDLE);
    w.U32(g_Form.stringCount);
    for (uint32_t i = 0; i < g_Form.stringCount && !w.Full(); ++i) w.Text(Form_GetString(i));
}

// The debug file's instance-code table: entry k is the offset in the debug file
// of the text shown for the k-th instance creation code. An entry that is
// missing or does not lie in the file reads as none.
class InstanceCodeTexts {
public:
    const char* Next() {
        const uint32_t k = m_next++;
        if (!g_Form.inst || !g_Form.debugImage || k >= g_Form.instCount) return nullptr;
        const uint8_t* base = g_Form.debugImage;
        const size_t size = g_Form.debugImageSize;
        const size_t at = static_cast<size_t>(g_Form.inst - base) + size_t(k) * 4;
        if (g_Form.inst < base || at + 4 > size) return nullptr;
        uint32_t offset;
        std::memcpy(&offset, base + at, 4);
        if (offset >= size) return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }

private:
    uint32_t m_next = 0;
};

void WriteRoomSection(Writer& w) {
    w.U32(0x43434F44u);  // CCOD
    const int32_t rooms = std::max(Room_GetCount(), 0);
    w.U32(static_cast<uint32_t>(rooms));
    InstanceCodeTexts texts;
    for (int32_t i = 0; i < rooms && !w.Full(); ++i) {
        CRoom* room = Room_Get(i);
        // An empty slot: no name, no creation code, no instances.
        w.Text(room ? room->m_pName : nullptr);
        const CCode* creation = room ? room->m_pCreationCode : nullptr;
        if (creation && creation->m_index >= 0) WriteCodeName(w, creation);
        else w.U32(0xFFFFFFFFu);
        const size_t countAt = w.Position();
        w.U32(0);
        uint32_t codes = 0;
        const RoomDefinition* def = room ? room->m_pDefinition : nullptr;
        for (int32_t k = 0; def && k < def->instanceCount && !w.Full(); ++k) {
            const RoomInstance& ri = def->instances[k];
            if (ri.id < 0) continue;
            const CCode* code = Code_GetCode(ri.code);
            if (!code || code->m_index < 0) continue;
            WriteCodeName(w, code);
            const char* text = texts.Next();
            w.Text(text ? text : "<null>");
            w.U32(static_cast<uint32_t>(ri.id));
            ++codes;
        }
        w.PatchU32(countAt, codes);
    }
}

void WriteTimelineSection(Writer& w) {
    w.U32(0x544D4C4Eu);  // TMLN
    const int32_t timelines = std::max(TimeLine_GetCount(), 0);
    w.U32(static_cast<uint32_t>(timelines));
    for (int32_t i = 0; i < timelines && !w.Full(); ++i) {
        const CTimeLine* t = TimeLine_Get(i);
        w.Text(TimeLine_GetName(i));
        const int32_t moments = t ? t->GetMomentCount() : 0;
        w.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const TimelineMomentEntry entry = t->GetMomentEvent(m);
            w.U32(static_cast<uint32_t>(t->GetMomentTime(m)));
            WriteCodeName(w, entry.event ? entry.event->m_pCode : nullptr);
        }
    }
}

}  // namespace

void SendGameStructure(Writer& w) {
    w.U32(0x5645525Fu);  // VER_
    w.U32(4);
    w.U32(0);
    WriteCodeSection(w);
    WriteObjectSection(w);
    WriteScriptSection(w);
    WriteNameSection(w);
    WriteRoomSection(w);
    WriteTimelineSection(w);
}

}  // namespace debugdata
