// Rooms.
#include "Files/Room/Room_Class.h"

CRoom* Run_Room = nullptr;
