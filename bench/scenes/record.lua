-- The frames' record, as the runner's scenes keep it (common/scr_record.twk): the
-- first 10 frames warm up, then SCENE_FRAMES times are kept (microseconds);
-- after the last one it prints the best (the least), the median and the mean
-- ("RESULT best median M mean M"), with `movers` also the sum of their hits
-- ("HITS H"), and answers true, and the caller quits.
local FRAMES = tonumber(os.getenv("SCENE_FRAMES"))
local warm = 10
local times = {}

return function(us, movers)
    if warm > 0 then
        warm = warm - 1
        return false
    end
    times[#times + 1] = us
    if #times < FRAMES then return false end
    local sum = 0
    for i = 1, #times do sum = sum + times[i] end
    table.sort(times)
    print(string.format("RESULT %.3f median %.3f mean %.3f", times[1], times[math.floor(#times / 2) + 1], sum / #times))
    if movers then
        local hits = 0
        for i = 1, #movers do hits = hits + movers[i].hits end
        print("HITS " .. hits)
    end
    return true
end
