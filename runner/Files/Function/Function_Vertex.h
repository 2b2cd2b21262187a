// The conversions from vertex buffers into byte buffers, registered with the
// buffer built-ins.
#pragma once

#include "Files/Value/Code_Function.h"

void F_BufferCreateFromVertexBuffer(Value* result, CInstance* self, CInstance* other, int argc, Value* args);
void F_BufferCopyFromVertexBuffer(Value* result, CInstance* self, CInstance* other, int argc, Value* args);

// Installs the checked (true) or the unchecked per-vertex built-ins.
void VertexBuffer_SetReleaseMode(bool checked);
