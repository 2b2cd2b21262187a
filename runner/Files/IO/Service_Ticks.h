// The per-frame and per-step updates of the services that have no work in this
// build yet (store services). The frame and the step call them in
// their places, so a service that gains work fills its routine and nothing else moves.
// The platform's (Vovo_Tick, Vovo_DrainScriptCalls, Push_Update) are in Files/Function
// with the platform built-ins; Http_ReapWorkers is in Files/IO with the HTTP requests,
// Network_Tick in Files/Network, Steam_Tick in Files/Steam, IAP_DeliverEvents in Files/IAP.
#pragma once

// Per step, at the start of the asynchronous pass.
void IAP_DeliverEvents();
void Push_Update();
void Vovo_DrainScriptCalls();
// Per step: the platform services update, inside the step's input phase.
void Vovo_Tick();
// The window lost the activation: the platform's pause event is raised for the
// next step (implemented with the platform built-ins).
void Vovo_SignalPauseEvent();
// Per step, after the begin-step events.
void Network_Tick();
