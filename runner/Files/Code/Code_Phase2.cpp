// Name resolution: every name becomes a function, a constant or a variable;
// numbers and strings become constants.
#include <string>

#include "Files/Code/Code_Token.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// An unknown name is reported at its own position. The pending error then makes
// Code_Phase2_Resolve stop.
void ResolveFunction(CCode* code, const Token& token, ResolvedToken* out) {
    int32_t id = -1;
    if (Code_Function_Find(token.text, &id)) {
        out->kind = TOKEN_FUNCTION;
        out->id = id;
        return;
    }
    out->kind = TOKEN_ERROR;
    std::string message = std::string("Unknown function or script: ") + (token.text ? token.text : "");
    Code_ReportError(code, token.position, message.c_str());
}

// Constants and resources are looked up before variables, so a name known as one of them is not
// read as a variable. A name that is neither becomes a variable without an error here.
void ResolveName(const Token& token, ResolvedToken* out) {
    Value constant;
    if (Code_Constant_LookupResource(token.text, &constant)) {
        out->kind = TOKEN_CONSTANT;
        out->value = constant;  // takes over the lookup's copy
        return;
    }
    Value_Free(&constant);
    out->kind = TOKEN_VARIABLE;
    out->id = Code_Variable_Find(token.text);
}

}  // namespace

// Reads "$1F" as 1 * 16 + 15 = 31. A null text or a lone "$" gives 0.
double Code_Phase2_ResolveNumber(const char* text) {
    double value = 0.0;
    if (!text) return value;
    if (*text == '$') {
        for (const char* p = text + 1; *p; ++p) {
            int digit = *p >= '0' && *p <= '9'   ? *p - '0'
                        : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                        : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                                 : -1;
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        return value;
    }
    // Digit by digit, as the language has always read numbers: "0.3" is 3 * 0.1.
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 1.0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            // For "2.75" the scale goes 0.1, 0.01, and the value 2, then 2 + 7 * 0.1, then plus 5
            // * 0.01. Another order of operations could round differently.
            scale /= 10;
            value += (*p - '0') * scale;
        }
    }
    return value;
}

// Gives one resolved token per token of the list, at the same index and position. `resolved` must
// be initialised, because its old contents are freed first.
bool Code_Phase2_Resolve(CCode* code, const TokenList* list, ResolvedTokenList* resolved) {
    g_ErrorPending = false;
    Code_Phase2_FreeTokens(resolved);
    resolved->count = list->count;
    // An empty list still gets room for one token, so the size asked for is not zero.
    resolved->tokens = static_cast<ResolvedToken*>(
        MemoryManager_Alloc(sizeof(ResolvedToken) * static_cast<size_t>(list->count ? list->count : 1), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < list->count; ++i) {
        const Token& token = list->tokens[i];
        ResolvedToken* out = &resolved->tokens[i];
        *out = ResolvedToken{token.kind, 0, Value(), token.position};
        switch (token.kind) {
            case TOKEN_NAME:
                // The next token decides: a name before "(" is a function, even with blanks
                // between. Any other name is a constant or a variable, so a function's name
                // without "(" is not looked up as a function.
                if (i + 1 < list->count && list->tokens[i + 1].kind == TOKEN_OPEN) ResolveFunction(code, token, out);
                else ResolveName(token, out);
                break;
            case TOKEN_NUMBER:
                out->kind = TOKEN_CONSTANT;
                Value_SetReal(&out->value, Code_Phase2_ResolveNumber(token.text));
                break;
            case TOKEN_STRING:
                out->kind = TOKEN_CONSTANT;
                Value_SetString(&out->value, token.text);
                break;
            default: break;
        }
        if (g_ErrorPending) {
            // The tokens after the failure hold nothing to free.
            for (int32_t j = i + 1; j < list->count; ++j)
                resolved->tokens[j] = ResolvedToken{list->tokens[j].kind, 0, Value(), list->tokens[j].position};
            return false;
        }
    }
    return true;
}

// Goes through the full count, so entries up to it must hold a valid value even after a failed
// run. Clearing pointer and count lets the list be freed or filled again.
void Code_Phase2_FreeTokens(ResolvedTokenList* resolved) {
    for (int32_t i = 0; i < resolved->count; ++i) Value_Free(&resolved->tokens[i].value);
    MemoryManager_Free(resolved->tokens);
    resolved->tokens = nullptr;
    resolved->count = 0;
}
