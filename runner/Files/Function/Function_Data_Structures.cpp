// The ds_* built-ins: argument reading, id checks and messages; the work is in
// Support_Data_Structures.
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_SecureMap.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::TruncatedNumber;

// Common signature of the handlers. The two CInstance parameters are left unnamed because nothing
// here reads them: a handler works from args[0] to args[argc - 1] and answers through result.
// Where a handler does not write result, it stays as the caller passed it.
#define DS_ARGS Value *result, CInstance *, CInstance *, int argc, Value *args

// Shared by the lookups of all the structure kinds, so the message does not say which kind was
// asked for.
const char* const NO_STRUCTURE = "Data structure with index does not exist.";

void SetReal(Value* result, double d) { Value_SetReal(result, d); }
// Undefined is produced by freeing whatever result held, so this relies on Value_Free leaving the
// value in its undefined state.
void SetUndefined(Value* result) { Value_Free(result); }
// A copy of a stored value; `plain` drops the marks.
void SetCopy(Value* result, const Value* v, bool plain) {
    // The copy comes first and the mask is applied to the copy only, so the stored element keeps
    // its list or map mark while the script receives a plain number.
    Value_Copy(result, v);
    if (plain) result->kind &= VALUE_KIND_MASK;
}

// Resolves an id and reports the message when the table has nothing for it. Null still comes back
// after the message, so every caller has to test the pointer before using it.
template <typename T>
T* Lookup(DSTable<T>& table, int32_t id) {
    T* s = table.Get(id);
    if (!s) Error_ShowAction(NO_STRUCTURE, false);
    return s;
}

// Same contract as Lookup, but maps are reached through DS_GetMap and not through a DSTable, which
// is why the templates above and below cannot serve them.
CDS_Map* LookupMap(int32_t id) {
    CDS_Map* m = DS_GetMap(id);
    if (!m) Error_ShowAction(NO_STRUCTURE, false);
    return m;
}

// The flag counts only when exactly three arguments were passed: (id, text) gives false, (id,
// text, 1) gives true, and (id, text, 0) gives false.
bool LegacyFlag(int argc, Value* args) { return argc == 3 && Code_GetArgInt32(args, 2) > 0; }

// Destroy: an id naming nothing reports the message.
template <typename T>
void Destroy(DSTable<T>& table, int32_t id) {
    // Checked up front so that Release is called only for an id the table accepts.
    if (!table.Valid(id)) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    // Release hands ownership over before the destructor runs. The table does not delete the
    // structure itself, so the delete here is what frees it.
    delete table.Release(id);
}

// Copies the structure named by args[1] over the one named by args[0]; destination comes first.
// Both ids are resolved with Get and not Lookup, so two bad ids give one message and not two.
template <typename T>
void CopyBetween(DSTable<T>& table, Value* args) {
    T* dest = table.Get(RoundedNumber(args, 0));
    T* source = table.Get(RoundedNumber(args, 1));
    if (!dest || !source) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    dest->Copy(source);
}

// Common body of the stack, queue, list, priority and grid read functions. All arguments are read
// before the lookup, and a null text leaves the structure as it was, without a message.
template <typename T>
void ReadInto(DSTable<T>& table, int argc, Value* args) {
    int32_t id = Code_GetArgInt32(args, 0);
    const char* text = Code_GetArgString(args, 1);
    bool legacy = LegacyFlag(argc, args);
    T* s = Lookup(table, id);
    if (s && text) s->ReadFromString(text, legacy);
}

// Leaves the handler silently when too few arguments came in, so the args indexes below it exist.
// It expands to a bare if, so it must stand as its own statement: an else written after it would
// bind to this if. Anything written to result before it is kept as the answer.
#define NEED(n) \
    if (argc < (n)) return

// ---- Shared ----

void F_DsSetPrecision(DS_ARGS) {
    NEED(1);
    DS_SetPrecision(Number(args, 0));
}

void F_DsExists(DS_ARGS) {
    NEED(2);
    SetReal(result, DS_Exists(RoundedNumber(args, 0), RoundedNumber(args, 1)) ? 1.0 : 0.0);
}

// ---- Stack ----

void F_DsStackCreate(DS_ARGS) { SetReal(result, g_DSStacks.Alloc(new CDS_Stack())); }
// Frees the stack through Destroy, so destroying the same id a second time reports the message,
// unlike ds_list_destroy.
void F_DsStackDestroy(DS_ARGS) {
    NEED(1);
    Destroy(g_DSStacks, RoundedNumber(args, 0));
}
void F_DsStackClear(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) s->Clear();
}
void F_DsStackCopy(DS_ARGS) {
    NEED(2);
    CopyBetween(g_DSStacks, args);
}
void F_DsStackSize(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) SetReal(result, s->Size());
}
void F_DsStackEmpty(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) SetReal(result, s->Empty() ? 1.0 : 0.0);
}
// Pushes any number of values in argument order, so the last argument ends up on top. With fewer
// than two arguments it reports the missing structure, where most handlers return silently. The id
// is truncated and not rounded: 1.6 means stack 1 here but stack 2 in ds_stack_pop.
void F_DsStackPush(DS_ARGS) {
    CDS_Stack* s = argc >= 2 ? g_DSStacks.Get(TruncatedNumber(args, 0)) : nullptr;
    if (!s) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}
void F_DsStackPop(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) {
        // Pop gives a pointer that is copied straight away and not freed here. Null, the empty
        // case, becomes 0 and not undefined, so a script cannot tell an empty stack from a stored
        // 0 without asking for the size.
        Value* v = s->Pop();
        if (v) SetCopy(result, v, false);
        else SetReal(result, 0.0);
    }
}
// Same answers as the pop handler, including 0 for an empty stack, but the element stays in place.
void F_DsStackTop(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) {
        Value* v = s->Top();
        if (v) SetCopy(result, v, false);
        else SetReal(result, 0.0);
    }
}
void F_DsStackWrite(DS_ARGS) {
    NEED(1);
    if (CDS_Stack* s = Lookup(g_DSStacks, RoundedNumber(args, 0))) s->WriteToString(result);
}
void F_DsStackRead(DS_ARGS) {
    NEED(2);
    ReadInto(g_DSStacks, argc, args);
}

// ---- Queue ----

void F_DsQueueCreate(DS_ARGS) { SetReal(result, DS_CreateQueue()); }
void F_DsQueueDestroy(DS_ARGS) {
    NEED(1);
    Destroy(g_DSQueues, RoundedNumber(args, 0));
}
void F_DsQueueClear(DS_ARGS) {
    NEED(1);
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0))) q->Clear();
}
void F_DsQueueCopy(DS_ARGS) {
    NEED(2);
    CopyBetween(g_DSQueues, args);
}
void F_DsQueueSize(DS_ARGS) {
    NEED(1);
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0))) SetReal(result, q->Size());
}
void F_DsQueueEmpty(DS_ARGS) {
    NEED(1);
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0))) SetReal(result, q->Empty() ? 1.0 : 0.0);
}
// Values join in argument order, so with (q, a, b) a leaves the queue before b. A short call is
// silent here, unlike ds_stack_push and ds_list_add.
void F_DsQueueEnqueue(DS_ARGS) {
    NEED(2);
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0)))
        for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
// Shared by dequeue, head and tail, with the member pointer choosing the operation. In spite of
// the name it removes the element when given Dequeue. A null answer becomes 0, as for stacks.
void QueuePeek(Value* result, Value* args, Value* (CDS_Queue::*peek)()) {
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0))) {
        Value* v = (q->*peek)();
        if (v) SetCopy(result, v, false);
        else SetReal(result, 0.0);
    }
}
void F_DsQueueDequeue(DS_ARGS) {
    NEED(1);
    QueuePeek(result, args, &CDS_Queue::Dequeue);
}
void F_DsQueueHead(DS_ARGS) {
    NEED(1);
    QueuePeek(result, args, &CDS_Queue::Head);
}
void F_DsQueueTail(DS_ARGS) {
    NEED(1);
    QueuePeek(result, args, &CDS_Queue::Tail);
}
void F_DsQueueWrite(DS_ARGS) {
    NEED(1);
    if (CDS_Queue* q = Lookup(g_DSQueues, RoundedNumber(args, 0))) q->WriteToString(result);
}
void F_DsQueueRead(DS_ARGS) {
    NEED(2);
    ReadInto(g_DSQueues, argc, args);
}

// ---- List ----

CDS_List* List(Value* args) { return Lookup(g_DSLists, RoundedNumber(args, 0)); }

void F_DsListCreate(DS_ARGS) { SetReal(result, DS_CreateList()); }
// Three cases. An id outside the table reports the message, an id inside it whose slot is no
// longer valid is ignored, and a live id is destroyed. With a count of 3 and list 1 already
// destroyed, id 1 is quiet while id 5 reports.
void F_DsListDestroy(DS_ARGS) {
    NEED(1);
    int32_t id = RoundedNumber(args, 0);
    if (id >= 0 && id < g_DSLists.count && !g_DSLists.Valid(id)) return;  // already destroyed: quietly
    Destroy(g_DSLists, id);
}
void F_DsListClear(DS_ARGS) {
    NEED(1);
    if (CDS_List* l = List(args)) l->Clear();
}
void F_DsListCopy(DS_ARGS) {
    NEED(2);
    CopyBetween(g_DSLists, args);
}
void F_DsListSize(DS_ARGS) {
    NEED(1);
    if (CDS_List* l = List(args)) SetReal(result, l->Size());
}
void F_DsListEmpty(DS_ARGS) {
    NEED(1);
    if (CDS_List* l = List(args)) SetReal(result, l->Empty() ? 1.0 : 0.0);
}
// Appends each value after the id in order. A missing list and a call without any value end in the
// same message, since both leave l null.
void F_DsListAdd(DS_ARGS) {
    CDS_List* l = argc >= 2 ? g_DSLists.Get(RoundedNumber(args, 0)) : nullptr;
    if (!l) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}
void F_DsListInsert(DS_ARGS) {
    NEED(3);
    if (CDS_List* l = List(args)) l->Insert(RoundedNumber(args, 1), &args[2]);
}
// The position is handed on rounded but unchecked, as in insert and delete; range handling belongs
// to CDS_List.
void F_DsListReplace(DS_ARGS) {
    NEED(3);
    if (CDS_List* l = List(args)) l->Replace(RoundedNumber(args, 1), &args[2]);
}
void F_DsListDelete(DS_ARGS) {
    NEED(2);
    if (CDS_List* l = List(args)) l->Delete(RoundedNumber(args, 1));
}
// The list id is truncated here, while most list handlers round it. What Find returns goes to the
// script unchanged, including its answer for a value that is not in the list.
void F_DsListFindIndex(DS_ARGS) {
    NEED(2);
    if (CDS_List* l = Lookup(g_DSLists, TruncatedNumber(args, 0))) SetReal(result, l->Find(&args[1]));
}
// A position with no element gives undefined, which keeps it apart from a stored 0. Marks are
// dropped, so the id of a nested list or map reads back as an ordinary number.
void F_DsListFindValue(DS_ARGS) {
    NEED(2);
    if (CDS_List* l = List(args)) {
        Value* v = l->Get(RoundedNumber(args, 1));
        if (v) SetCopy(result, v, true);
        else SetUndefined(result);
    }
}
// Marks the element at a position as naming a list or a map, and answers with the element itself.
// Mark reports whether it succeeded, so Get is called only after that; on failure the answer is
// undefined. The copy is plain even though the stored element now carries the mark.
void MarkAs(Value* result, Value* args, uint32_t mark) {
    if (CDS_List* l = List(args)) {
        int32_t position = RoundedNumber(args, 1);
        if (l->Mark(position, mark)) SetCopy(result, l->Get(position), true);
        else SetUndefined(result);
    }
}
void F_DsListMarkAsList(DS_ARGS) {
    NEED(2);
    MarkAs(result, args, DS_MARK_LIST);
}
void F_DsListMarkAsMap(DS_ARGS) {
    NEED(2);
    MarkAs(result, args, DS_MARK_MAP);
}
void F_DsListSort(DS_ARGS) {
    NEED(2);
    // 0.5 and above passes true, anything lower passes false. ds_grid_sort compares with a strict
    // > 0.5, so 0.5 itself falls on the other side there.
    if (CDS_List* l = List(args)) l->Sort(Number(args, 1) >= 0.5);
}
void F_DsListShuffle(DS_ARGS) {
    NEED(1);
    if (CDS_List* l = List(args)) l->Shuffle();
}
void F_DsListWrite(DS_ARGS) {
    NEED(1);
    if (CDS_List* l = List(args)) l->WriteToString(result);
}
void F_DsListRead(DS_ARGS) {
    NEED(2);
    ReadInto(g_DSLists, argc, args);
}
void F_DsListSet(DS_ARGS) {
    NEED(3);
    if (CDS_List* l = List(args)) l->Set(RoundedNumber(args, 1), &args[2], nullptr);
}
// Hands result to Set as its third argument, so the answer is written by the list. The plain and
// pre forms pass null there.
void F_DsListSetPost(DS_ARGS) {
    NEED(3);
    if (CDS_List* l = List(args)) l->Set(RoundedNumber(args, 1), &args[2], result);
}
// Answers with the value just assigned, as a pre-increment would. The copy sits inside the lookup,
// so a missing list leaves result untouched; ds_map_set_pre differs in this.
void F_DsListSetPre(DS_ARGS) {
    NEED(3);
    if (CDS_List* l = List(args)) {
        l->Set(RoundedNumber(args, 1), &args[2], nullptr);
        SetCopy(result, &args[2], false);
    }
}

// ---- Map ----

CDS_Map* Map(Value* args) { return LookupMap(RoundedNumber(args, 0)); }

// Exactly one argument is taken as the bucket count, otherwise DEFAULT_BUCKETS applies. The new
// map is handed to DS_AllocMapIndex, and the index it returns is the script's only handle on it.
void F_DsMapCreate(DS_ARGS) {
    int32_t buckets = argc == 1 ? TruncatedNumber(args, 0) : CDS_Map::DEFAULT_BUCKETS;
    SetReal(result, DS_AllocMapIndex(new CDS_Map(buckets)));
}
// Destroying goes wholly through DS_DestroyMap, and no message is issued at this level for an id
// that names nothing.
void F_DsMapDestroy(DS_ARGS) {
    NEED(1);
    DS_DestroyMap(RoundedNumber(args, 0));
}
void F_DsMapClear(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) m->Clear();
}
// The CopyBetween rule written out for maps: destination first, both ids resolved before anything
// is touched, and one message if either is missing.
void F_DsMapCopy(DS_ARGS) {
    NEED(2);
    CDS_Map* dest = DS_GetMap(RoundedNumber(args, 0));
    CDS_Map* source = DS_GetMap(RoundedNumber(args, 1));
    if (!dest || !source) Error_ShowAction(NO_STRUCTURE, false);
    else dest->Copy(source);
}
void F_DsMapSize(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) SetReal(result, m->Size());
}
void F_DsMapEmpty(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) SetReal(result, m->Empty() ? 1.0 : 0.0);
}
void F_DsMapAdd(DS_ARGS) {
    NEED(3);
    // Written before the lookup so that a missing map still answers 0, the same as an add the map
    // refused.
    SetReal(result, 0.0);
    if (CDS_Map* m = Map(args)) SetReal(result, m->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}
void F_DsMapSet(DS_ARGS) {
    NEED(3);
    if (CDS_Map* m = Map(args)) m->Set(&args[1], &args[2], nullptr);
}
// The new value is copied to result before the map is looked up, so the script gets it back even
// when the map does not exist.
void F_DsMapSetPre(DS_ARGS) {
    NEED(3);
    SetCopy(result, &args[2], false);
    if (CDS_Map* m = Map(args)) m->Set(&args[1], &args[2], nullptr);
}
// Set writes the answer through result. With no such map only the message is given and result is
// left alone.
void F_DsMapSetPost(DS_ARGS) {
    NEED(3);
    if (CDS_Map* m = Map(args)) m->Set(&args[1], &args[2], result);
}
// add_list / add_map / replace_list / replace_map: the value must be a plain
// real naming an existing structure of the kind.
void AddNested(Value* result, Value* args, uint32_t mark, bool replace) {
    SetReal(result, 0.0);
    CDS_Map* m = Map(args);
    if (!m) return;
    // Truncated and not rounded, so 2.7 names structure 2. The map's own id in args[0] is rounded
    // as usual.
    int32_t id = TruncatedNumber(args, 2);
    bool isMap = (mark & DS_MARK_MAP) != 0;
    // kind is compared whole, without VALUE_KIND_MASK, so a string or a value still carrying a
    // mark is refused. Ids read with ds_list_find_value or ds_map_find_value pass, because those
    // drop the marks. The kind test comes first, so the tables are not searched for anything but a
    // plain real.
    bool exists = args[2].kind == VALUE_REAL && (isMap ? DS_GetMap(id) != nullptr : g_DSLists.Valid(id));
    if (!exists) {
        // The map named by args[0] was found by now, so the message speaks of the value argument
        // and not of the map.
        Error_ShowAction(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
        return;
    }
    SetReal(result, m->AddNested(&args[1], id, mark, replace) ? 1.0 : 0.0);
}
void F_DsMapAddList(DS_ARGS) {
    NEED(3);
    AddNested(result, args, DS_MARK_LIST, false);
}
void F_DsMapAddMap(DS_ARGS) {
    NEED(3);
    AddNested(result, args, DS_MARK_MAP, false);
}
// Answers 1 or 0 from what Replace reports. A value stored this way gets no list or map mark from
// this handler; the replace_list and replace_map forms exist for that.
void F_DsMapReplace(DS_ARGS) {
    NEED(3);
    SetReal(result, 0.0);
    if (CDS_Map* m = Map(args)) SetReal(result, m->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}
void F_DsMapReplaceList(DS_ARGS) {
    NEED(3);
    AddNested(result, args, DS_MARK_LIST, true);
}
void F_DsMapReplaceMap(DS_ARGS) {
    NEED(3);
    AddNested(result, args, DS_MARK_MAP, true);
}
void F_DsMapDelete(DS_ARGS) {
    NEED(2);
    if (CDS_Map* m = Map(args)) m->Delete(&args[1]);
}
void F_DsMapExists(DS_ARGS) {
    NEED(2);
    if (CDS_Map* m = Map(args)) SetReal(result, m->Exists(&args[1]) ? 1.0 : 0.0);
}
// A missing key gives undefined, while a missing map gives the message and leaves result alone.
// The value is copied without marks, so a nested structure comes back as its plain id.
void F_DsMapFindValue(DS_ARGS) {
    NEED(2);
    if (CDS_Map* m = Map(args)) {
        DSMapEntry* e = m->Find(&args[1]);
        if (e) SetCopy(result, &e->value, true);
        else SetUndefined(result);
    }
}
// Shared by the four functions that step through keys. A null entry becomes undefined, which is
// how a script sees that there is no further key or that the map is empty.
void SetKey(Value* result, const DSMapEntry* e) {
    if (e) SetCopy(result, &e->key, true);
    else SetUndefined(result);
}
void F_DsMapFindPrevious(DS_ARGS) {
    NEED(2);
    if (CDS_Map* m = Map(args)) SetKey(result, m->FindPrevious(&args[1]));
}
void F_DsMapFindNext(DS_ARGS) {
    NEED(2);
    if (CDS_Map* m = Map(args)) SetKey(result, m->FindNext(&args[1]));
}
void F_DsMapFindFirst(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) SetKey(result, m->FindFirst());
}
void F_DsMapFindLast(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) SetKey(result, m->FindLast());
}
void F_DsMapWrite(DS_ARGS) {
    NEED(1);
    if (CDS_Map* m = Map(args)) m->WriteToString(result);
}
void F_DsMapRead(DS_ARGS) {
    NEED(2);
    CDS_Map* m = Map(args);
    // An argument that is not a string, or a string with no text, is ignored without a message and
    // the map keeps its contents.
    if (m && args[1].kind == VALUE_STRING && args[1].str) m->ReadFromString(args[1].str, false);
}
// The file name argument's text, or null.
const char* FileName(int argc, Value* args, int i) {
    // The index is tested before args is read, so a missing argument gives null just as one of the
    // wrong type does.
    return i < argc && args[i].Kind() == VALUE_STRING ? args[i].str : nullptr;
}
void F_DsMapSecureSave(DS_ARGS) {
    // Set ahead of the argument check so that a short call also answers 0. Nothing later changes
    // it, so the answer carries no information about the save.
    SetReal(result, 0.0);
    NEED(2);
    DS_MapSecureSave(RoundedNumber(args, 0), FileName(argc, args, 1));  // a failed write is not reported
}
void F_DsMapSecureLoad(DS_ARGS) {
    // The failure answer is set first, so calling with no argument gives -1. Otherwise it is
    // replaced by whatever DS_MapSecureLoad returns.
    SetReal(result, -1.0);
    NEED(1);
    SetReal(result, DS_MapSecureLoad(FileName(argc, args, 0)));
}

// ---- Priority ----

CDS_Priority* Priority(Value* args) { return Lookup(g_DSPriorities, RoundedNumber(args, 0)); }

void F_DsPriorityCreate(DS_ARGS) { SetReal(result, g_DSPriorities.Alloc(new CDS_Priority())); }
void F_DsPriorityDestroy(DS_ARGS) {
    NEED(1);
    Destroy(g_DSPriorities, RoundedNumber(args, 0));
}
void F_DsPriorityClear(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) p->Clear();
}
void F_DsPriorityCopy(DS_ARGS) {
    NEED(2);
    CopyBetween(g_DSPriorities, args);
}
void F_DsPrioritySize(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) SetReal(result, p->Size());
}
void F_DsPriorityEmpty(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) SetReal(result, p->Empty() ? 1.0 : 0.0);
}
// Argument order is id, value, priority, and ds_priority_change_priority uses the same order.
void F_DsPriorityAdd(DS_ARGS) {
    NEED(3);
    if (CDS_Priority* p = Priority(args)) p->Add(&args[1], &args[2]);
}
void F_DsPriorityChangePriority(DS_ARGS) {
    NEED(3);
    if (CDS_Priority* p = Priority(args)) p->ChangePriority(&args[1], &args[2]);
}
// A value that is not in the queue gives undefined, so it cannot be mistaken for a priority of 0.
void F_DsPriorityFindPriority(DS_ARGS) {
    NEED(2);
    if (CDS_Priority* p = Priority(args)) {
        Value* v = p->FindPriority(&args[1]);
        if (v) SetCopy(result, v, false);
        else SetUndefined(result);
    }
}
void F_DsPriorityDeleteValue(DS_ARGS) {
    NEED(2);
    if (CDS_Priority* p = Priority(args)) p->DeleteValue(&args[1]);
}
// DeleteMin fills result itself, where FindMin returns a pointer that is copied here. What a
// script sees for an empty queue is therefore decided inside CDS_Priority for the delete forms,
// and here for the find forms.
void F_DsPriorityDeleteMin(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) p->DeleteMin(result);
}
void F_DsPriorityDeleteMax(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) p->DeleteMax(result);
}
// Empty gives undefined, in contrast to stacks and queues, which answer 0.
void F_DsPriorityFindMin(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) {
        Value* v = p->FindMin();
        if (v) SetCopy(result, v, false);
        else SetUndefined(result);
    }
}
void F_DsPriorityFindMax(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) {
        Value* v = p->FindMax();
        if (v) SetCopy(result, v, false);
        else SetUndefined(result);
    }
}
void F_DsPriorityWrite(DS_ARGS) {
    NEED(1);
    if (CDS_Priority* p = Priority(args)) p->WriteToString(result);
}
void F_DsPriorityRead(DS_ARGS) {
    NEED(2);
    ReadInto(g_DSPriorities, argc, args);
}

// ---- Grid ----

CDS_Grid* Grid(Value* args) { return Lookup(g_DSGrids, RoundedNumber(args, 0)); }

void F_DsGridCreate(DS_ARGS) {
    NEED(2);
    SetReal(result, DS_CreateGrid(RoundedNumber(args, 0), RoundedNumber(args, 1)));
}
void F_DsGridDestroy(DS_ARGS) {
    NEED(1);
    Destroy(g_DSGrids, RoundedNumber(args, 0));
}
void F_DsGridCopy(DS_ARGS) {
    NEED(2);
    CopyBetween(g_DSGrids, args);
}
void F_DsGridResize(DS_ARGS) {
    NEED(3);
    CDS_Grid* g = Grid(args);
    if (!g) return;
    // Tested on the unrounded numbers and written as a negated comparison, so NaN is refused along
    // with zero and negative sizes; a plain <= 0 would let NaN through.
    if (!(Number(args, 1) > 0) || !(Number(args, 2) > 0)) {
        Error_Raise("Error: Can not resize a grid with a dimension of 0\n");
        return;
    }
    int32_t w = RoundedNumber(args, 1), h = RoundedNumber(args, 2);
    // Needed as well as the test above: 0.3 is greater than 0 but rounds to 0. Both tests come
    // before Resize, so a refused size leaves the grid as it was.
    if (w <= 0 || h <= 0) {
        Error_Raise("Error: Can not resize a grid with a dimension of 0\n");
        return;
    }
    g->Resize(w, h);
}
// Writes a number in either case: with no such grid the message is given and the answer is 0.
// ds_grid_height behaves the same way.
void F_DsGridWidth(DS_ARGS) {
    NEED(1);
    CDS_Grid* g = Grid(args);
    SetReal(result, g ? g->Width() : 0);
}
void F_DsGridHeight(DS_ARGS) {
    NEED(1);
    CDS_Grid* g = Grid(args);
    SetReal(result, g ? g->Height() : 0);
}
void F_DsGridClear(DS_ARGS) {
    NEED(2);
    if (CDS_Grid* g = Grid(args)) g->Clear(&args[1]);
}
// The checked set: out-of-bounds writes are logged and change nothing.
// `mode` 0 no result, 1 the new value, 2 the old one.
void GridSet(Value* result, Value* args, int mode) {
    int32_t id = RoundedNumber(args, 0);
    CDS_Grid* g = Lookup(g_DSGrids, id);
    if (!g) return;
    int32_t x = RoundedNumber(args, 1), y = RoundedNumber(args, 2);
    if (!g->Inside(x, y)) {
        // Called knowing that the position is outside, purely for the logging; the id goes along
        // with the coordinates and the value.
        g->ApplyAt(id, DS_OP_SET, x, y, &args[3]);  // logs the line
        return;
    }
    // Has to run before SetCell, which overwrites the cell the old value is copied from.
    if (mode == 2) SetCopy(result, g->Cell(x, y), false);
    g->SetCell(x, y, &args[3]);
    if (mode == 1) SetCopy(result, &args[3], false);
}
void F_DsGridSet(DS_ARGS) {
    NEED(4);
    GridSet(result, args, 0);
}
// Pre answers with the new value (mode 1), and post below with the old one (mode 2), like ++x and
// x++. Swapping the modes would swap those meanings for scripts.
void F_DsGridSetPre(DS_ARGS) {
    NEED(4);
    GridSet(result, args, 1);
}
void F_DsGridSetPost(DS_ARGS) {
    NEED(4);
    GridSet(result, args, 2);
}
// Message-free forms for release builds: still bounded, just silent.
void F_DsGridSetQuiet(DS_ARGS) {
    NEED(4);
    CDS_Grid* g = g_DSGrids.Get(RoundedNumber(args, 0));
    if (g) g->SetCell(RoundedNumber(args, 1), RoundedNumber(args, 2), &args[3]);
}
// An id outside the table reports the message, but one inside it with no grid returns silently
// with result untouched. A position outside the grid answers 0.
void F_DsGridGet(DS_ARGS) {
    NEED(3);
    int32_t id = RoundedNumber(args, 0);
    if (id < 0 || id >= g_DSGrids.count) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    CDS_Grid* g = g_DSGrids.Get(id);
    if (!g) return;
    int32_t x = RoundedNumber(args, 1), y = RoundedNumber(args, 2);
    if (g->Inside(x, y)) SetCopy(result, g->Cell(x, y), false);
    else SetReal(result, 0.0);
}
// Same answers as the checked form for a live grid; a bad id of either sort is silent and leaves
// result untouched.
void F_DsGridGetQuiet(DS_ARGS) {
    NEED(3);
    CDS_Grid* g = g_DSGrids.Get(RoundedNumber(args, 0));
    if (!g) return;
    int32_t x = RoundedNumber(args, 1), y = RoundedNumber(args, 2);
    if (g->Inside(x, y)) SetCopy(result, g->Cell(x, y), false);
    else SetReal(result, 0.0);
}
// Bounds are not tested here: ApplyAt receives the raw position, and the id as well. Result is not
// passed in, so add and multiply answer nothing.
void GridApplyAt(Value* args, int32_t op) {
    int32_t id = RoundedNumber(args, 0);
    if (CDS_Grid* g = Lookup(g_DSGrids, id))
        g->ApplyAt(id, op, RoundedNumber(args, 1), RoundedNumber(args, 2), &args[3]);
}
void F_DsGridAdd(DS_ARGS) {
    NEED(4);
    GridApplyAt(args, DS_OP_ADD);
}
void F_DsGridMultiply(DS_ARGS) {
    NEED(4);
    GridApplyAt(args, DS_OP_MULTIPLY);
}
// args[1] to args[4] are the region's coordinates, rounded to whole cells, and args[5] is the
// operand. That makes six arguments, which the callers must check first.
void GridRegion(Value* args, int32_t op) {
    if (CDS_Grid* g = Grid(args))
        g->ApplyRegion(op, RoundedNumber(args, 1), RoundedNumber(args, 2), RoundedNumber(args, 3),
                       RoundedNumber(args, 4), &args[5]);
}
void F_DsGridSetRegion(DS_ARGS) {
    NEED(6);
    GridRegion(args, DS_OP_SET);
}
void F_DsGridAddRegion(DS_ARGS) {
    NEED(6);
    GridRegion(args, DS_OP_ADD);
}
void F_DsGridMultiplyRegion(DS_ARGS) {
    NEED(6);
    GridRegion(args, DS_OP_MULTIPLY);
}
// The disk's three numbers are passed unrounded, so a centre such as 2.5 keeps its fraction. The
// operand follows in args[4], one place earlier than for a rectangle.
void GridDisk(Value* args, int32_t op) {
    if (CDS_Grid* g = Grid(args)) g->ApplyDisk(op, Number(args, 1), Number(args, 2), Number(args, 3), &args[4]);
}
void F_DsGridSetDisk(DS_ARGS) {
    NEED(5);
    GridDisk(args, DS_OP_SET);
}
void F_DsGridAddDisk(DS_ARGS) {
    NEED(5);
    GridDisk(args, DS_OP_ADD);
}
void F_DsGridMultiplyDisk(DS_ARGS) {
    NEED(5);
    GridDisk(args, DS_OP_MULTIPLY);
}
// Applies cells of one grid to another. args[0] is the grid that changes and args[1] the one read
// from, followed by six rounded coordinates. Both grids must exist before anything is changed, and
// one message covers either being missing.
void GridGridRegion(Value* args, int32_t op) {
    CDS_Grid* dest = g_DSGrids.Get(RoundedNumber(args, 0));
    CDS_Grid* source = g_DSGrids.Get(RoundedNumber(args, 1));
    if (!dest || !source) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    dest->ApplyGridRegion(op, source, RoundedNumber(args, 2), RoundedNumber(args, 3), RoundedNumber(args, 4),
                          RoundedNumber(args, 5), RoundedNumber(args, 6), RoundedNumber(args, 7));
}
void F_DsGridSetGridRegion(DS_ARGS) {
    NEED(8);
    GridGridRegion(args, DS_OP_SET);
}
void F_DsGridAddGridRegion(DS_ARGS) {
    NEED(8);
    GridGridRegion(args, DS_OP_ADD);
}
void F_DsGridMultiplyGridRegion(DS_ARGS) {
    NEED(8);
    GridGridRegion(args, DS_OP_MULTIPLY);
}

using RectStat = void (CDS_Grid::*)(Value*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = void (CDS_Grid::*)(Value*, double, double, double) const;
using RectSearch = void (CDS_Grid::*)(Value*, int32_t, int32_t, int32_t, int32_t, const Value*) const;
using DiskSearch = void (CDS_Grid::*)(Value*, double, double, double, const Value*) const;

// Runs the chosen statistic over a rectangle. The member function writes result itself, so with no
// such grid the answer is left as it was.
void RectStatOf(Value* result, Value* args, RectStat f) {
    if (CDS_Grid* g = Grid(args))
        (g->*f)(result, RoundedNumber(args, 1), RoundedNumber(args, 2), RoundedNumber(args, 3), RoundedNumber(args, 4));
}
// Disk counterpart of RectStatOf: three unrounded numbers in place of four rounded ones.
void DiskStatOf(Value* result, Value* args, DiskStat f) {
    if (CDS_Grid* g = Grid(args)) (g->*f)(result, Number(args, 1), Number(args, 2), Number(args, 3));
}
// As RectStatOf, with the value to look for in args[5]. Exists, x and y are separate searches, so
// a script asking for all three runs the search three times.
void RectSearchOf(Value* result, Value* args, RectSearch f) {
    if (CDS_Grid* g = Grid(args))
        (g->*f)(result, RoundedNumber(args, 1), RoundedNumber(args, 2), RoundedNumber(args, 3), RoundedNumber(args, 4),
                &args[5]);
}
void DiskSearchOf(Value* result, Value* args, DiskSearch f) {
    if (CDS_Grid* g = Grid(args)) (g->*f)(result, Number(args, 1), Number(args, 2), Number(args, 3), &args[4]);
}

// In this group the argument count follows from the shape: the id plus four coordinates makes 5,
// and the id plus three disk numbers makes 4. The searches add the value and need 6 and 5. Each
// count must cover the highest index its helper reads.
void F_DsGridGetSum(DS_ARGS) { NEED(5); RectStatOf(result, args, &CDS_Grid::GetSum); }
void F_DsGridGetMax(DS_ARGS) { NEED(5); RectStatOf(result, args, &CDS_Grid::GetMax); }
void F_DsGridGetMin(DS_ARGS) { NEED(5); RectStatOf(result, args, &CDS_Grid::GetMin); }
void F_DsGridGetMean(DS_ARGS) { NEED(5); RectStatOf(result, args, &CDS_Grid::GetMean); }
void F_DsGridGetDiskSum(DS_ARGS) { NEED(4); DiskStatOf(result, args, &CDS_Grid::GetDiskSum); }
void F_DsGridGetDiskMax(DS_ARGS) { NEED(4); DiskStatOf(result, args, &CDS_Grid::GetDiskMax); }
void F_DsGridGetDiskMin(DS_ARGS) { NEED(4); DiskStatOf(result, args, &CDS_Grid::GetDiskMin); }
void F_DsGridGetDiskMean(DS_ARGS) { NEED(4); DiskStatOf(result, args, &CDS_Grid::GetDiskMean); }
void F_DsGridValueExists(DS_ARGS) { NEED(6); RectSearchOf(result, args, &CDS_Grid::ValueExists); }
void F_DsGridValueX(DS_ARGS) { NEED(6); RectSearchOf(result, args, &CDS_Grid::ValueX); }
void F_DsGridValueY(DS_ARGS) { NEED(6); RectSearchOf(result, args, &CDS_Grid::ValueY); }
void F_DsGridValueDiskExists(DS_ARGS) { NEED(5); DiskSearchOf(result, args, &CDS_Grid::ValueDiskExists); }
void F_DsGridValueDiskX(DS_ARGS) { NEED(5); DiskSearchOf(result, args, &CDS_Grid::ValueDiskX); }
void F_DsGridValueDiskY(DS_ARGS) { NEED(5); DiskSearchOf(result, args, &CDS_Grid::ValueDiskY); }

void F_DsGridShuffle(DS_ARGS) {
    NEED(1);
    if (CDS_Grid* g = Grid(args)) g->Shuffle();
}
void F_DsGridWrite(DS_ARGS) {
    NEED(1);
    if (CDS_Grid* g = Grid(args)) g->WriteToString(result);
}
void F_DsGridRead(DS_ARGS) {
    NEED(2);
    ReadInto(g_DSGrids, argc, args);
}
// Stricter than the other grid functions: it wants exactly three arguments, all plain reals, and
// otherwise returns without a message before the grid is even looked up.
void F_DsGridSort(DS_ARGS) {
    if (argc != 3) return;
    for (int i = 0; i < 3; ++i)
        if (args[i].kind != VALUE_REAL) return;
    if (CDS_Grid* g = Lookup(g_DSGrids, TruncatedNumber(args, 0)))
        g->Sort(TruncatedNumber(args, 1), Number(args, 2) > 0.5 ? 1 : -1);
}

#undef NEED

}  // namespace

// Selects the reporting or the silent handlers for plain grid get and set by name. InitDSFunctions
// registers the checked pair, so this has to run after it to have an effect that lasts. The pre
// and post forms are not switched and keep logging either way.
void DS_InitGridAccessFunctions(bool checked) {
    Code_Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetQuiet);
    Code_Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetQuiet);
}

void InitDSFunctions() {
    // Each row gives the script name, the handler, the argument count and, where present, the
    // number of optional extra arguments. A count of -1 marks the functions that take any number
    // of values. The counts must agree with the NEED checks: a handler needing more than its row
    // asks for would return silently.
    static const FunctionRow entries[] = {
        {"ds_set_precision", F_DsSetPrecision, 1},
        {"ds_exists", F_DsExists, 2},
        {"ds_stack_create", F_DsStackCreate, 0},
        {"ds_stack_destroy", F_DsStackDestroy, 1},
        {"ds_stack_clear", F_DsStackClear, 1},
        {"ds_stack_copy", F_DsStackCopy, 2},
        {"ds_stack_size", F_DsStackSize, 1},
        {"ds_stack_empty", F_DsStackEmpty, 1},
        {"ds_stack_push", F_DsStackPush, -1},
        {"ds_stack_pop", F_DsStackPop, 1},
        {"ds_stack_top", F_DsStackTop, 1},
        {"ds_stack_write", F_DsStackWrite, 1},
        {"ds_stack_read", F_DsStackRead, 2, 1},  // optional legacy flag
        {"ds_queue_create", F_DsQueueCreate, 0},
        {"ds_queue_destroy", F_DsQueueDestroy, 1},
        {"ds_queue_clear", F_DsQueueClear, 1},
        {"ds_queue_copy", F_DsQueueCopy, 2},
        {"ds_queue_size", F_DsQueueSize, 1},
        {"ds_queue_empty", F_DsQueueEmpty, 1},
        {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
        {"ds_queue_dequeue", F_DsQueueDequeue, 1},
        {"ds_queue_head", F_DsQueueHead, 1},
        {"ds_queue_tail", F_DsQueueTail, 1},
        {"ds_queue_write", F_DsQueueWrite, 1},
        {"ds_queue_read", F_DsQueueRead, 2, 1},  // optional legacy flag
        {"ds_list_create", F_DsListCreate, 0},
        {"ds_list_destroy", F_DsListDestroy, 1},
        {"ds_list_clear", F_DsListClear, 1},
        {"ds_list_copy", F_DsListCopy, 2},
        {"ds_list_size", F_DsListSize, 1},
        {"ds_list_empty", F_DsListEmpty, 1},
        {"ds_list_add", F_DsListAdd, -1},
        {"ds_list_insert", F_DsListInsert, 3},
        {"ds_list_replace", F_DsListReplace, 3},
        {"ds_list_delete", F_DsListDelete, 2},
        {"ds_list_find_index", F_DsListFindIndex, 2},
        {"ds_list_find_value", F_DsListFindValue, 2},
        {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
        {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
        {"ds_list_sort", F_DsListSort, 2},
        {"ds_list_shuffle", F_DsListShuffle, 1},
        {"ds_list_write", F_DsListWrite, 1},
        {"ds_list_read", F_DsListRead, 2, 1},  // optional legacy flag
        {"ds_list_set", F_DsListSet, 3},
        {"ds_list_set_post", F_DsListSetPost, 3},
        {"ds_list_set_pre", F_DsListSetPre, 3},
        {"ds_map_create", F_DsMapCreate, 0, 1},  // optional bucket count
        {"ds_map_destroy", F_DsMapDestroy, 1},
        {"ds_map_clear", F_DsMapClear, 1},
        {"ds_map_copy", F_DsMapCopy, 2},
        {"ds_map_size", F_DsMapSize, 1},
        {"ds_map_empty", F_DsMapEmpty, 1},
        {"ds_map_add", F_DsMapAdd, 3},
        {"ds_map_set", F_DsMapSet, 3},
        {"ds_map_set_pre", F_DsMapSetPre, 3},
        {"ds_map_set_post", F_DsMapSetPost, 3},
        {"ds_map_add_list", F_DsMapAddList, 3},
        {"ds_map_add_map", F_DsMapAddMap, 3},
        {"ds_map_replace", F_DsMapReplace, 3},
        {"ds_map_replace_list", F_DsMapReplaceList, 3},
        {"ds_map_replace_map", F_DsMapReplaceMap, 3},
        {"ds_map_delete", F_DsMapDelete, 2},
        {"ds_map_exists", F_DsMapExists, 2},
        {"ds_map_find_value", F_DsMapFindValue, 2},
        {"ds_map_find_previous", F_DsMapFindPrevious, 2},
        {"ds_map_find_next", F_DsMapFindNext, 2},
        {"ds_map_find_first", F_DsMapFindFirst, 1},
        {"ds_map_find_last", F_DsMapFindLast, 1},
        {"ds_map_write", F_DsMapWrite, 1},
        {"ds_map_read", F_DsMapRead, 2, 1},  // optional legacy flag
        {"ds_map_secure_save", F_DsMapSecureSave, 2},
        {"ds_map_secure_load", F_DsMapSecureLoad, 1},
        {"ds_priority_create", F_DsPriorityCreate, 0},
        {"ds_priority_destroy", F_DsPriorityDestroy, 1},
        {"ds_priority_clear", F_DsPriorityClear, 1},
        {"ds_priority_copy", F_DsPriorityCopy, 2},
        {"ds_priority_size", F_DsPrioritySize, 1},
        {"ds_priority_empty", F_DsPriorityEmpty, 1},
        {"ds_priority_add", F_DsPriorityAdd, 3},
        {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
        {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
        {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
        {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
        {"ds_priority_find_min", F_DsPriorityFindMin, 1},
        {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
        {"ds_priority_find_max", F_DsPriorityFindMax, 1},
        {"ds_priority_write", F_DsPriorityWrite, 1},
        {"ds_priority_read", F_DsPriorityRead, 2, 1},  // optional legacy flag
        {"ds_grid_create", F_DsGridCreate, 2},
        {"ds_grid_destroy", F_DsGridDestroy, 1},
        {"ds_grid_copy", F_DsGridCopy, 2},
        {"ds_grid_resize", F_DsGridResize, 3},
        {"ds_grid_width", F_DsGridWidth, 1},
        {"ds_grid_height", F_DsGridHeight, 1},
        {"ds_grid_clear", F_DsGridClear, 2},
        {"ds_grid_set", F_DsGridSet, 4},
        {"ds_grid_set_pre", F_DsGridSetPre, 4},
        {"ds_grid_set_post", F_DsGridSetPost, 4},
        {"ds_grid_add", F_DsGridAdd, 4},
        {"ds_grid_multiply", F_DsGridMultiply, 4},
        {"ds_grid_set_region", F_DsGridSetRegion, 6},
        {"ds_grid_add_region", F_DsGridAddRegion, 6},
        {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
        {"ds_grid_set_disk", F_DsGridSetDisk, 5},
        {"ds_grid_add_disk", F_DsGridAddDisk, 5},
        {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
        {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
        {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
        {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
        {"ds_grid_get", F_DsGridGet, 3},
        {"ds_grid_get_sum", F_DsGridGetSum, 5},
        {"ds_grid_get_max", F_DsGridGetMax, 5},
        {"ds_grid_get_min", F_DsGridGetMin, 5},
        {"ds_grid_get_mean", F_DsGridGetMean, 5},
        {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
        {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
        {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
        {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
        {"ds_grid_value_exists", F_DsGridValueExists, 6},
        {"ds_grid_value_x", F_DsGridValueX, 6},
        {"ds_grid_value_y", F_DsGridValueY, 6},
        {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
        {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
        {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
        {"ds_grid_shuffle", F_DsGridShuffle, 1},
        {"ds_grid_write", F_DsGridWrite, 1},
        {"ds_grid_read", F_DsGridRead, 2, 1},  // optional legacy flag
        {"ds_grid_sort", F_DsGridSort, 3},
    };
    // Stops the build when a row is added or lost without this number being changed too, so a
    // handler cannot drop out of the table unnoticed.
    static_assert(sizeof(entries) / sizeof(entries[0]) == 128, "128 data-structure built-ins");
    Function_Register(entries);
}
