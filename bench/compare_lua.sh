#!/bin/sh
# Runs bench_compiler and the same programs in Lua 5.4 side by side and prints,
# for each, the milliseconds of one run and the ratio to Lua (ours / Lua). Both
# sides count processor time (Lua's os.clock, the benchmarks' CPU column), so
# a busy machine slows neither side's figure by the time it waits for a core.
# Needs lua5.4 and luac5.4 on PATH (Debian package lua5.4).
#   bench/compare_lua.sh [build-dir]      (default build-release)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
bin=$build/bench_compiler
for tool in lua5.4 luac5.4; do
    command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install lua5.4)" >&2; exit 1; }
done
[ -x "$bin" ] || { echo "$bin not built" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The same programs in Lua; each prints the milliseconds of one run (the best of 3).
cat > "$tmp/run.lua" <<'LUA'
local function best(f)
    local b = math.huge
    for _ = 1, 3 do
        local t = os.clock(); f(); t = os.clock() - t
        if t < b then b = t end
    end
    return b * 1000
end
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function add3(a, b, c) return a + b + c end
-- The instances a with-statement visits: 1,000 tables with a field.
local instances = {}
for k = 1, 1000 do instances[k] = {v = 0} end
local programs = {
    loop10M = function() local s = 0; for i = 0, 9999999 do s = s + i end; return s end,
    fib27 = function() return fib(27) end,
    string100k = function() local s = ""; for i = 0, 99999 do s = s .. "x" end; return #s end,
    array1M = function()
        local t, a = 0, {}
        for j = 0, 999 do for i = 0, 999 do a[j * 1000 + i] = j * 1000 + i end end
        for j = 0, 999 do for i = 0, 999 do t = t + a[j * 1000 + i] end end
        return t
    end,
    sieve1M = function()
        local n, f, c = 1000000, {}, 0
        for i = 0, n - 1 do f[i] = true end
        for i = 2, n - 1 do
            if f[i] then
                c = c + 1
                for m = i * i, n - 1, i do f[m] = false end
            end
        end
        return c
    end,
    call3_1M = function() local t = 0; for i = 0, 999999 do t = t + add3(i, 1, 2) end; return t end,
    with1M = function()
        for k = 1, #instances do instances[k].v = 0 end
        for _ = 1, 1000 do
            for k = 1, #instances do local self = instances[k]; self.v = self.v + 1 end
        end
        local t = 0
        for k = 1, #instances do t = t + instances[k].v end
        return t
    end,
    text200k = function()
        local n = 0
        for i = 0, 1999 do
            local s = ""
            for j = 0, 99 do s = s .. tostring(i * 100 + j) .. "," end
            n = n + #s
        end
        return n
    end,
    -- A table is Lua's map: integer keys, so its array part holds them.
    dsmap300k = function()
        local m, t = {}, 0
        for i = 0, 299999 do m[i] = i end
        for i = 0, 299999 do t = t + m[i] end
        m = nil
        return t
    end,
    -- Keys with a half: the table's hash part holds them.
    dsmap300k_half = function()
        local m, t = {}, 0
        for i = 0, 299999 do m[i + 0.5] = i end
        for i = 0, 299999 do t = t + m[i + 0.5] end
        m = nil
        return t
    end,
}
local expected = {loop10M = 49999995000000, fib27 = 196418, string100k = 100000, array1M = 499999500000,
                  sieve1M = 78498, call3_1M = 500002500000, with1M = 1000000, text200k = 1288890,
                  dsmap300k = 44999850000, dsmap300k_half = 44999850000}
local order = {"loop10M", "fib27", "string100k", "array1M", "sieve1M", "call3_1M", "with1M", "text200k", "dsmap300k", "dsmap300k_half"}
for _, name in ipairs(order) do
    local r
    local ms = best(function() r = programs[name]() end)
    assert(r == expected[name], name .. " gave " .. tostring(r))
    print(string.format("%s %.3f", name, ms))
end
local f = assert(io.open(arg[1], "rb")); local src = f:read("a"); f:close()
print(string.format("load10k %.3f", best(function() assert(load(src)) end)))
LUA

"$bin" --write-sources "$tmp"
"$bin" --benchmark_filter='BM_Run|BM_Compile10kLines' --benchmark_format=csv 2>/dev/null > "$tmp/ours.csv"
lua5.4 "$tmp/run.lua" "$tmp/compile_10k.lua" > "$tmp/lua.txt"
# luac5.4 -p as a whole process (start-up and file read included): best of 5.
best_luac=""
for _ in 1 2 3 4 5; do
    start=$(date +%s%N); luac5.4 -p "$tmp/compile_10k.lua"; end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [ -z "$best_luac" ] || [ "$ms" -lt "$best_luac" ]; then best_luac=$ms; fi
done

awk -F, -v luac_us="$best_luac" -v luafile="$tmp/lua.txt" '
BEGIN {
    while ((getline line < luafile) > 0) { split(line, w, " "); lua[w[1]] = w[2] }
    printf "%-14s %12s %12s %10s %12s %10s\n", "program", "bytecode ms", "tree ms", "Lua ms", "bc / Lua", "tree / Lua"
}
/^"BM_Run\// {
    gsub(/"/, "", $1); split($1, n, "/"); ms[n[2] "/" n[3]] = $4; if (!(n[2] in seen)) { seen[n[2]] = 1; order[++count] = n[2] }
}
/^"BM_Compile10kLines"/ { compile = $4 }
END {
    for (i = 1; i <= count; ++i) {
        q = order[i]; b = ms[q "/bytecode"]; t = ms[q "/tree"]; l = lua[q]
        printf "%-14s %12.1f %12.1f %10.1f %12.2f %10.2f\n", q, b, t, l, b / l, t / l
    }
    printf "\ncompile 10,000 lines: ours %.2f ms; Lua load() %.2f ms (ratio %.2f); luac5.4 -p process %.2f ms (ratio %.2f)\n",
        compile, lua["load10k"], compile / lua["load10k"], luac_us / 1000, compile / (luac_us / 1000)
}' "$tmp/ours.csv"
