#!/usr/bin/env bash
# Installs what is missing, builds, and runs the application or the tests.
#   bash run.sh app        build and start Vostrel (under xvfb-run without a display)
#   bash run.sh test       build and run every test through CTest
#   bash run.sh sanitize   the tests again, built with AddressSanitizer + UBSan
#   bash run.sh tsan       the thread-heavy tests built with ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-app}
jobs=$(nproc)

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libcurl4-openssl-dev libgtest-dev libgmock-dev
  libbenchmark-dev libcpp-httplib-dev libproj-dev libsimdjson-dev lld xvfb xauth xdotool fonts-dejavu-core clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

configure_build() { # dir, extra cmake args... [-- build args...]
  local dir=$1; shift
  local args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "$@"
}

case "$mode" in
  app)
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    program=./build/Vostrel
    # Without a host variable the built-in services (closed, or out of reach
    # without a network) would leave the map empty: the application gets the
    # end-to-end run's sample tiles from a loopback host started and stopped
    # with it. Its copy runs from build/sample, so those tiles go to a disk
    # cache of their own (build/sample/cache) and never to the real one.
    host_set=
    for name in $(compgen -v QV_); do
      case "$name" in *_HOST) [ -n "${!name}" ] && host_set=1 ;; esac
    done
    tilehost=./build/tests/vostrel_tilehost
    url=
    if [ -z "$host_set" ] && [ -x "$tilehost" ]; then
      coproc TILEHOST { exec "$tilehost"; }
      read -r -t 10 url <&"${TILEHOST[0]}" || url=
    fi
    if [ -n "$url" ]; then
      echo "run.sh app: no host variable set, so the map shows sample tiles from a local host at $url (stopped with the application); to use a real tile server set QV_VECTORMAPZEN_HOST and QV_OSM_HOST (README, \"Hosts\")."
      mkdir -p build/sample
      cp -f build/Vostrel build/sample/Vostrel
      program=./build/sample/Vostrel
      export QV_VECTORMAPZEN_HOST=$url QV_OSM_HOST=$url
    elif [ -z "$host_set" ]; then
      echo "run.sh app: the sample tile host ($tilehost) could not be started: the map asks the built-in services (README, \"Hosts\")."
    fi
    run=("$program")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      run=(xvfb-run -a -s "-screen 0 1280x800x24" "$program")
    fi
    [ -n "$url" ] || exec "${run[@]}"
    status=0
    "${run[@]}" || status=$?
    kill "$TILEHOST_PID" 2>/dev/null || true
    wait "$TILEHOST_PID" 2>/dev/null || true
    exit "$status"
    ;;
  test)
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cd build && ctest --output-on-failure -j "$jobs"
    ;;
  sanitize)
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_APP=OFF
    cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs"
    ;;
  tsan)
    configure_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_APP=ON -- --target threads_tests
    cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tools/tsan.supp" ctest --output-on-failure -j "$jobs" -L threads
    ;;
  *)
    echo "usage: bash run.sh app|test|sanitize|tsan" >&2
    exit 2
    ;;
esac
