// Rooms: a room's definition and, while it is played, its live copy.
#pragma once

#include <cstdint>

class CInstance;

// A room's instances: chained through CInstance::m_pNext / m_pPrev.
struct InstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;
};

class CRoom {
public:
    InstanceList m_Active;       // in depth order
    InstanceList m_Deactivated;  // in the order of deactivation
};

// The room being played (its live copy), or null.
extern CRoom* Run_Room;
