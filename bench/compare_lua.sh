#!/bin/sh
# Runs bench_compiler and the same programs in Lua 5.4 side by side and prints,
# for each, the milliseconds of one run and the ratio to Lua (ours / Lua).
# Needs lua5.4 and luac5.4 on PATH (Debian package lua5.4).
#   bench/compare_lua.sh [build-dir]      (default build-rel)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-rel}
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
local programs = {
    loop10M = function() local s = 0; for i = 0, 9999999 do s = s + i end; r = s end,
    fib27 = function() r = fib(27) end,
    string20k = function() local s = ""; for i = 0, 19999 do s = s .. "x" end; r = s end,
    array30k_x10 = function()
        local t, a = 0, {}
        for k = 0, 9 do
            for i = 0, 29999 do a[i] = i + k end
            for i = 0, 29999 do t = t + a[i] end
        end
        r = t
    end,
}
for _, name in ipairs({"loop10M", "fib27", "string20k", "array30k_x10"}) do
    print(string.format("%s %.3f", name, best(programs[name])))
end
local f = assert(io.open(arg[1], "rb")); local src = f:read("a"); f:close()
print(string.format("load10k %.3f", best(function() assert(load(src)) end)))
LUA

"$bin" --write-sources "$tmp"
"$bin" --benchmark_format=csv 2>/dev/null > "$tmp/ours.csv"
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
    gsub(/"/, "", $1); split($1, n, "/"); ms[n[2] "/" n[3]] = $3; if (!(n[2] in seen)) { seen[n[2]] = 1; order[++count] = n[2] }
}
/^"BM_Compile10kLines"/ { compile = $3 }
END {
    for (i = 1; i <= count; ++i) {
        q = order[i]; b = ms[q "/bytecode"]; t = ms[q "/tree"]; l = lua[q]
        printf "%-14s %12.1f %12.1f %10.1f %12.2f %10.2f\n", q, b, t, l, b / l, t / l
    }
    printf "\ncompile 10,000 lines: ours %.2f ms; Lua load() %.2f ms (ratio %.2f); luac5.4 -p process %.2f ms (ratio %.2f)\n",
        compile, lua["load10k"], compile / lua["load10k"], luac_us / 1000, compile / (luac_us / 1000)
}' "$tmp/ours.csv"
