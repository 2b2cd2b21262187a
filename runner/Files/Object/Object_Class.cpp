// Objects: the resource table of object definitions.
#include "Files/Object/Object_Class.h"

// The object table arrives with the object loader; until then no index names an object.
const char* Object_GetName(int /*index*/) { return "<undefined>"; }
