-- Script calls and with() in Lua 5.4: 1,000,000 calls of a function of three
-- arguments, and 1,000 loops over 1,000 tables that each add 1 to a field (a
-- with() body run for every instance); best of 3, in microseconds.
local function add3(a, b, c) return a + b + c end
local things = {}
for i = 1, 1000 do things[i] = {v = 0} end
local bestCalls, bestWith = math.huge, math.huge
for _ = 1, 3 do
    local t0 = os.clock()
    local s = 0
    for i = 0, 999999 do s = s + add3(i, 1, 2) end
    local t = (os.clock() - t0) * 1e6
    assert(s == 500002500000)
    if t < bestCalls then bestCalls = t end

    t0 = os.clock()
    for _ = 1, 1000 do
        for k = 1, #things do
            local self = things[k]
            self.v = self.v + 1
        end
    end
    t = (os.clock() - t0) * 1e6
    if t < bestWith then bestWith = t end
end
print(string.format("RESULT calls %.0f with %.0f", bestCalls, bestWith))
