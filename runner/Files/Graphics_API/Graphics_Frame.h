// The graphics device's frame: begin the scene, end it and present.
#pragma once

// Begins the device scene of a frame.
void Start_Frame();
// Ends the scene; shows it on the window when `present` is set.
void End_Frame(bool present);
// Frames presented so far.
long Graphics_PresentedFrames();
