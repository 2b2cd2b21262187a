-- Movers colliding with their own kind in LÖVE: N 16 x 16 movers with a speed,
-- moved and then tested against each other through a grid of 32-pixel cells filled
-- again each update. Each meeting counts twice on both movers, as in the runner,
-- whose pass over the pairs of one object meets every pair from both sides and
-- runs both collision events at each meeting. love.update is timed with love.timer.
local N = tonumber(os.getenv("SCENE_N"))
local record = require("record")
local CELL = 32
local side = math.sqrt(N) * 48
local movers = {}

function love.load()
    local rng = love.math.newRandomGenerator(1)
    for i = 1, N do
        movers[i] = {x = rng:random() * side, y = rng:random() * side,
                     hspeed = rng:random() * 2 - 1, vspeed = rng:random() * 2 - 1, hits = 0}
    end
end

-- The cells' lists are kept from update to update (emptied, not made again);
-- `used` lists the cells that hold a mover in this update.
local cells, used, nused = {}, {}, 0

local function collide()
    for u = 1, nused do used[u].n = 0 end
    nused = 0
    for i = 1, N do
        local m = movers[i]
        for cx = math.floor(m.x / CELL), math.floor((m.x + 15) / CELL) do
            for cy = math.floor(m.y / CELL), math.floor((m.y + 15) / CELL) do
                local k = (cx + 4096) * 65536 + cy + 4096
                local list = cells[k]
                if not list then
                    list = {n = 0, cx = cx, cy = cy}
                    cells[k] = list
                end
                if list.n == 0 then
                    nused = nused + 1
                    used[nused] = list
                end
                local c = list.n + 1
                list.n = c
                list[c] = m
            end
        end
    end
    -- A pair met in more than one cell counts once: it is counted in the first
    -- cell both boxes share (the cell of the larger left and top edges).
    for u = 1, nused do
        local list = used[u]
        local cx, cy, n = list.cx, list.cy, list.n
        for a = 1, n do
            local p = list[a]
            for b = a + 1, n do
                local q = list[b]
                if p.x <= q.x + 15 and q.x <= p.x + 15 and p.y <= q.y + 15 and q.y <= p.y + 15
                    and math.floor(math.max(p.x, q.x) / CELL) == cx and math.floor(math.max(p.y, q.y) / CELL) == cy then
                    p.hits = p.hits + 2
                    q.hits = q.hits + 2
                end
            end
        end
    end
end

function love.update()
    local t0 = love.timer.getTime()
    for i = 1, N do
        local m = movers[i]
        m.x = m.x + m.hspeed
        m.y = m.y + m.vspeed
    end
    collide()
    if record((love.timer.getTime() - t0) * 1e6, movers) then love.event.quit() end
end
