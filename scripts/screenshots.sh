#!/usr/bin/env bash
# Builds the wizard's page walk (tests/ui/Screenshots_test.cpp) and runs it on a virtual X
# display, which saves a picture of every page into docs/screenshots/ (the README shows them).
# The walk searches a small temporary tree; the drive page also lists this machine's volumes.
# BRINDLE_BUILD_DIR chooses the build folder (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${BRINDLE_BUILD_DIR:-build/dev}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" >/dev/null
fi
cmake --build "$build" --target ui_Screenshots_test -j"$(nproc)"

for tool in xvfb-run xauth dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots.sh needs $tool: apt-get install -y xvfb xauth dbus-daemon" >&2
    exit 1
  fi
done

out=docs/screenshots
mkdir -p "$out"
rm -f "$out"/*.png
# A display and a session bus of its own, both gone when it ends; no accessibility bus.
BRINDLE_SCREENSHOT_DIR="$PWD/$out" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  "$build/tests/ui/ui_Screenshots_test"
ls -1 "$out"
