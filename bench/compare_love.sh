#!/bin/sh
# Runs the scenes of bench/scenes in the runner and in LÖVE 11.4 side by side, on
# one X display, in interleaved rounds, and prints for each scene and size the
# runner's figure, LÖVE's and the ratio:
#   step     the movers' step pass (ms; LÖVE: love.update), 1,000 / 10,000 / 50,000 movers
#   empty    the whole frame of an empty room (ms)
#   sprites  N sprites drawn from draw events (frames per second), 1,000 / 10,000 / 50,000
#   collide  movers colliding with their own kind: motion and collision passes (ms; LÖVE:
#            love.update), 2,000 / 20,000 / 100,000
#   calls    1,000,000 script calls of three arguments and 1,000 with() loops over 1,000
#            instances (ms), against Lua 5.4
# Each run keeps SCENE_FRAMES frame times after 10 warm-up frames and reports the
# best (the least) and the median. A figure here is the best of the rounds' bests:
# on a loaded machine the other figures mostly measure the waits for a processor.
# The medians' ratio follows. Time ratios are ours / theirs (below 1 is better for
# us), frame-rate ratios ours / theirs too (above 1 is better for us).
# Needs: love (Debian package love), lua5.4 (package lua5.4), xvfb-run (package xvfb)
# unless DISPLAY is set, and a Release build of the targets runner and mkform.
#   bench/compare_love.sh [build-dir] [rounds]      (default build-rel, 3 rounds)
#   SCENES="step collide" bench/compare_love.sh     (a choice of scenes)
#   SIZES_step="1000" ...                           (a choice of sizes for one scene)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-rel}
rounds=${2:-3}
scenes=${SCENES:-step empty sprites collide calls}
for tool in love lua5.4; do
    command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install love lua5.4)" >&2; exit 1; }
done
for bin in runner mkform; do
    [ -x "$build/$bin" ] || { echo "$build/$bin not built" >&2; exit 1; }
done
# Both programs on the same display: a private Xvfb unless one is given.
if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "no DISPLAY and no xvfb-run (apt-get install xvfb)" >&2; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for scene in $scenes; do
    "$build/mkform" "bench/scenes/$scene/$scene.manifest" "$tmp/$scene.win" >/dev/null
done

# Sizes and the frames kept per run, as "N:FRAMES".
sizes() {
    eval "custom=\${SIZES_$1:-}"
    case $1 in
        step) default="1000:200 10000:60 50000:20" ;;
        empty) default="0:300" ;;
        sprites) default="1000:200 10000:60 50000:20" ;;
        collide) default="2000:150 20000:40 100000:12" ;;
        calls) default="0:1" ;;
    esac
    if [ -n "$custom" ]; then
        for n in $custom; do
            for d in $default; do frames=${d#*:}; done
            printf '%s:%s ' "$n" "$frames"
        done
    else
        echo "$default"
    fi
}

# One run of one side: appends "scene n side figures..." to the results.
run_side() {
    scene=$1 n=$2 frames=$3 side=$4
    case $side in
        runner) out=$(SCENE_N=$n SCENE_FRAMES=$frames SDL_AUDIODRIVER=dummy \
                      timeout 600 "$build/runner" -game "$tmp/$scene.win" -noaudio 2>&1 || true) ;;
        love) out=$(SCENE_N=$n SCENE_FRAMES=$frames timeout 600 love bench/scenes "$scene" 2>&1 || true) ;;
        lua) out=$(timeout 600 lua5.4 "bench/scenes/$scene/$scene.lua" 2>&1 || true) ;;
    esac
    line=$(printf '%s\n' "$out" | grep '^RESULT ' | tail -1 || true)
    if [ -z "$line" ]; then
        printf '%s\n' "$out" | tail -5 >&2
        echo "$scene $n: no result from $side" >&2
        return
    fi
    echo "$scene $n $side ${line#RESULT }" >> "$tmp/results"
}

: > "$tmp/results"
r=1
while [ "$r" -le "$rounds" ]; do
    for scene in $scenes; do
        if [ "$scene" = calls ]; then peer=lua; else peer=love; fi
        for size in $(sizes "$scene"); do
            n=${size%%:*} frames=${size#*:}
            # The sides take turns at going first.
            if [ $((r % 2)) -eq 1 ]; then
                run_side "$scene" "$n" "$frames" runner; run_side "$scene" "$n" "$frames" "$peer"
            else
                run_side "$scene" "$n" "$frames" "$peer"; run_side "$scene" "$n" "$frames" runner
            fi
        done
    done
    echo "round $r of $rounds done" >&2
    r=$((r + 1))
done

awk '
function sorted(key, v,    n, i, j, t) {
    n = split(all[key], v, " ")
    for (i = 2; i <= n; ++i) { t = v[i]; for (j = i - 1; j >= 1 && v[j] + 0 > t + 0; --j) v[j + 1] = v[j]; v[j + 1] = t }
    return n
}
function median(key,    n, v) { n = sorted(key, v); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
function best(key,    v) { sorted(key, v); return v[1] }
{
    scene = $1; n = $2; side = $3
    if (scene == "calls") {
        add(scene " calls " side, $5); add(scene " with " side, $7)
        if (!((scene " calls") in seen)) { seen[scene " calls"] = 1; order[++count] = scene " calls"; seen[scene " with"] = 1; order[++count] = scene " with" }
    } else {
        add(scene " " n " " side, $4); add(scene " " n " " side " median", $6)
        if (!((scene " " n) in seen)) { seen[scene " " n] = 1; order[++count] = scene " " n }
    }
}
function add(key, value) { all[key] = all[key] " " value }
END {
    printf "%-8s %8s %14s %14s %8s %14s\n", "scene", "N", "runner", "peer", "ratio", "median ratio"
    for (i = 1; i <= count; ++i) {
        split(order[i], k, " "); scene = k[1]; n = k[2]
        peer = scene == "calls" ? "lua" : "love"
        a = best(order[i] " runner"); b = best(order[i] " " peer)
        if (scene == "calls") {
            printf "%-8s %8s %11.2f ms %11.2f ms %8.2f  (Lua 5.4)\n", scene, n, a / 1000, b / 1000, a / b
            continue
        }
        ma = median(order[i] " runner median"); mb = median(order[i] " " peer " median")
        if (scene == "sprites")
            printf "%-8s %8s %10.1f fps %10.1f fps %8.2f %14.2f\n", scene, n, 1e6 / a, 1e6 / b, b / a, mb / ma
        else
            printf "%-8s %8s %11.3f ms %11.3f ms %8.2f %14.2f\n", scene, n == 0 ? "-" : n, a / 1000, b / 1000, a / b, ma / mb
    }
}' "$tmp/results"
if [ -n "${KEEP_RESULTS:-}" ]; then cp "$tmp/results" "$KEEP_RESULTS"; fi
