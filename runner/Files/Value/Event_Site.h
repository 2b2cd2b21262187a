// Where game code runs now: the event, its object and action, or the shader being
// built. The events set it as they run (Event_Main.h); the error reporter names
// it as the site of an error, and a module below the world that reports an error
// of its own (a shader that does not build) sets it for that report.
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
