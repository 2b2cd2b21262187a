// Stand-in for the buffer table until the buffer built-ins bring the real one:
// no index names a buffer yet.
#include <cstdint>

class IBuffer;

IBuffer* Buffer_Get(int32_t) { return nullptr; }
