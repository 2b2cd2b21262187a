// The timeline table: timelines by index, with their names.
#pragma once

#include <cstdint>

class CTimeLine;

void TimeLine_Init();
// Reads the TMLN chunk whose content starts at `offset`.
void TimeLine_Load(uint32_t offset, uint32_t size);
void TimeLine_Free();
int32_t TimeLine_GetCount();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// The timeline's name, or "<undefined>" for an empty or out-of-range index.
const char* TimeLine_GetName(int index);
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
bool TimeLine_Prepare();

class CInstance;
// Runs moment `moment` of timeline `timeline` for an instance, as event kind
// EVENT_TIMELINE with the moment's step; nothing while a room change is pending.
void Event_PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
