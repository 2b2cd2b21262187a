-- The LÖVE side of the scenes: `love bench/scenes SCENE` runs SCENE/scene.lua,
-- which sets the love callbacks; SCENE_N, SCENE_FRAMES, SCENE_WARM and
-- SCENE_SECONDS come from the environment, as the runner's scenes read them.
io.stdout:setvbuf("no")
local scene = arg[2]
assert(scene and scene:match("^%w+$"), "usage: love bench/scenes SCENE")
require(scene .. ".scene")

-- LÖVE's own main loop less its 1 ms sleep a frame: the peer at its best, as a
-- game that wants every frame it can get runs it. Otherwise the same steps in
-- the same order: events, update, clear, draw, present.
function love.run()
    if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
    if love.timer then love.timer.step() end
    local dt = 0
    return function()
        if love.event then
            love.event.pump()
            for name, a, b, c, d, e, f in love.event.poll() do
                if name == "quit" then
                    if not love.quit or not love.quit() then return a or 0 end
                end
                love.handlers[name](a, b, c, d, e, f)
            end
        end
        if love.timer then dt = love.timer.step() end
        if love.update then love.update(dt) end
        if love.graphics and love.graphics.isActive() then
            love.graphics.origin()
            love.graphics.clear(love.graphics.getBackgroundColor())
            if love.draw then love.draw() end
            love.graphics.present()
        end
    end
end
