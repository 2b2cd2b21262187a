-- N 16 x 16 sprites drawn one call each in love.draw at random places in the
-- window; love.update takes the time between the starts of successive frames.
local N = tonumber(os.getenv("SCENE_N"))
local record = require("record")
local last = love.timer.getTime()
local image
local xs, ys = {}, {}

function love.load()
    local data = love.image.newImageData(16, 16)
    data:mapPixel(function(x, y)
        if x == 0 or y == 0 or x == 15 or y == 15 then return 0.1, 0.25, 0.6, 1 end
        return 0.19, 0.44, 0.88, 1
    end)
    image = love.graphics.newImage(data)
    local rng = love.math.newRandomGenerator(1)
    for i = 1, N do xs[i], ys[i] = rng:random(0, 624), rng:random(0, 464) end
end

function love.update()
    local now = love.timer.getTime()
    if record((now - last) * 1e6) then love.event.quit() end
    last = now
end

function love.draw()
    local draw = love.graphics.draw
    for i = 1, N do draw(image, xs[i], ys[i]) end
end
