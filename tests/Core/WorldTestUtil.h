// A small world for tests: the current room holds three instances (ids 100001
// to 100003) of object 7, in this order in the room's active list and in the
// object's list of instances with descendants.
#pragma once

#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Variable/Variable_Main.h"

struct TestWorld {
    static constexpr int32_t OBJECT = 7;

    // Instances get a variable list when `withVariables`.
    explicit TestWorld(bool withVariables) {
        Run_Room = &room;
        object.m_index = OBJECT;
        g_ObjectHash.Insert(OBJECT, &object);
        for (int k = 0; k < 3; ++k) {
            CInstance& i = instances[k];
            i.m_id = 100001 + k;
            i.m_objectIndex = OBJECT;
            if (withVariables) i.m_pVariables = new CVariableList();
            InstanceIdHash_Insert(i.m_id, &i);
            object.m_InstancesRecursive.Add(&i);
            i.m_pPrev = room.m_Active.m_pLast;
            if (room.m_Active.m_pLast) room.m_Active.m_pLast->m_pNext = &i;
            else room.m_Active.m_pFirst = &i;
            room.m_Active.m_pLast = &i;
        }
    }
    ~TestWorld() {
        // The instances are the fixture's, not the room's; each frees its own variables.
        for (CInstance& i : instances) InstanceIdHash.Delete(i.m_id);
        room.m_Active = InstanceList();
        g_ObjectHash.Delete(OBJECT);
        Run_Room = nullptr;
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    CRoom room;
    CObject object;
    CInstance instances[3];
};
