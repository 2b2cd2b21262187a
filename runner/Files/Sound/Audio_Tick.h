// The audio engine's work of one frame.
#pragma once

// Groups, listener, Ogg bookkeeping, gain fades, soft stops, emitter positions, recorders and
// play queues, in that order.
void Audio_Tick();
