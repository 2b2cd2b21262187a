// The device's render-target stack: the textures drawing goes to (four slots,
// slot 0 deciding where drawing lands; none there is the back buffer), and up to
// eight saved sets of them, so that drawing into surfaces can nest.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/GpuDevice.h"

constexpr int GR_TARGET_STACK_LEVELS = 8;
constexpr int GR_TARGET_SLOTS = 4;

// Saves the current targets; false when eight levels are already saved.
bool GR_Target_Push();
// Puts the last saved targets back; false without a device, with nothing saved,
// or when the device refuses a target.
bool GR_Target_Pop();
// Pops every level (device reset, shut-down).
void GR_Target_PopAll();
// Makes a texture the target of a slot (0 .. the device's target count - 1);
// false without a device, for a slot outside that range or when the device
// refuses it.
bool GR_Target_Set(int slot, const GpuTexture* texture);
int GR_Target_Depth();
// The texture a slot draws into; null for the back buffer (slot 0) or none.
const GpuTexture* GR_Target_Current(int slot);
// A texture is going away: no slot and no saved level may keep it.
void GR_Target_Forget(const GpuTexture* texture);
// Number of targets the device draws into at once (1 to 4).
int GR_Target_Count();
// Back to no saved level and the back buffer, without asking the device
// (device start-up and shut-down).
void GR_Target_Clear();
