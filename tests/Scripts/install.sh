#!/bin/sh
# Installs the build into a temporary prefix: each program given lands in bin/ and
# starts from there, nothing else is installed but the game program's files beside
# it (its music tracks), and no test or benchmark program goes along.
#
#     install.sh BUILD_DIR SOURCE_DIR PROGRAM...
set -u
build=$1
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix/.log" 2>&1 || {
  cat "$prefix/.log" >&2
  fail "cmake --install failed"
}
rm -f "$prefix/.log"

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

outside=$(cd "$prefix" && find . -type f ! -path './bin/*')
[ -z "$outside" ] || fail "installed outside bin/: $outside"
extra=$(cd "$prefix/bin" && ls | grep -E '^(test_|bench_)' || true)
[ -z "$extra" ] || fail "test or benchmark programs installed: $extra"

# The game's music tracks, which mkform wrote beside the build's data file, lie beside the
# installed game program, where it opens them.
if [ -x "$prefix/bin/game" ]; then
  tracks=0
  for track in "$build"/*.ogg; do
    [ -f "$track" ] || continue
    tracks=$((tracks + 1))
    name=$(basename "$track")
    cmp -s "$track" "$prefix/bin/$name" || fail "the game's music track $name is not installed"
  done
  [ "$tracks" -gt 0 ] || fail "the build holds no music track of the game"
fi

# The installed programs run from the prefix: mkform answers a wrong command line
# with its usage (exit 2), the runner a missing game file with exit 1.
if [ -x "$prefix/bin/mkform" ]; then
  "$prefix/bin/mkform" >/dev/null 2>"$prefix/mkform.err"
  status=$?
  [ "$status" -eq 2 ] || fail "installed mkform without arguments ended with $status, not 2"
  grep -q "usage: mkform" "$prefix/mkform.err" || fail "installed mkform printed no usage"
  rm -f "$prefix/mkform.err"
fi
"$prefix/bin/runner" -game "$prefix/no-such-game.win" >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "installed runner given a missing game ended with $status, not 1"
exit 0
