// What the load of the data file leaves for every module (see Form_State.h).
#include "Files/Base/Form_State.h"

#include "Files/Base/Form_Image.h"

GameHeader g_GameHeader;
FormState g_Form;

const char* Form_GetString(uint32_t index) {
    if (index >= g_Form.stringCount) return nullptr;
    uint32_t entry = Form_U32(g_Form.stringList + 4ull * index);
    return Form_String(entry + 4);
}
