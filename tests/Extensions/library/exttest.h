/* The reporting helpers the generated shape functions call. */
#pragma once

void exttest_begin(void);
void exttest_real(int i, double x);
void exttest_text(int i, const char* s);
const char* exttest_text_result(void);
double exttest_real_result(void);
