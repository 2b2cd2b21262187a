/* A shared library the extension tests load at run time: functions of each call
   shape (generated into exttest_shapes.c by make_shapes.py), a few named
   functions, and the runner callbacks a library may post results through. */
#include "exttest.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* ---- What every shape function reports ---------------------------------- */

static char g_text[1024];
static size_t g_used;
static double g_digest;
static int g_calls;

void exttest_begin(void) {
    g_text[0] = 0;
    g_used = 0;
    g_digest = 0;
    ++g_calls;
}

static void append(const char* piece) {
    size_t n = strlen(piece);
    if (g_used + n >= sizeof g_text) return;
    memcpy(g_text + g_used, piece, n + 1);
    g_used += n;
}

void exttest_real(int i, double x) {
    char piece[64];
    snprintf(piece, sizeof piece, "r%g;", x);
    append(piece);
    g_digest += (i + 1) * x;
}

void exttest_text(int i, const char* s) {
    append("t");
    append(s ? s : "(null)");
    append(";");
    g_digest += (i + 1) * (double)(s ? strlen(s) + (unsigned char)s[0] : 0);
}

const char* exttest_text_result(void) { return g_text; }
double exttest_real_result(void) { return g_digest; }

/* ---- Named functions ------------------------------------------------------ */

double add2(double a, double b) {
    ++g_calls;
    return a + b;
}

const char* cat2(const char* a, const char* b) {
    static char joined[256];
    ++g_calls;
    snprintf(joined, sizeof joined, "%s%s", a, b);
    return joined;
}

double sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
             double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
    ++g_calls;
    return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16;
}

const char* null_text(void) {
    ++g_calls;
    return NULL;
}

/* How many times any function of the library has run. */
double call_count(void) { return g_calls; }

/* ---- The runner's callbacks ------------------------------------------------- */

typedef void (*PostEvent)(int map, int kind);
typedef int (*CreateMap)(int count, ...);
typedef int (*InsertReal)(int map, const char* key, double value);
typedef int (*InsertString)(int map, const char* key, const char* text);

static PostEvent g_post;
static CreateMap g_createMap;
static InsertReal g_insertReal;
static InsertString g_insertString;
static int g_registered;

void RegisterCallbacks(void* post, void* createMap, void* insertReal, void* insertString) {
    g_post = (PostEvent)post;
    g_createMap = (CreateMap)createMap;
    g_insertReal = (InsertReal)insertReal;
    g_insertString = (InsertString)insertString;
    ++g_registered;
}

double registered_count(void) { return g_registered; }

/* Posts the social event (70) with a map of {value, name, extra, who}. */
double fire(double value) {
    ++g_calls;
    if (!g_post) return -1;
    int map = g_createMap(2, "value", value, (const char*)NULL, "name", 0.0, "fired");
    g_insertReal(map, "extra", 7.0);
    g_insertString(map, "who", "library");
    g_post(map, 70);
    return map;
}
