// The game's generated link tables (and its data file), compiled into this suite so that the
// layout test reads the code names the game's program would hand the runner.
#ifdef GAME_LINK_SOURCE
#include GAME_LINK_SOURCE
#endif
