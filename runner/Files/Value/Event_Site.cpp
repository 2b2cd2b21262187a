// Where game code runs now (Event_Site.h).
#include "Files/Value/Event_Site.h"

int g_CurrentEventType = 0;
int g_CurrentEventNumber = 0;
int g_CurrentEventObject = -1;
int g_CurrentEventAction = 0;
const char* g_CurrentShaderName = nullptr;
bool g_CurrentShaderIsVertex = false;
