#!/usr/bin/env bash
# Builds the wizard's page walk (tests/ui/Screenshots_test.cpp) and runs it on a virtual X
# display, which saves a picture of every page into docs/screenshots/ (the README shows them).
# The walk searches a small temporary tree; the drive page also lists this machine's volumes.
# Then the layout checks of the file-type editor and of the filter dialog save pictures of
# those dialogs into screenshots/ of the build folder, for looking at; the README has none.
# BRINDLE_BUILD_DIR chooses the build folder (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${BRINDLE_BUILD_DIR:-build/dev}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" >/dev/null
fi
dialog_tests=(ui_EditFileTypeDialog_test ui_FilterOptionsDialog_test)
cmake --build "$build" --target ui_Screenshots_test "${dialog_tests[@]}" -j"$(nproc)"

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
# BRINDLE_SCREENSHOT_DIR is the folder the tests save their pictures in.
on_display() {
  BRINDLE_SCREENSHOT_DIR="$1" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${@:2}"
}
on_display "$PWD/$out" "$build/tests/ui/ui_Screenshots_test"
ls -1 "$out"

dialogs="$(cd "$build" && pwd)/screenshots"
mkdir -p "$dialogs"
rm -f "$dialogs"/*.png
for test in "${dialog_tests[@]}"; do
  on_display "$dialogs" "$build/tests/ui/$test" FormMatchesTheDesign
done
ls -1 "$dialogs"
