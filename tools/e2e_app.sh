#!/usr/bin/env bash
# The application end to end: build/Vostrel under Xvfb against a loopback tile
# host, driven with xdotool; screenshots of each step and a report (e2e.txt)
# in <build>/e2e/.
#   bash tools/e2e_app.sh [build folder]      (default: build)
# Needs xvfb-run and xdotool; without them it says so and exits 77 (CTest
# counts that as skipped). Builds nothing: build Vostrel and vostrel_e2e first
# (`cmake --build build --target Vostrel vostrel_e2e`). QV_E2E_LOGGING_RULES
# replaces the application's logging rules (default "qv.app.info=true"; its
# output ends e2e.txt), e.g. "qv.*=true;qt.qpa.input.events=true".
set -uo pipefail
build=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "e2e: no build folder ${1:-build}" >&2; exit 2; }
for tool in xvfb-run xauth xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: SKIPPED: $tool is missing (Debian: apt-get install xvfb xauth xdotool)" >&2
    exit 77
  fi
done
for file in "$build/Vostrel" "$build/tests/vostrel_e2e"; do
  [ -x "$file" ] || { echo "e2e: $file is not built" >&2; exit 2; }
done
# One screen of the window's size: the window fills it, nothing hides it.
exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
  "$build/tests/vostrel_e2e" "$build/Vostrel" "$build/e2e"
