// The names of the buffer kinds, data types and seek bases as constants of game code.
#include "Files/Buffer/Buffer_Constants.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_ConstantTable.h"

namespace {

constexpr RunnerConstant BUFFER_CONSTANTS[] = {
    // Kinds
    {"buffer_fixed", BUFFER_FIXED}, {"buffer_grow", BUFFER_GROW}, {"buffer_wrap", BUFFER_WRAP},
    {"buffer_fast", BUFFER_FAST}, {"buffer_vbuffer", BUFFER_VBUFFER},
    // Data types
    {"buffer_u8", BUFFER_U8}, {"buffer_s8", BUFFER_S8}, {"buffer_u16", BUFFER_U16}, {"buffer_s16", BUFFER_S16},
    {"buffer_u32", BUFFER_U32}, {"buffer_s32", BUFFER_S32}, {"buffer_f16", BUFFER_F16}, {"buffer_f32", BUFFER_F32},
    {"buffer_f64", BUFFER_F64}, {"buffer_bool", BUFFER_BOOL}, {"buffer_string", BUFFER_STRING},
    {"buffer_u64", BUFFER_U64}, {"buffer_text", BUFFER_TEXT},
    // Seek bases (IBuffer::Seek)
    {"buffer_seek_start", 0}, {"buffer_seek_relative", 1}, {"buffer_seek_end", 2},
};

}  // namespace

void Buffer_InitConstants() {
    for (const RunnerConstant& c : BUFFER_CONSTANTS) Code_Constant_AddReal(c.name, c.value);
}
