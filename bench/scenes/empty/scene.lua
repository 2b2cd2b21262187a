-- The whole frame of an empty LÖVE window: love.run's default loop clears and
-- presents; love.update takes the time between the starts of successive updates.
local record = require("record")
local last = love.timer.getTime()

function love.update()
    local now = love.timer.getTime()
    if record((now - last) * 1e6) then love.event.quit() end
    last = now
end

function love.draw() end
