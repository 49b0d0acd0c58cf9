#!/usr/bin/env bash
# Installs what is needed, builds brindle-cli and runs it with the given arguments
# (for example a folder to search: scripts/run.sh ~/Music).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build build/dev --target brindle-cli -j"$(nproc)"
exec build/dev/src/cli/brindle-cli "$@"
