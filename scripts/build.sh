#!/usr/bin/env bash
# Configures and builds the whole tree, or the targets given, in build/ (parallel, Ninja).
# The terminal shows the progress and the errors; the compilers' warnings go to build/warnings.log.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KX_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  # A compiler cache, where the machine has one, makes rebuilds after switching branches quick.
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" >/dev/null
else
  # The build files first, so that sources added since the last build are in them; then Qt's code
  # generator runs again for every target whose list of sources changed: on its own it would not, and a
  # class added in a new header would miss its generated code at the link.
  cmake --build "$BUILD_DIR" --target build.ninja >/dev/null
  while IFS= read -r info; do
    dir=$(dirname "$info")
    stamp="$(dirname "$(dirname "$dir")")/$(basename "$dir" .dir)/timestamp"
    if [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
  done < <(find "$BUILD_DIR" -path '*_autogen.dir/AutogenInfo.json')
fi
log="$BUILD_DIR/warnings.log"
: > "$log"

# Ninja prints a status line "[n/N] ..." per step, then whatever the step printed. A failed step starts
# with "FAILED:"; its output is shown. Everything else a step printed (warnings) goes to the log.
filter() {
  local tty=0 failing=0 open=0 cols=100 line
  if [ -t 1 ]; then
    tty=1
    cols=$(tput cols 2>/dev/null || echo 100)
  fi
  while IFS= read -r line; do
    case "$line" in
      \[[0-9]*/[0-9]*\]\ *)
        failing=0
        if [ $tty = 1 ]; then
          printf '\r\033[K%s' "${line:0:$((cols - 1))}"
          open=1
        else
          printf '%s\n' "$line"
        fi
        ;;
      FAILED:* | ninja:*)
        [ $open = 1 ] && printf '\n' && open=0
        [[ $line == FAILED:* ]] && failing=1
        printf '%s\n' "$line"
        printf '%s\n' "$line" >> "$log"
        ;;
      *)
        printf '%s\n' "$line" >> "$log"
        if [ $failing = 1 ]; then
          [ $open = 1 ] && printf '\n' && open=0
          printf '%s\n' "$line"
        fi
        ;;
    esac
  done
  [ $open = 1 ] && printf '\n'
  local warnings
  warnings=$(grep -c 'warning:' "$log" || true)
  if [ "$warnings" -gt 0 ]; then
    echo "$warnings compiler warnings: see $log"
  fi
  return 0
}

set +e
cmake --build "$BUILD_DIR" -j "${KX_JOBS:-$(nproc)}" ${1:+--target "$@"} 2>&1 | filter
status=${PIPESTATUS[0]}
set -e
exit "$status"
