// The lexer: source text into tokens.
#include <cstring>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Token.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

// One buffer for every compilation: the text followed by three blanks, so
// that the scanners may look one or two characters ahead without checks.
struct LexerBuffer {
    // Kept between compilations and replaced when a longer text arrives. The scanners work on this
    // copy, so the token texts must be copied out of it before the next text overwrites it.
    char* text = nullptr;
    // Bytes allocated for the text, counting the terminating zero as well as the three blanks.
    int32_t capacity = 0;
    int32_t length = 0;  // the text's length plus three
    int32_t position = 0;
    TokenList* list = nullptr;  // while Tokenize runs: token texts go into its blocks
};
// Shared by the scanners below, so one text can be scanned at a time: starting another Tokenize
// would replace the text and position under the first.
LexerBuffer g_Lexer;

// Room for `size` bytes in the list's text blocks: a new block (at least
// twice the last one) when the current one is full.
char* TextRoom(TokenList* list, size_t size, size_t hint) {
    // Texts handed out earlier stay where they are, since a full block is kept and a new one is
    // started. For a 100-character source the hint is 103 + 64 = 167, so the first block has 167
    // bytes of room and a second one 334.
    if (!list->textBlock || list->textRoom - list->textUsed < size) {
        size_t room = list->textRoom * 2 > hint ? list->textRoom * 2 : hint;
        if (room < size) room = size;
        char* block = static_cast<char*>(MemoryManager_Alloc(sizeof(char*) + room, __FILE__, __LINE__, false));
        // The first bytes of a block hold the address of the block before it. The first block
        // stores null there, which ends the walk in Code_Phase1_FreeTokens.
        std::memcpy(block, &list->textBlock, sizeof(char*));
        list->textBlock = block;
        list->textUsed = 0;
        list->textRoom = room;
    }
    char* at = list->textBlock + sizeof(char*) + list->textUsed;
    // Counts the bytes after the link. No alignment is kept, because the blocks hold nothing but
    // characters.
    list->textUsed += size;
    return at;
}

// A word longer than the word buffer was met; Tokenize reports it.
bool g_WordTooLong = false;

struct Keyword {
    const char* word;
    int32_t kind;
};
// Spelling must match exactly, case included, so "If" is an ordinary name. Words and symbols may
// share a kind: "begin" and "{" give the same token, as do "and" and "&&".
const Keyword KEYWORDS[] = {
    {"var", TOKEN_VAR},         {"if", TOKEN_IF},         {"end", TOKEN_END_BLOCK},     {"else", TOKEN_ELSE},
    {"while", TOKEN_WHILE},     {"do", TOKEN_DO},         {"for", TOKEN_FOR},           {"begin", TOKEN_BEGIN},
    {"then", TOKEN_THEN},       {"with", TOKEN_WITH},     {"until", TOKEN_UNTIL},       {"repeat", TOKEN_REPEAT},
    {"exit", TOKEN_EXIT},       {"return", TOKEN_RETURN}, {"break", TOKEN_BREAK},       {"continue", TOKEN_CONTINUE},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},     {"default", TOKEN_DEFAULT},   {"and", TOKEN_AND},
    {"or", TOKEN_OR},           {"not", TOKEN_NOT},       {"div", TOKEN_DIV},           {"mod", TOKEN_MOD},
    {"xor", TOKEN_XOR},         {"globalvar", TOKEN_GLOBALVAR},
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Control characters, the blank and every byte from 0x80 up separate tokens.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// The end of the text proper (the three blanks are not part of it).
int32_t TextEnd() { return g_Lexer.length - 3; }
// Reads past the buffer's length as zero, for look-ahead that may reach beyond the blanks.
char At(int32_t i) { return i < g_Lexer.length ? g_Lexer.text[i] : 0; }

// Loops because a comment may be followed by more blanks or another comment. On return the
// position is at the end of the text or at the first character of a token.
void SkipBlanksAndComments() {
    int32_t& p = g_Lexer.position;
    const int32_t end = TextEnd();
    for (;;) {
        while (p < end && IsBlank(g_Lexer.text[p])) ++p;
        if (p + 1 < end && g_Lexer.text[p] == '/' && g_Lexer.text[p + 1] == '/') {
            while (p < end && g_Lexer.text[p] != '\r' && g_Lexer.text[p] != '\n') ++p;
            // Steps over one line-break character; in a "\r\n" pair the "\n" left over is then
            // skipped as a blank.
            if (p < end) ++p;
            continue;
        }
        if (p + 1 < end && g_Lexer.text[p] == '/' && g_Lexer.text[p + 1] == '*') {
            p += 2;
            while (p < end && !(g_Lexer.text[p] == '*' && At(p + 1) == '/')) ++p;
            // A comment that is never closed runs to the end of the text without an error.
            p = p < end ? p + 2 : end;
            continue;
        }
        return;
    }
}

// The loop needs no bounds check: the blanks after the text are neither letters nor digits and
// stop it. Code_Phase1_NextToken has already checked that the first character is a letter, so
// digits can only follow.
void ScanWord(Token* token) {
    int32_t start = g_Lexer.position;
    int32_t& p = g_Lexer.position;
    while (IsLetter(g_Lexer.text[p]) || IsDigit(g_Lexer.text[p])) ++p;
    int32_t length = p - start;
    if (length > LEXER_MAX_WORD) {
        // The error token carries no reason of its own; this flag lets Tokenize choose the message
        // about the length.
        g_WordTooLong = true;
        Code_Phase1_MakeToken(TOKEN_ERROR, nullptr, 0, start, token);
        return;
    }
    int32_t kind = TOKEN_NAME;
    // The shortest keywords have 2 letters and the longest, "globalvar", has 9. A keyword outside
    // this range would need the bounds changed, or it would be read as a name.
    if (length >= 2 && length <= 9)
        for (const Keyword& k : KEYWORDS)
            if (static_cast<int32_t>(std::strlen(k.word)) == length &&
                std::memcmp(k.word, g_Lexer.text + start, static_cast<size_t>(length)) == 0) {
                kind = k.kind;
                break;
            }
    Code_Phase1_MakeToken(kind, g_Lexer.text + start, length, start, token);
}

// Takes digits and at most one point, without sign or exponent: "1.2.3" gives "1.2" and then ".3",
// and "1e5" gives the number 1 followed by the name "e5".
void ScanNumber(Token* token) {
    int32_t start = g_Lexer.position;
    int32_t& p = g_Lexer.position;
    bool point = false;
    for (;; ++p) {
        char c = g_Lexer.text[p];
        if (IsDigit(c)) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    Code_Phase1_MakeToken(TOKEN_NUMBER, g_Lexer.text + start, p - start, start, token);
}

// The "$" stays in the token's text, since Code_Phase2_ResolveNumber tells hexadecimal from
// decimal by it.
void ScanHex(Token* token) {
    int32_t start = g_Lexer.position;
    int32_t& p = g_Lexer.position;
    ++p;  // the '$'
    while (IsHexDigit(g_Lexer.text[p])) ++p;
    Code_Phase1_MakeToken(TOKEN_NUMBER, g_Lexer.text + start, p - start, start, token);
}

// The quote that opens the string must close it, so the other kind may stand inside. There are no
// escape sequences, and line breaks are taken as they are. The token's position is that of the
// first character after the quote.
void ScanString(Token* token) {
    char quote = g_Lexer.text[g_Lexer.position];
    int32_t start = g_Lexer.position + 1;
    int32_t p = start;
    const int32_t end = TextEnd();
    while (p < end && g_Lexer.text[p] != quote) ++p;
    if (p < end) {
        Code_Phase1_MakeToken(TOKEN_STRING, g_Lexer.text + start, p - start, start, token);
        g_Lexer.position = p + 1;
    } else {
        // Unterminated: the rest of the source and two of the three blanks.
        Code_Phase1_MakeToken(TOKEN_STRING, g_Lexer.text + start, end + 2 - start, start, token);
        g_Lexer.position = end;
    }
}

// Leaves the position alone when no pair matches, so that ScanOperator1 can try the same
// character.
bool ScanOperator2(Token* token) {
    struct Pair {
        char a, b;
        int32_t kind;
    };
    static const Pair PAIRS[] = {
        {':', '=', TOKEN_ASSIGN},     {'+', '=', TOKEN_ADD_ASSIGN},  {'-', '=', TOKEN_SUB_ASSIGN},
        {'*', '=', TOKEN_MUL_ASSIGN}, {'/', '=', TOKEN_DIV_ASSIGN},  {'&', '&', TOKEN_AND},
        {'&', '=', TOKEN_AND_ASSIGN}, {'|', '|', TOKEN_OR},          {'|', '=', TOKEN_OR_ASSIGN},
        {'<', '=', TOKEN_LESS_EQUAL}, {'<', '>', TOKEN_NOT_EQUAL},   {'<', '<', TOKEN_SHIFT_LEFT},
        {'=', '=', TOKEN_EQUAL},      {'!', '=', TOKEN_NOT_EQUAL},   {'>', '=', TOKEN_GREATER_EQUAL},
        {'>', '>', TOKEN_SHIFT_RIGHT}, {'^', '=', TOKEN_XOR_ASSIGN}, {'^', '^', TOKEN_XOR},
    };
    int32_t p = g_Lexer.position;
    // Both characters must belong to the text proper; the blanks do not count.
    if (p + 1 >= TextEnd()) return false;
    for (const Pair& pair : PAIRS)
        if (g_Lexer.text[p] == pair.a && g_Lexer.text[p + 1] == pair.b) {
            Code_Phase1_MakeToken(pair.kind, g_Lexer.text + p, 2, p, token);
            g_Lexer.position += 2;
            return true;
        }
    return false;
}

// A single "=" gives the same kind as ":="; the parser decides from its place whether it assigns
// or compares. An unknown character returns false without moving the position.
bool ScanOperator1(Token* token) {
    int32_t kind;
    switch (g_Lexer.text[g_Lexer.position]) {
        case '!': kind = TOKEN_NOT; break;
        case '%': kind = TOKEN_MOD; break;
        case '&': kind = TOKEN_BIT_AND; break;
        case '(': kind = TOKEN_OPEN; break;
        case ')': kind = TOKEN_CLOSE; break;
        case '*': kind = TOKEN_TIMES; break;
        case '+': kind = TOKEN_PLUS; break;
        case ',': kind = TOKEN_COMMA; break;
        case '-': kind = TOKEN_MINUS; break;
        case '.': kind = TOKEN_DOT; break;
        case '/': kind = TOKEN_DIVIDE; break;
        case ':': kind = TOKEN_COLON; break;
        case ';': kind = TOKEN_SEMICOLON; break;
        case '<': kind = TOKEN_LESS; break;
        case '=': kind = TOKEN_ASSIGN; break;
        case '>': kind = TOKEN_GREATER; break;
        case '[': kind = TOKEN_OPEN_BRACKET; break;
        case ']': kind = TOKEN_CLOSE_BRACKET; break;
        case '^': kind = TOKEN_BIT_XOR; break;
        case '{': kind = TOKEN_BEGIN; break;
        case '|': kind = TOKEN_BIT_OR; break;
        case '}': kind = TOKEN_END_BLOCK; break;
        case '~': kind = TOKEN_BIT_NOT; break;
        default: return false;
    }
    Code_Phase1_MakeToken(kind, g_Lexer.text + g_Lexer.position, 1, g_Lexer.position, token);
    ++g_Lexer.position;
    return true;
}

// Room grows 16, 32, 64 and so on. The token is copied with its text pointer, so the text then
// belongs to the list.
void Append(TokenList* list, const Token& token) {
    if (list->count == list->capacity) {
        list->capacity = list->capacity ? list->capacity * 2 : 16;
        MemoryManager_SetLengthT(list->tokens, static_cast<size_t>(list->capacity), __FILE__, __LINE__);
    }
    list->tokens[list->count++] = token;
}

}  // namespace

// A null `characters` gives a null text, while a length of 0 gives an empty, terminated one, as
// for the string "". The text is a copy, independent of the lexer's buffer.
void Code_Phase1_MakeToken(int32_t kind, const char* characters, int32_t length, int32_t position, Token* token) {
    token->kind = kind;
    token->position = position;
    token->text = nullptr;
    if (!characters) return;
    const size_t size = static_cast<size_t>(length) + 1;
    // Without a current list the text gets an allocation of its own, which Code_Phase1_FreeTokens
    // releases token by token.
    token->text = g_Lexer.list ? TextRoom(g_Lexer.list, size, static_cast<size_t>(g_Lexer.length) + 64)
                               : static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    std::memcpy(token->text, characters, static_cast<size_t>(length));
    token->text[length] = 0;
}

// Chooses the scanner by the first character. Blanks and comments go first, and at the end of the
// text the answer is TOKEN_END however often it is asked.
void Code_Phase1_NextToken(CCode* /*code*/, Token* token) {
    SkipBlanksAndComments();
    int32_t p = g_Lexer.position;
    if (p >= TextEnd()) {
        Code_Phase1_MakeToken(TOKEN_END, nullptr, 0, p, token);
        return;
    }
    char c = g_Lexer.text[p];
    if (IsLetter(c)) return ScanWord(token);
    // This test must come before the operators, or ".5" would be read as a dot and a 5. Looking
    // one character ahead is within the buffer because of the blanks.
    if (IsDigit(c) || (c == '.' && IsDigit(g_Lexer.text[p + 1]))) return ScanNumber(token);
    if (c == '$') return ScanHex(token);
    if (c == '"' || c == '\'') return ScanString(token);
    // Pairs are tried before single characters; otherwise "<=" would become "<" and "=".
    if (ScanOperator2(token) || ScanOperator1(token)) return;
    Code_Phase1_MakeToken(TOKEN_ERROR, nullptr, 0, p, token);
    // Moves past the character that fits no token, so that a further call does not meet it again.
    ++g_Lexer.position;
}

// The list must be initialised, since its old contents are released first. On success its last
// token is TOKEN_END, which the parser relies on when it looks past the end. On failure the tokens
// read so far stay in the list, the error token last, until the list is freed.
bool Code_Phase1_Tokenize(CCode* code, TokenList* list) {
    Code_Phase1_FreeTokens(list);
    g_ErrorPending = false;
    g_WordTooLong = false;
    const char* text = code ? code->GetText() : nullptr;
    size_t length = text ? std::strlen(text) : 0;
    // Keeps the length plus the three blanks and the zero within int32_t.
    if (length > static_cast<size_t>(INT32_MAX - 8)) {
        Code_ReportError(code, 0, "The code is too long.");
        return false;
    }
    int32_t needed = static_cast<int32_t>(length) + 3;
    // The old text is not needed any more, so the buffer is freed and allocated anew rather than
    // resized. A 3-character text needs 6, plus 1 for the zero: 7 bytes.
    if (needed + 1 > g_Lexer.capacity) {
        MemoryManager_Free(g_Lexer.text);
        g_Lexer.text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(needed) + 1, __FILE__, __LINE__, false));
        g_Lexer.capacity = needed + 1;
    }
    if (length) std::memcpy(g_Lexer.text, text, length);
    // Four bytes: the three blanks and the literal's own terminating zero.
    std::memcpy(g_Lexer.text + length, "   ", 4);
    g_Lexer.length = needed;
    g_Lexer.position = 0;
    // From here token texts go into the list's blocks. Both ways out of the loop set this back to
    // null, so that no later token is written into a list that may be gone.
    g_Lexer.list = list;
    for (;;) {
        Token token;
        Code_Phase1_NextToken(code, &token);
        Append(list, token);
        if (token.kind == TOKEN_ERROR) {
            g_Lexer.list = nullptr;
            Code_ReportError(code, token.position,
                             g_WordTooLong ? "Name longer than 511 characters." : "Unexpected symbol.");
            return false;
        }
        if (token.kind == TOKEN_END) {
            g_Lexer.list = nullptr;
            return true;
        }
    }
}

// Whether the list has a text block decides who owns the texts: the blocks, released whole, or the
// tokens one by one. The list is left empty and ready for use again.
void Code_Phase1_FreeTokens(TokenList* list) {
    if (list->textBlock) {
        // Tokenize's list: the texts live in the blocks.
        for (char* block = list->textBlock; block;) {
            char* previous;
            // The link must be read before the block that holds it is freed.
            std::memcpy(&previous, block, sizeof(char*));
            MemoryManager_Free(block);
            block = previous;
        }
    } else {
        for (int32_t i = 0; i < list->count; ++i) MemoryManager_Free(list->tokens[i].text);
    }
    MemoryManager_Free(list->tokens);
    list->tokens = nullptr;
    list->count = list->capacity = 0;
    list->textBlock = nullptr;
    list->textUsed = list->textRoom = 0;
}

// Resetting the capacity to 0 along with the pointer makes a later Tokenize allocate a new buffer.
void Code_Phase1_Shutdown() {
    MemoryManager_Free(g_Lexer.text);
    g_Lexer = LexerBuffer{};
}
