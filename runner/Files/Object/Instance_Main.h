// Instances by id, and the changes that wait for the end of an event pass.
#pragma once

#include <cstdint>

#include "Platform/Hash.h"
#include "Platform/List.h"

class CInstance;

extern CHash<CInstance> InstanceIdHash;
extern CList<CInstance> PendingObjectChanges;
extern CList<CInstance> PendingDepthChanges;
extern CList<CInstance> PendingActivationChanges;

void InstanceIdHash_Insert(int32_t id, CInstance* instance);
// The instance of an id; null for a negative id or when absent.
CInstance* Instance_Lookup(int32_t id);
