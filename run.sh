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
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/Vostrel
    fi
    exec ./build/Vostrel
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
    configure_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_APP=OFF -- --target threads_tests
    cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tools/tsan.supp" ctest --output-on-failure -j "$jobs" -L threads
    ;;
  *)
    echo "usage: bash run.sh app|test|sanitize|tsan" >&2
    exit 2
    ;;
esac
