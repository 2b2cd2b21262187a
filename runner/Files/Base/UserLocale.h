// The user's locale (from the environment) for the routines that convert case
// or print dates by it; the runner itself stays in the "C" locale.
#pragma once

#include <locale.h>

// The user's character and time conventions: the locale the environment names
// (LC_ALL, LC_CTYPE, LC_TIME, LANG), or "C" when it names none that exists;
// null only when even that cannot be made. Made once and kept: a new one is
// made only after those variables change.
locale_t Base_UserLocale();
