#!/bin/sh
# Runs the scenes of bench/scenes in the runner and in LÖVE 11.4 side by side, in
# interleaved rounds, and prints for each scene and size the runner's figure,
# LÖVE's and the ratio (bench/README.md says how to read the tables):
#   step     the movers' step pass (ms; LÖVE: love.update), 1,000 / 10,000 / 50,000 movers
#   empty    the whole frame of an empty room (ms)
#   sprites  N sprites drawn from draw events (frames per second), 1,000 / 10,000 / 50,000
#   collide  movers colliding with their own kind: motion and collision passes (ms; LÖVE:
#            love.update), 2,000 / 20,000 / 100,000
#   calls    1,000,000 script calls of three arguments and 1,000 with() loops over 1,000
#            instances (ms), against Lua 5.4
# The peer runs at its best: LÖVE's main loop without its 1 ms sleep a frame
# (bench/scenes/main.lua), and SCENE_WARM seconds of warm-up before the timing,
# so that LuaJIT has compiled its traces. Each run then keeps at least
# SCENE_FRAMES frame times over at least SCENE_SECONDS and reports the best (the
# least) and the median; bench/scenes/run_timed.py reads the processor time of
# all the process's threads over the same frames (a frame's processor time).
# One table for each SDL video driver of DRIVERS: "offscreen" (no window system:
# what the frame itself costs) and "x11" (on a private Xvfb unless DISPLAY is
# set, where a present costs what that server makes it cost).
# Needs: love (Debian package love), lua5.4 (package lua5.4), python3, xvfb-run
# (package xvfb) for the x11 table unless DISPLAY is set, and a build of the
# targets runner and mkform.
#   bench/compare_love.sh [build-dir] [rounds]      (default build-release, 3 rounds)
#   SCENES="step collide" bench/compare_love.sh     (a choice of scenes)
#   SIZES_step="1000" ...                           (a choice of sizes for one scene)
#   DRIVERS=offscreen SCENE_WARM=3 SCENE_SECONDS=2  (the defaults: "offscreen x11", 3 s, 2 s)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
rounds=${2:-3}
scenes=${SCENES:-step empty sprites collide calls}
drivers=${DRIVERS:-offscreen x11}
export SCENE_WARM=${SCENE_WARM:-3} SCENE_SECONDS=${SCENE_SECONDS:-2}
for tool in love lua5.4 python3; do
    command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install love lua5.4 python3)" >&2; exit 1; }
done
for bin in runner mkform; do
    [ -x "$build/$bin" ] || { echo "$build/$bin not built" >&2; exit 1; }
done
# More than one driver: one run of this script for each, the x11 one on a
# private Xvfb unless a display is given.
case $drivers in
    *" "*)
        for driver in $drivers; do
            echo "== SDL video driver: $driver"
            if [ "$driver" = x11 ] && [ -z "${DISPLAY:-}" ]; then
                command -v xvfb-run >/dev/null || { echo "no DISPLAY and no xvfb-run (apt-get install xvfb)" >&2; exit 1; }
                DRIVERS=x11 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
            else
                DRIVERS=$driver "$0" "$@"
            fi
        done
        exit 0 ;;
    x11)
        [ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@" ;;
esac
export SDL_VIDEODRIVER=$drivers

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
        sprites) default="1000:100 10000:40 50000:20" ;;
        collide) default="2000:100 20000:40 100000:12" ;;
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
                      python3 bench/scenes/run_timed.py 600 "$build/runner" -game "$tmp/$scene.win" -noaudio 2>&1 || true) ;;
        love) out=$(SCENE_N=$n SCENE_FRAMES=$frames python3 bench/scenes/run_timed.py 600 love bench/scenes "$scene" 2>&1 || true) ;;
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

awk -v driver="$drivers" '
function sorted(key, v,    n, i, j, t) {
    n = split(all[key], v, " ")
    for (i = 2; i <= n; ++i) { t = v[i]; for (j = i - 1; j >= 1 && v[j] + 0 > t + 0; --j) v[j + 1] = v[j]; v[j + 1] = t }
    return n
}
function median(key,    n, v) { n = sorted(key, v); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
function best(key,    v) { sorted(key, v); return v[1] }
function add(key, value) { all[key] = all[key] " " value }
{
    scene = $1; n = $2; side = $3
    if (scene == "calls") {
        add(scene " calls " side, $5); add(scene " with " side, $7)
        if (!((scene " calls") in seen)) { seen[scene " calls"] = 1; order[++count] = scene " calls"; seen[scene " with"] = 1; order[++count] = scene " with" }
    } else {
        add(scene " " n " " side, $4); add(scene " " n " " side " median", $6)
        if ($11 == "cpu") add(scene " " n " " side " cpu", $12)
        if (!((scene " " n) in seen)) { seen[scene " " n] = 1; order[++count] = scene " " n }
    }
}
END {
    printf "SDL video driver %s. best: the least of all runs; median: the median of the runs medians; cpu: processor time of\n", driver
    printf "all threads a frame, the least of the runs. Ratios are runner / peer (frame rates too: above 1 is better for us).\n"
    printf "%-8s %7s %12s %12s %6s %12s %12s %6s %12s %12s %6s\n", "scene", "N", "best runner", "best peer", "ratio",
           "med. runner", "med. peer", "ratio", "cpu runner", "cpu peer", "ratio"
    for (i = 1; i <= count; ++i) {
        split(order[i], k, " "); scene = k[1]; n = k[2]
        peer = scene == "calls" ? "lua" : "love"
        a = best(order[i] " runner"); b = best(order[i] " " peer)
        if (scene == "calls") {
            printf "%-8s %7s %9.2f ms %9.2f ms %6.2f  (Lua 5.4)\n", scene, n, a / 1000, b / 1000, a / b
            continue
        }
        ma = median(order[i] " runner median"); mb = median(order[i] " " peer " median")
        ca = best(order[i] " runner cpu"); cb = best(order[i] " " peer " cpu")
        if (scene == "sprites")
            printf "%-8s %7s %8.1f fps %8.1f fps %6.2f %8.1f fps %8.1f fps %6.2f %8.1f fps %8.1f fps %6.2f\n", scene, n,
                   1e6 / a, 1e6 / b, b / a, 1e6 / ma, 1e6 / mb, mb / ma, 1e6 / ca, 1e6 / cb, cb / ca
        else
            printf "%-8s %7s %9.3f ms %9.3f ms %6.2f %9.3f ms %9.3f ms %6.2f %9.3f ms %9.3f ms %6.2f\n", scene,
                   n == 0 ? "-" : n, a / 1000, b / 1000, a / b, ma / 1000, mb / 1000, ma / mb, ca / 1000, cb / 1000, ca / cb
    }
}' "$tmp/results"
if [ -n "${KEEP_RESULTS:-}" ]; then cp "$tmp/results" "$KEEP_RESULTS"; fi
