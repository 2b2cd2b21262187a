// Objects: the resource table of object definitions.
#pragma once

// The object's name, or "<undefined>" for an empty or out-of-range index.
const char* Object_GetName(int index);
