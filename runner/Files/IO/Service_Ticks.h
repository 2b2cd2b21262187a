// The per-frame and per-step updates of the services that have no work in this
// build yet (debugger link, store and platform services, HTTP workers), and the
// network poll (Files/Network). The frame and the step call them in their
// places, so a service that gains work fills its routine and nothing else moves.
#pragma once

// Per step, at the start of the asynchronous pass.
void IAP_DeliverEvents();
void Push_Update();
void Vovo_DrainScriptCalls();
void Http_ReapWorkers();
// Per step: the platform services update, inside the step's input phase.
void Vovo_Tick();
// Per step, after the begin-step events (the network poll is Files/Network's).
void Network_Tick();
void Steam_Tick();
// Per frame, at its end, paused or not.
void Debug_Tick();
