// Names of events and keys, for run-time error reports.
#pragma once

// Each returned text stays valid until the next call that formats into the same
// buffer (key names share one buffer, event names another).
const char* Event_GetKeyName(int key);
const char* Event_GetMouseName(int subKind);
const char* Event_GetOtherName(int subKind);
const char* Event_GetAsyncName(int subKind);
const char* Event_GetName(int kind, int subKind);
