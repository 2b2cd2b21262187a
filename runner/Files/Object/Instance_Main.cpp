// Instances by id, and the changes that wait for the end of an event pass.
#include "Files/Object/Instance_Main.h"

#include "Files/Object/Instance_Class.h"

CHash<CInstance> InstanceIdHash(512);
CList<CInstance> PendingObjectChanges;
CList<CInstance> PendingDepthChanges;
CList<CInstance> PendingActivationChanges;

void InstanceIdHash_Insert(int32_t id, CInstance* instance) { InstanceIdHash.Insert(id, instance); }

CInstance* Instance_Lookup(int32_t id) { return id < 0 ? nullptr : InstanceIdHash.Find(id); }
