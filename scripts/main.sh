#!/usr/bin/env bash
# Installs, builds and runs the main job: the host program opens (creating or
# migrating) the main store in a profile folder and reports what it holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
profile=${1:-$root/build/profile}
mkdir -p "$profile"
"${BUILD_DIR:-$root/build}/host/ryxhost" --profile "$profile"
