// The timeline table. No timeline is loaded yet, so no index names one.
#include "Files/Timeline/TimeLine_Main.h"

const char* TimeLine_GetName(int /*index*/) { return "<undefined>"; }
