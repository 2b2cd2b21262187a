// Compiling source text at run time: tokens, names, tree, checks and folding,
// then bytecode unless the tree interpreter runs the code ("-oldexec").
#include "Files/Code/Code_CodeGen.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Node.h"
#include "Files/Code/Code_Token.h"
#include "Files/Value/Code_Error.h"
#include "Platform/Switches.h"

namespace {

// Turns the source text of a CCode into a checked tree and, when bytecode is switched on, into a
// code buffer and a line table stored on the same CCode. Code_CompileSource runs the phases in
// order, each starting only if the one before succeeded, and Generate comes last, reading the
// finished m_tree.
bool Generate(CCode* code) {
    CodeGen gen;
    CodeGen_Init(&gen, code);
    CodeGen_Begin(&gen, 16, 16);
    bool ok = code->m_kind == CODE_PROGRAM    ? CodeGen_Program(&gen, &code->m_tree)
              : code->m_kind == CODE_EXPRESSION ? CodeGen_ExpressionCode(&gen, &code->m_tree)
                                                : true;
    if (ok && code->m_kind != CODE_CONSTANT) {
        delete code->m_pCode;
        delete code->m_pLineTable;
        CodeGen_Finish(&gen, &code->m_pCode, &code->m_pLineTable);
        // The size counts written bytes only after CodeGen_Finish; before that it is the capacity.
        // Code that produced no bytes is stored as a null m_pCode.
        if (code->m_pCode->m_size == 0) {
            delete code->m_pCode;
            code->m_pCode = nullptr;
        }
    }
    // Runs on success and failure alike, since it also frees buffers that CodeGen_Finish did not
    // hand over.
    CodeGen_Destroy(&gen);
    return ok;
}

}  // namespace

bool Code_CompileSource(CCode* code) {
    TokenList tokens;
    ResolvedTokenList resolved;
    bool ok = Code_Phase1_Tokenize(code, &tokens) && Code_Phase2_Resolve(code, &tokens, &resolved);
    if (ok)
        ok = code->m_kind == CODE_PROGRAM ? Code_Phase3_ParseProgram(code, &resolved, &code->m_tree)
                                          : Code_Phase3_ParseExpression(code, &resolved, &code->m_tree);
    if (ok) ok = Code_Phase4_Check(code, &code->m_tree);
    if (ok) {
        // An expression reduced to a single constant node becomes CODE_CONSTANT, for which
        // Generate writes no bytecode.
        if (code->m_kind == CODE_EXPRESSION && code->m_tree.kind == NODE_CONSTANT) {
            Value_Copy(&code->m_value, &code->m_tree.value);
            code->m_kind = CODE_CONSTANT;
        }
        code->m_compiled = true;
        if (g_Switches.useBytecode) {
            code->m_pSource = code->m_pText;
            if (!Generate(code)) {
                code->m_compiled = false;
                ok = false;
            }
        }
    }
    Code_Phase1_FreeTokens(&tokens);
    Code_Phase2_FreeTokens(&resolved);
    return ok;
}
