// The audio engine's work of one frame.
#pragma once

// Listener, Ogg bookkeeping, gain fades, soft stops and emitter positions, in that order.
void Audio_Tick();
