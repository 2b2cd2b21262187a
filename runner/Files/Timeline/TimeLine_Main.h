// The timeline table.
#pragma once

// The timeline's name, or "<undefined>" for an empty or out-of-range index.
const char* TimeLine_GetName(int index);
