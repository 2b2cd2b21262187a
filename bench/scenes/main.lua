-- The LÖVE side of the scenes: `love bench/scenes SCENE` runs SCENE/scene.lua,
-- which sets the love callbacks; SCENE_N and SCENE_FRAMES come from the
-- environment, as the runner's scenes read them.
io.stdout:setvbuf("no")
local scene = arg[2]
assert(scene and scene:match("^%w+$"), "usage: love bench/scenes SCENE")
require(scene .. ".scene")
