// The code list of code objects made from code entries: linking and unlinking.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code_Main.h"

namespace {

// The list walked from its head, checking each back link on the way.
std::vector<CCode*> Walk() {
    std::vector<CCode*> out;
    CCode* prev = nullptr;
    for (CCode* c = g_pCodeList; c; c = c->m_pNext) {
        EXPECT_EQ(c->m_pPrev, prev);
        out.push_back(c);
        prev = c;
    }
    return out;
}

TEST(CodeList, NewestFirstAndUnlinkedFromAnyPlace) {
    ASSERT_EQ(g_pCodeList, nullptr);
    CCode* a = CCode::CCodeFromEntry(0, false);
    CCode* b = CCode::CCodeFromEntry(1, false);
    CCode* c = CCode::CCodeFromEntry(2, false);
    CCode* d = CCode::CCodeFromEntry(3, false);
    CCode* text = CCode::CCodeFromSource("x = 1", false);
    EXPECT_EQ(Walk(), (std::vector<CCode*>{d, c, b, a}));
    EXPECT_EQ(g_CodeListCount, 4);
    delete text;  // never in the list
    EXPECT_EQ(g_CodeListCount, 4);
    delete b;     // the middle
    EXPECT_EQ(Walk(), (std::vector<CCode*>{d, c, a}));
    delete d;     // the head
    EXPECT_EQ(Walk(), (std::vector<CCode*>{c, a}));
    delete a;     // the tail
    EXPECT_EQ(Walk(), (std::vector<CCode*>{c}));
    delete c;
    EXPECT_EQ(g_pCodeList, nullptr);
    EXPECT_EQ(g_CodeListCount, 0);
}

// A big game's code freed oldest first (the list's far end each time): every
// object unlinks without a walk, and the list ends empty.
TEST(CodeList, ManyObjectsFreedInCreationOrder) {
    constexpr int kCount = 200000;
    std::vector<CCode*> codes;
    codes.reserve(kCount);
    for (int k = 0; k < kCount; ++k) codes.push_back(CCode::CCodeFromEntry(k, false));
    EXPECT_EQ(g_CodeListCount, kCount);
    for (CCode* code : codes) delete code;
    EXPECT_EQ(g_pCodeList, nullptr);
    EXPECT_EQ(g_CodeListCount, 0);
}

}  // namespace
