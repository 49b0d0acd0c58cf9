#!/usr/bin/env bash
# Installs what is needed, builds the wizard and brindle-cli, and starts the wizard `brindle`.
# With arguments it runs brindle-cli with them instead (for example a folder to search:
# scripts/run.sh ~/Music).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build/dev --target brindle-cli -j"$(nproc)"
  exec build/dev/src/cli/brindle-cli "$@"
fi
cmake --build build/dev --target brindle brindle-cli -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to show the wizard on. Run it under Xvfb:" >&2
  echo "  xvfb-run -a build/dev/app/brindle" >&2
  echo "or search from the command line: scripts/run.sh FOLDER..." >&2
  exit 1
fi
exec build/dev/app/brindle
