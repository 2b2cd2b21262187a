// The game loop's answers to the error reporter: where an error happened, the
// game's error options and how the game ends after a fatal one.
#pragma once

// Installs them (Error_SetPolicy). Done once at load time by the game loop.
void Run_InstallErrorPolicy();
