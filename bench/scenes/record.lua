-- The frames' record, as the runner's scenes keep it (common/scr_record.twk): for
-- the first SCENE_WARM seconds the frames warm up (LuaJIT compiles its traces),
-- then it prints "TIMING" and keeps times (microseconds) until it has
-- SCENE_FRAMES of them and SCENE_SECONDS have passed; after the last one it
-- prints the best (the least), the median, the mean and the count ("RESULT best
-- median M mean M frames F"), with `movers` also the sum of their hits ("HITS
-- H"), and answers true, and the caller quits. The harness reads the process's
-- processor time when "TIMING" and "RESULT" arrive.
local FRAMES = tonumber(os.getenv("SCENE_FRAMES"))
local SECONDS = tonumber(os.getenv("SCENE_SECONDS"))
local warmUntil = love.timer.getTime() + tonumber(os.getenv("SCENE_WARM"))
local start
local times = {}

return function(us, movers)
    local now = love.timer.getTime()
    if not start then
        if now < warmUntil then return false end
        start = now
        print("TIMING")
        return false
    end
    times[#times + 1] = us
    if #times < FRAMES or now - start < SECONDS then return false end
    local sum = 0
    for i = 1, #times do sum = sum + times[i] end
    table.sort(times)
    print(string.format("RESULT %.3f median %.3f mean %.3f frames %d", times[1], times[math.floor(#times / 2) + 1],
                        sum / #times, #times))
    if movers then
        local hits = 0
        for i = 1, #movers do hits = hits + movers[i].hits end
        print("HITS " .. hits)
    end
    return true
end
