// String and conversion built-ins (registered among the math built-ins).
#pragma once

struct Value;

// A new block with the text string() gives for the value (null for the empty text).
char* Value_ToString(const Value* value);

// Registers real ... string_count, in their fixed order.
void InitStringFunctions();
