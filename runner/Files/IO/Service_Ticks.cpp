// Updates of services with no work yet: each returns at once.
#include "Files/IO/Service_Ticks.h"

void IAP_DeliverEvents() {}
void Push_Update() {}
void Vovo_DrainScriptCalls() {}
void Http_ReapWorkers() {}
void Vovo_Tick() {}
void Steam_Tick() {}
void Debug_Tick() {}
