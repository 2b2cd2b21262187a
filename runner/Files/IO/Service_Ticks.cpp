// Updates of services with no work yet: each returns at once.
#include "Files/IO/Service_Ticks.h"
