// The parser: resolved tokens into a parse tree, by recursive descent.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Node.h"
#include "Files/Code/Code_Token.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// ---- Nodes ---------------------------------------------------------------------

namespace {
// Rounds up to a power of two: 5 children have room for 8, and 0 have none. Nodes store no
// capacity, so whoever allocates a children array must use this size.
size_t RoomFor(int32_t count) { return count <= 0 ? 0 : std::bit_ceil(static_cast<uint32_t>(count)); }
}  // namespace

// The children go before the array that holds them. Kind, id and position keep their values;
// CodeNode_Init resets those too. A cleared node may be cleared again.
void CodeNode_Clear(CodeNode* node) {
    for (int32_t i = 0; i < node->childCount; ++i) CodeNode_Clear(&node->children[i]);
    MemoryManager_Free(node->children);
    node->children = nullptr;
    node->childCount = 0;
    Value_Free(&node->value);
    node->value = Value();
}

// The node must have been constructed before, since its contents are released first.
void CodeNode_Init(CodeNode* node, int32_t position) {
    CodeNode_Clear(node);
    node->kind = NODE_EMPTY;
    node->id = 0;
    node->instance = 0;
    node->position = position;
}

// `source` must not lie inside `dest`: the old tree of `dest` is released before `source` is read.
void CodeNode_Copy(CodeNode* dest, const CodeNode* source) {
    if (dest == source) return;
    CodeNode_Clear(dest);
    dest->kind = source->kind;
    dest->id = source->id;
    dest->instance = source->instance;
    dest->position = source->position;
    Value_Copy(&dest->value, &source->value);
    if (source->childCount > 0) {
        // Room is rounded up as in CodeNode_AddChild, which works out from the count alone whether
        // the array is full.
        dest->children = static_cast<CodeNode*>(
            MemoryManager_Alloc(sizeof(CodeNode) * RoomFor(source->childCount), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < source->childCount; ++i) {
            // Zeroed memory is not yet an empty node, whose kind is -1, and the copy below clears
            // its target first, so the child is constructed beforehand.
            new (&dest->children[i]) CodeNode();
            CodeNode_Copy(&dest->children[i], &source->children[i]);
        }
        dest->childCount = source->childCount;
    }
}

// The assignment copies the children pointer itself, and `source` is then overwritten without
// being freed, so the children keep a single owner. As with copying, `source` must not be a
// descendant of `dest`.
void CodeNode_Move(CodeNode* dest, CodeNode* source) {
    if (dest == source) return;
    CodeNode_Clear(dest);
    *dest = *source;
    *source = CodeNode();
}

CodeNode* CodeNode_AddChild(CodeNode* node, int32_t position) {
    // The array doubles when its count reaches a power of two.
    if (static_cast<size_t>(node->childCount) == RoomFor(node->childCount)) {
        // Room goes 1, 2, 4, 8: a count of 4 means a full array that grows to 8, while a count of
        // 3 still has a free place. Growing may move the children, so pointers to earlier ones
        // must not be kept.
        size_t room = node->childCount ? 2 * static_cast<size_t>(node->childCount) : 1;
        MemoryManager_SetLengthT(node->children, room, __FILE__, __LINE__);
    }
    CodeNode* child = new (&node->children[node->childCount++]) CodeNode();
    child->position = position;
    return child;
}

// ---- The parser -------------------------------------------------------------

namespace {

// The parsing methods share one convention: they take the index of their first token, fill the
// node they are given, and return the index of the first token they did not use. After an error
// the index has no further use, so callers test Failed() before they go on.
class Parser {
public:
    Parser(CCode* code, const ResolvedTokenList* tokens) : m_code(code), m_tokens(tokens) {}

    int32_t Program(int32_t i, CodeNode* root);
    int32_t Expression(int32_t i, CodeNode* node) { return Logical(i, node); }
    // An index past the end gives the last token, which is TOKEN_END in a list from the lexer. The
    // parser can therefore look ahead freely, as in Pos(i + 1), without checking the count.
    const ResolvedToken& Tok(int32_t i) const {
        static const ResolvedToken END = {TOKEN_END, 0, Value(), 0};
        if (m_tokens->count == 0) return END;
        return m_tokens->tokens[std::min(i, m_tokens->count - 1)];
    }

private:
    // Entering a nested statement or primary; false (with the error) when too deep.
    struct Nest {
        Parser* p;
        bool ok;
        // The depth is counted up even when the statement is refused, because the destructor
        // counts it down in either case. At a limit of 500 the 501st level is refused.
        Nest(Parser* parser, int32_t position) : p(parser) {
            ok = ++p->m_depth <= CODE_MAX_TREE_DEPTH;
            if (!ok) p->Error(position, "Code is nested too deeply.");
        }
        ~Nest() { --p->m_depth; }
    };

    // The parser has no error state of its own: it reads the global flag, which the two entry
    // points clear before parsing.
    bool Failed() const { return g_ErrorPending; }
    int32_t Kind(int32_t i) const { return Tok(i).kind; }
    int32_t Pos(int32_t i) const { return Tok(i).position; }
    void Error(int32_t position, const char* message) { Code_ReportError(m_code, position, message); }
    // The target of an assignment, tokens first..end-1, is not a variable. A lone name of a
    // constant, a resource or a function is named in the message (setting a room's name is a
    // common slip), anything else gets the plain message.
    void NotAVariable(int32_t first, int32_t end) {
        // The name is read back from the source text, since the resolved token keeps an id or a
        // value but not its spelling. A number such as 5 or $FF yields no name and gets the plain
        // message.
        const char* text = m_code ? m_code->GetText() : nullptr;
        const int32_t kind = Kind(first), at = Pos(first);
        std::string name;
        if (end == first + 1 && (kind == TOKEN_CONSTANT || kind == TOKEN_FUNCTION) && text && at >= 0 &&
            static_cast<size_t>(at) < std::strlen(text))
            for (const char* p = text + at; std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'; ++p) name += *p;
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
            Error(Pos(end), "Variable name expected.");
            return;
        }
        const std::string message = "Variable name expected: \"" + name + "\" is the name of " +
                                    (kind == TOKEN_FUNCTION ? "a function or script" : "a resource or constant") +
                                    ", which cannot be assigned.";
        Error(Pos(end), message.c_str());
    }
    // An expression taller than the limit is refused.
    bool CheckHeight(int32_t position) {
        if (m_height <= CODE_MAX_TREE_DEPTH) return true;
        Error(position, "Code is nested too deeply.");
        return false;
    }

    int32_t Statement(int32_t i, CodeNode* node);
    // Statements appended to node up to the closing "}" or end; the index after it.
    int32_t Statements(int32_t i, CodeNode* node);
    // The pointer to the new child stays valid during the descent, because the nested call appends
    // to the child and not to `node`.
    int32_t StatementChild(int32_t i, CodeNode* node) { return Statement(i, CodeNode_AddChild(node, Pos(i))); }
    int32_t ExpressionChild(int32_t i, CodeNode* node) { return Expression(i, CodeNode_AddChild(node, Pos(i))); }
    // True when token i is of `kind`; otherwise the error is reported.
    bool Expect(int32_t i, int32_t kind, const char* message);
    int32_t Assignment(int32_t i, CodeNode* node);
    int32_t Names(int32_t i, CodeNode* node);
    int32_t FunctionCall(int32_t i, CodeNode* node);
    int32_t Variable(int32_t i, CodeNode* node);
    int32_t Logical(int32_t i, CodeNode* node);
    int32_t Relation(int32_t i, CodeNode* node);
    int32_t Bitwise(int32_t i, CodeNode* node);
    int32_t Shift(int32_t i, CodeNode* node);
    int32_t Additive(int32_t i, CodeNode* node);
    int32_t Multiplicative(int32_t i, CodeNode* node);
    int32_t Dot(int32_t i, CodeNode* node);
    int32_t Primary(int32_t i, CodeNode* node);

    using Level = int32_t (Parser::*)(int32_t, CodeNode*);
    int32_t BinaryLevel(int32_t i, CodeNode* node, Level next, bool (*isOperator)(int32_t));
    // Expressions separated by "," up to the `close` token, appended to node;
    // returns the index of the close token. *height grows to the tallest.
    int32_t List(int32_t i, CodeNode* node, int32_t close, const char* atEnd, const char* otherwise, int32_t* height);

    CCode* m_code;
    const ResolvedTokenList* m_tokens;
    int32_t m_depth = 0;   // nesting of statements and primaries
    int32_t m_height = 0;  // height of the expression parsed last
};

// Code that starts with "{" must be one block and nothing more: "{ a = 1 } b = 2" is an error at
// b. Code without the brace becomes a block that runs to the end of the tokens.
int32_t Parser::Program(int32_t i, CodeNode* root) {
    if (Kind(i) == TOKEN_END) {
        root->kind = NODE_EMPTY_PROGRAM;
        return i;
    }
    if (Kind(i) == TOKEN_BEGIN) {
        i = Statement(i, root);
        if (Failed()) return i;
        if (Kind(i) != TOKEN_END) Error(Pos(i), "Program ends before end of the code.");
        return i;
    }
    root->kind = NODE_BLOCK;
    while (Kind(i) != TOKEN_END) {
        i = StatementChild(i, root);
        if (Failed()) return i;
    }
    return i;
}

int32_t Parser::Statements(int32_t i, CodeNode* node) {
    while (Kind(i) != TOKEN_END_BLOCK) {
        if (Kind(i) == TOKEN_END) {
            Error(Pos(i), "Symbol  } expected.");
            return i;
        }
        i = StatementChild(i, node);
        if (Failed()) return i;
    }
    // Steps over the closing token, so the caller goes on right behind the block.
    return i + 1;
}

bool Parser::Expect(int32_t i, int32_t kind, const char* message) {
    if (Kind(i) == kind) return true;
    Error(Pos(i), message);
    return false;
}

// Token kinds of keywords serve directly as node kinds; blocks, calls, assignments and empty
// statements set their own. Semicolons after a statement are skipped at the end, which makes them
// optional between statements.
int32_t Parser::Statement(int32_t i, CodeNode* node) {
    Nest nest(this, Pos(i));
    if (!nest.ok) return i;
    int32_t kind = Kind(i);
    CodeNode_Init(node, Pos(i));
    // Most statements take the kind of their keyword and the position of the token after it.
    node->kind = kind;
    node->position = Pos(i + 1);
    switch (kind) {
        case TOKEN_END: Error(Pos(i), "Unexpected end of code reached."); return i;
        case TOKEN_FUNCTION: i = FunctionCall(i, node); break;
        case TOKEN_BEGIN:
            // A block: its position is that of the first token inside.
            node->kind = NODE_BLOCK;
            i = Statements(i + 1, node);
            break;
        case TOKEN_IF:
            i = ExpressionChild(i + 1, node);
            if (Failed()) return i;
            // "then" is optional here, as "do" is after while and with.
            if (Kind(i) == TOKEN_THEN) ++i;
            i = StatementChild(i, node);
            if (Failed()) return i;
            // The statement before has already taken its semicolons, so "if (a) b = 1; else b = 2"
            // still finds its else. In nested ifs an else belongs to the innermost one.
            if (Kind(i) == TOKEN_ELSE) i = StatementChild(i + 1, node);
            break;
        case TOKEN_WHILE:
        case TOKEN_WITH:
            i = ExpressionChild(i + 1, node);
            if (Failed()) return i;
            if (Kind(i) == TOKEN_DO) ++i;
            i = StatementChild(i, node);
            break;
        case TOKEN_DO:
            i = StatementChild(i + 1, node);
            if (Failed() || !Expect(i, TOKEN_UNTIL, "Keyword until expected.")) return i;
            i = ExpressionChild(i + 1, node);
            break;
        case TOKEN_FOR:
            if (!Expect(i + 1, TOKEN_OPEN, "Symbol ( expected.")) return i + 1;
            // The initial statement and the step are parsed as full statements, so the children
            // are init, condition, step and body, in that order.
            i = StatementChild(i + 2, node);
            if (Failed()) return i;
            if (Kind(i) == TOKEN_SEMICOLON) ++i;
            i = ExpressionChild(i, node);
            if (Failed()) return i;
            if (Kind(i) == TOKEN_SEMICOLON) ++i;
            i = StatementChild(i, node);
            if (Failed() || !Expect(i, TOKEN_CLOSE, "Symbol ) expected.")) return i;
            i = StatementChild(i + 1, node);
            break;
        case TOKEN_REPEAT:
            i = ExpressionChild(i + 1, node);
            if (Failed()) return i;
            i = StatementChild(i, node);
            break;
        case TOKEN_RETURN: i = ExpressionChild(i + 1, node); break;
        case TOKEN_SWITCH:
            i = ExpressionChild(i + 1, node);
            if (Failed() || !Expect(i, TOKEN_BEGIN, "Symbol {  expected.")) return i;
            // Clauses and statements become children side by side, after the switch value; a case
            // does not contain the statements that follow it.
            i = Statements(i + 1, node);
            break;
        case TOKEN_CASE:
            i = ExpressionChild(i + 1, node);
            if (Failed() || !Expect(i, TOKEN_COLON, "Symbol : expected.")) return i;
            ++i;
            break;
        case TOKEN_DEFAULT:
            if (!Expect(i + 1, TOKEN_COLON, "Symbol : expected.")) return i + 1;
            i += 2;
            break;
        case TOKEN_VAR:
        case TOKEN_GLOBALVAR: i = Names(i + 1, node); break;
        case TOKEN_EXIT:
        case TOKEN_BREAK:
        case TOKEN_CONTINUE:
            // These keywords have nothing after them that belongs to the statement, so their own
            // position is used rather than that of the next token.
            node->position = Pos(i);
            ++i;
            break;
        case TOKEN_SEMICOLON:
            node->kind = NODE_EMPTY;
            node->position = Pos(i);
            ++i;
            break;
        default:
            node->position = Pos(i);
            i = Assignment(i, node);
            break;
    }
    if (Failed()) return i;
    while (Kind(i) == TOKEN_SEMICOLON) ++i;
    return i;
}

// Commas between the names are optional. The list ends at the first token that is not a variable,
// so a name resolved as a constant or resource also ends it.
int32_t Parser::Names(int32_t i, CodeNode* node) {
    while (Kind(i) == TOKEN_VARIABLE) {
        CodeNode* name = CodeNode_AddChild(node, Pos(i));
        name->kind = NODE_CONSTANT;
        name->id = Tok(i).id;
        // Ids below VARIABLE_USER_BASE belong to builtin variables, which neither var nor
        // globalvar may declare.
        if (name->id < VARIABLE_USER_BASE) {
            Error(Pos(i), "Cannot redeclare a builtin variable.");
            return i;
        }
        ++i;
        if (Kind(i) == TOKEN_COMMA) ++i;
    }
    return i;
}

int32_t Parser::Assignment(int32_t i, CodeNode* node) {
    node->kind = NODE_ASSIGN;
    node->position = Pos(i);
    CodeNode* target = CodeNode_AddChild(node, Pos(i));
    const int32_t first = i;
    // The target is parsed with Dot and not as a full expression, because Relation would take the
    // "=" that follows as a comparison.
    i = Dot(i, target);
    if (Failed()) return i;
    if (node->children[0].kind != NODE_VARIABLE) {
        NotAVariable(first, i);
        return i;
    }
    switch (Kind(i)) {
        case TOKEN_ASSIGN:
        case TOKEN_ADD_ASSIGN:
        case TOKEN_SUB_ASSIGN:
        case TOKEN_MUL_ASSIGN:
        case TOKEN_DIV_ASSIGN:
        case TOKEN_OR_ASSIGN:
        case TOKEN_AND_ASSIGN:
        case TOKEN_XOR_ASSIGN: break;
        default: Error(Pos(i), "Assignment operator expected."); return i;
    }
    node->id = Kind(i);
    // In the value a further "=" compares: "a = b = 3" stores in a the result of b = 3.
    return Expression(i + 1, CodeNode_AddChild(node, Pos(i + 1)));
}

int32_t Parser::FunctionCall(int32_t i, CodeNode* node) {
    node->kind = NODE_CALL;
    node->position = Pos(i);
    node->id = Tok(i).id;
    ++i;
    if (Kind(i) != TOKEN_OPEN) {
        Error(Pos(i), "Symbol ( expected.");
        return i;
    }
    // Stays 0 without arguments, so a call f() has height 1. With a plain variable as argument, of
    // height 2, the call has height 3.
    int32_t height = 0;
    i = List(i + 1, node, TOKEN_CLOSE, "Symbol ) expected.", "Symbol , or ) expected.", &height);
    if (Failed()) return i;
    // The count is checked while parsing, both against the limit of 16 and against what the
    // function accepts.
    if (node->childCount > 16 || !Code_Function_AcceptsArgCount(node->id, node->childCount)) {
        Error(Pos(i), "Wrong number of arguments to function or script.");
        return i;
    }
    m_height = height + 1;
    return i + 1;
}

int32_t Parser::Variable(int32_t i, CodeNode* node) {
    node->kind = NODE_VARIABLE;
    node->position = Pos(i);
    node->id = Tok(i).id;
    ++i;
    // Child 0 is the instance and the indices follow it. The placeholder stored here means that no
    // instance was given; Dot replaces it when the variable stands after a point.
    CodeNode* instance = CodeNode_AddChild(node, Pos(i));
    instance->kind = NODE_CONSTANT;
    Value_SetReal(&instance->value, TARGET_NONE_GIVEN);
    // Starts at 1 for the instance constant: a plain name has height 2, and a[i] has 1 + 2 = 3.
    int32_t height = 1;
    if (Kind(i) == TOKEN_OPEN_BRACKET) {
        i = List(i + 1, node, TOKEN_CLOSE_BRACKET, "Symbol ] expected.", "Symbol , or ] expected.", &height);
        if (Failed()) return i;
        ++i;
        // The instance counts as a child too, so 3 children mean two indices.
        if (node->childCount > 3) {
            Error(Pos(i), "Only 1- and 2-dimensional arrays are supported.");
            return i;
        }
    }
    m_height = height + 1;
    return i;
}

int32_t Parser::List(int32_t i, CodeNode* node, int32_t close, const char* atEnd, const char* otherwise,
                     int32_t* height) {
    // Nothing between the brackets leaves the node without new children.
    if (Kind(i) == close) return i;
    for (;;) {
        i = Expression(i, CodeNode_AddChild(node, Pos(i)));
        if (Failed()) return i;
        *height = std::max(*height, m_height);
        if (Kind(i) == TOKEN_COMMA) {
            ++i;
            continue;
        }
        if (Kind(i) == close) return i;
        // `i` is at a token that neither continues nor closes the list; code that simply ends gets
        // the message about the missing closing symbol.
        Error(Pos(i), Kind(i) == TOKEN_END ? atEnd : otherwise);
        return i;
    }
}

// These operators share one level and group from the left: "a || b && c" means (a || b) && c.
bool IsLogical(int32_t k) { return k == TOKEN_AND || k == TOKEN_OR || k == TOKEN_XOR; }
// TOKEN_ASSIGN counts as a comparison, so "if (a = 1)" tests for equality.
bool IsRelation(int32_t k) {
    return k == TOKEN_LESS || k == TOKEN_LESS_EQUAL || k == TOKEN_EQUAL || k == TOKEN_ASSIGN || k == TOKEN_NOT_EQUAL ||
           k == TOKEN_GREATER_EQUAL || k == TOKEN_GREATER;
}
// Bitwise operators bind tighter than comparisons: "a & 1 == 0" means (a & 1) == 0.
bool IsBitwise(int32_t k) { return k == TOKEN_BIT_OR || k == TOKEN_BIT_AND || k == TOKEN_BIT_XOR; }
bool IsShift(int32_t k) { return k == TOKEN_SHIFT_LEFT || k == TOKEN_SHIFT_RIGHT; }
bool IsAdditive(int32_t k) { return k == TOKEN_PLUS || k == TOKEN_MINUS; }
bool IsMultiplicative(int32_t k) { return k == TOKEN_TIMES || k == TOKEN_DIVIDE || k == TOKEN_DIV || k == TOKEN_MOD; }

// Parses one level of priority. `next` reads the operands with the tighter levels, and the loop
// groups operators of this level from the left: "10 - 4 - 3" becomes (10 - 4) - 3.
int32_t Parser::BinaryLevel(int32_t i, CodeNode* node, Level next, bool (*isOperator)(int32_t)) {
    int32_t start = Pos(i);
    i = (this->*next)(i, node);
    if (Failed()) return i;
    // Saved because parsing the right operand overwrites m_height.
    int32_t height = m_height;
    while (isOperator(Kind(i))) {
        int32_t op = Kind(i);
        CodeNode left;
        // The caller holds a pointer to `node`, so the new operator must end up in that same
        // place: what was parsed so far moves out, the node becomes the operator, and the old
        // contents return as its left child.
        CodeNode_Move(&left, node);
        CodeNode_Init(node, start);
        node->kind = NODE_BINARY;
        node->id = op;
        CodeNode_Move(CodeNode_AddChild(node, start), &left);
        i = (this->*next)(i + 1, CodeNode_AddChild(node, Pos(i + 1)));
        if (Failed()) return i;
        // With operands of height 1, "1 + 2 + 3" goes 1, 2, 3: each further operator puts one more
        // level on top of the left side.
        m_height = height = std::max(height, m_height) + 1;
        if (!CheckHeight(start)) return i;
    }
    m_height = height;
    return i;
}

// The levels run from the loosest to the tightest: logical, comparison, bitwise, shift, additive,
// multiplicative. Each names the next tighter one, and the last goes on to Dot.
int32_t Parser::Logical(int32_t i, CodeNode* node) { return BinaryLevel(i, node, &Parser::Relation, IsLogical); }
int32_t Parser::Relation(int32_t i, CodeNode* node) { return BinaryLevel(i, node, &Parser::Bitwise, IsRelation); }
int32_t Parser::Bitwise(int32_t i, CodeNode* node) { return BinaryLevel(i, node, &Parser::Shift, IsBitwise); }
int32_t Parser::Shift(int32_t i, CodeNode* node) { return BinaryLevel(i, node, &Parser::Additive, IsShift); }
int32_t Parser::Additive(int32_t i, CodeNode* node) {
    return BinaryLevel(i, node, &Parser::Multiplicative, IsAdditive);
}
int32_t Parser::Multiplicative(int32_t i, CodeNode* node) {
    return BinaryLevel(i, node, &Parser::Dot, IsMultiplicative);
}

// Groups from the left: in "a.b.c" the instance of c is a.b, and the instance of b is a. The last
// name is therefore the top of the tree.
int32_t Parser::Dot(int32_t i, CodeNode* node) {
    i = Primary(i, node);
    if (Failed()) return i;
    int32_t height = m_height;
    while (Kind(i) == TOKEN_DOT) {
        ++i;
        // After a point a variable is required; a function or a constant there is an error.
        if (Kind(i) != TOKEN_VARIABLE) {
            Error(Pos(i), "Variable name expected.");
            return i;
        }
        CodeNode variable;
        // Built in a local node, because `node` still holds the instance expression, which must
        // first move below the new variable.
        i = Variable(i, &variable);
        if (Failed()) {
            CodeNode_Clear(&variable);
            return i;
        }
        // The variable's instance is everything parsed so far.
        CodeNode_Move(&variable.children[0], node);
        CodeNode_Move(node, &variable);
        // The instance side grows by one level, while the indices already count in m_height. For
        // "a.b" that is max(2, 2 + 1) = 3.
        m_height = height = std::max(m_height, height + 1);
        if (!CheckHeight(node->position)) return i;
    }
    m_height = height;
    return i;
}

// Parentheses leave no node of their own: the inner expression is parsed straight into `node`.
// Nest counts them all the same, since they deepen the recursion.
int32_t Parser::Primary(int32_t i, CodeNode* node) {
    Nest nest(this, Pos(i));
    if (!nest.ok) return i;
    CodeNode_Init(node, Pos(i));
    switch (Kind(i)) {
        case TOKEN_CONSTANT:
            node->kind = NODE_CONSTANT;
            Value_Copy(&node->value, &Tok(i).value);
            // A constant is the lowest level of an expression, from which the other heights are
            // counted up.
            m_height = 1;
            return i + 1;
        case TOKEN_FUNCTION: return FunctionCall(i, node);
        case TOKEN_VARIABLE: return Variable(i, node);
        case TOKEN_OPEN:
            i = Expression(i + 1, node);
            if (Failed()) return i;
            if (Kind(i) != TOKEN_CLOSE) {
                Error(Pos(i), "Symbol ) expected.");
                return i;
            }
            return i + 1;
        case TOKEN_NOT:
        case TOKEN_PLUS:
        case TOKEN_MINUS:
        case TOKEN_BIT_NOT:
            node->kind = NODE_UNARY;
            node->id = Kind(i);
            // The operand is read with Dot, so a sign binds looser than a point but tighter than
            // the binary operators: "-a.b" is -(a.b), and "-a * b" is (-a) * b.
            i = Dot(i + 1, CodeNode_AddChild(node, Pos(i + 1)));
            if (Failed()) return i;
            ++m_height;
            CheckHeight(node->position);
            return i;
        default: Error(Pos(i), "Unexpected symbol in expression."); return i;
    }
}

}  // namespace

// `root` must be an initialised node, since its old contents are released. After a failure it
// keeps the part of the tree built so far, which still has to be cleared.
bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeNode* root) {
    g_ErrorPending = false;
    Parser parser(code, tokens);
    CodeNode_Init(root, parser.Tok(0).position);
    parser.Program(0, root);
    return !g_ErrorPending;
}

bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeNode* root) {
    g_ErrorPending = false;
    Parser parser(code, tokens);
    CodeNode_Init(root, parser.Tok(0).position);
    // An empty expression is not an error: it becomes the constant 0.
    if (parser.Tok(0).kind == TOKEN_END) {
        root->kind = NODE_CONSTANT;
        Value_SetReal(&root->value, 0.0);
        return true;
    }
    parser.Expression(0, root);
    return !g_ErrorPending;
}
