-- The step pass in LÖVE: N movers that move, bounce at the edges of their square
-- and test their 16 x 16 box against N/10 walls of the same size through a grid of
-- 32-pixel cells; love.update is timed with love.timer.
local N = tonumber(os.getenv("SCENE_N"))
local record = require("record")
local CELL = 32
local side = math.sqrt(N) * 40
local movers, cells = {}, {}

local function key(cx, cy) return cx * 65536 + cy end

local function placeMeeting(x, y)
    local r, b = x + 15, y + 15
    for cx = math.floor(x / CELL), math.floor(r / CELL) do
        for cy = math.floor(y / CELL), math.floor(b / CELL) do
            local list = cells[key(cx, cy)]
            if list then
                for k = 1, #list do
                    local w = list[k]
                    if x <= w.x + 15 and w.x <= r and y <= w.y + 15 and w.y <= b then return true end
                end
            end
        end
    end
    return false
end

function love.load()
    local rng = love.math.newRandomGenerator(1)
    for _ = 1, math.floor(N / 10) do
        local w = {x = rng:random(0, math.floor(side)), y = rng:random(0, math.floor(side))}
        for cx = math.floor(w.x / CELL), math.floor((w.x + 15) / CELL) do
            for cy = math.floor(w.y / CELL), math.floor((w.y + 15) / CELL) do
                local k = key(cx, cy)
                local list = cells[k]
                if not list then list = {}; cells[k] = list end
                list[#list + 1] = w
            end
        end
    end
    for i = 1, N do
        movers[i] = {x = rng:random() * side, y = rng:random() * side,
                     dx = rng:random() * 4 - 2, dy = rng:random() * 4 - 2, hits = 0}
    end
end

function love.update()
    local t0 = love.timer.getTime()
    for i = 1, N do
        local m = movers[i]
        m.x = m.x + m.dx
        m.y = m.y + m.dy
        if m.x < 0 or m.x > side then m.dx = -m.dx end
        if m.y < 0 or m.y > side then m.dy = -m.dy end
        if placeMeeting(m.x, m.y) then m.hits = m.hits + 1 end
    end
    if record((love.timer.getTime() - t0) * 1e6, movers) then love.event.quit() end
end
