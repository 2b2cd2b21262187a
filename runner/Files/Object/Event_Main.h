// The event being run: saved and restored around every event.
#pragma once

// Kind, sub-kind and the object whose code runs. A timeline moment runs as
// kind EVENT_TIMELINE with its step and the timeline's index; a failing shader
// sets kind -1 with its name and stage.
extern int g_CurrentEventType;
extern int g_CurrentEventNumber;
extern int g_CurrentEventObject;
extern int g_CurrentEventAction;
extern const char* g_CurrentShaderName;
extern bool g_CurrentShaderIsVertex;

constexpr int EVENT_TIMELINE = 100000;
