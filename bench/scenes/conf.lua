-- The window of every scene: 640 x 480 without vertical sync, no sound.
function love.conf(t)
    t.identity = "scene_bench"
    t.window.title = "scene"
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
