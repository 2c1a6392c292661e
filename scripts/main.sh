#!/usr/bin/env bash
# Installs, builds and runs the main job: the host program opens (creating or
# migrating) the main store in a profile folder and reports it, then signs in
# to the advertising service and lists the stored accounts.
#
#   bash scripts/main.sh [--endpoint URL] [PROFILE_DIR]
#
# Without --endpoint it starts the loopback test service on 127.0.0.1, seeds
# it with a demo account and stops it afterwards. With --endpoint the login
# comes from RYX_LOGIN and the password from RYX_PASSWORD (or a prompt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

endpoint=""
profile=""
while [ $# -gt 0 ]; do
  case "$1" in
    --endpoint) endpoint=${2:?--endpoint needs a URL}; shift 2 ;;
    -*) echo "usage: bash scripts/main.sh [--endpoint URL] [PROFILE_DIR]" >&2; exit 2 ;;
    *) profile=$1; shift ;;
  esac
done

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
profile=${profile:-$root/build/profile}
mkdir -p "$profile"
host="${BUILD_DIR:-$root/build}/host/ryxhost"
"$host" --profile "$profile"

login=${RYX_LOGIN:-}
if [ -z "$endpoint" ]; then
  service_dir=$(mktemp -d)
  python3 -B "$root/testing/fake_service/server.py" --port-file "$service_dir/port" \
    --control-port-file "$service_dir/control" >"$service_dir/log" 2>&1 &
  service_pid=$!
  trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true
        rm -rf "$service_dir"' EXIT
  for _ in $(seq 100); do
    [ -s "$service_dir/port" ] && [ -s "$service_dir/control" ] && break
    sleep 0.1
  done
  port=$(cat "$service_dir/port")
  python3 - "$(cat "$service_dir/control")" <<'PY'
import json, sys, urllib.request
seed = {"accounts": [
    {"customer_id": 1000, "login": "demo@example.com", "password": "demo-password",
     "info": {"descriptiveName": "Demo shop", "currencyCode": "EUR"}}]}
request = urllib.request.Request("http://127.0.0.1:%s/seed" % sys.argv[1],
                                 data=json.dumps(seed).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
PY
  endpoint="http://127.0.0.1:$port"
  login=demo@example.com
  export RYX_PASSWORD=${RYX_PASSWORD:-demo-password}
fi
if [ -z "$login" ]; then
  echo "main.sh: set RYX_LOGIN to the login to sign in with" >&2
  exit 2
fi

echo "== signin $login at $endpoint"
"$host" --profile "$profile" --endpoint "$endpoint" --noupdate signin "$login"
echo "== accounts"
"$host" --profile "$profile" --endpoint "$endpoint" --noupdate accounts
