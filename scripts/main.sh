#!/usr/bin/env bash
# Installs, builds and runs the main job: the road of a user through the
# host program, in a fresh profile folder, each step printing what the user
# would see.
#
#   bash scripts/main.sh [--endpoint URL] [PROFILE_DIR]
#
# Without --endpoint it starts the loopback test service over HTTPS on
# 127.0.0.1 with the demo seed (testing/fake_service/seeds/demo.json), the
# test CA trusted as the client's cacerts.pem, and stops it by its process
# id at the end. With --endpoint the road runs there: the login comes from
# RYX_LOGIN (RYX_CLIENT names a managed client account) and the password
# from RYX_PASSWORD, else a prompt.
#
# Each step is one function; the road at the bottom lists them in order.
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

work=$(mktemp -d)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

host_bin="${BUILD_DIR:-$root/build}/host/ryxhost"
resources="$work/resources"
login=${RYX_LOGIN:-}
client=${RYX_CLIENT:-}

# Each step prints its time when the next begins; the road's whole time
# comes last.
now_ns() { date +%s%N; }
seconds_since() { awk -v from="$1" -v to="$(now_ns)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }'; }
road_start=$(now_ns)
step_name=""
step_start=0
end_step() {
  [ -n "$step_name" ] || return 0
  printf -- '-- %s: %s s\n' "$step_name" "$(seconds_since "$step_start")"
  step_name=""
}
step() {
  end_step
  step_name=$1
  step_start=$(now_ns)
  printf '\n== %s\n' "$*"
}
ryx() {
  "$host_bin" --profile "$profile" --endpoint "$endpoint" --resources "$resources" "$@"
}

build() {
  step "install and build"
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh"
}

fresh_profile() {
  if [ -z "$profile" ]; then
    profile=$root/build/profile
    rm -rf "$profile"
  elif [ -n "$(ls -A "$profile" 2>/dev/null)" ]; then
    # A folder of the user's is never emptied here.
    echo "main.sh: $profile is not empty; give a new or empty folder" >&2
    exit 2
  fi
  mkdir -p "$profile"
  # The host's own resources as the build made them: its texts and the
  # system's certificate authorities (cacerts.pem), which HTTPS trusts.
  cp -RL "$(dirname "$host_bin")/resources" "$resources"
}

start_demo_service() {
  local certs="$work/certs"
  mkdir -p "$certs"
  python3 -B "$root/testing/fake_service/make_certs.py" "$certs"
  cp "$certs/ca.pem" "$resources/cacerts.pem"
  python3 -B "$root/testing/fake_service/server.py" --port-file "$work/port" \
    --control-port-file "$work/control" --seed "$root/testing/fake_service/seeds/demo.json" \
    --tls-cert "$certs/server.pem" --tls-key "$certs/server.key" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 300); do
    [ -s "$work/port" ] && [ -s "$work/control" ] && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
    sleep 0.1
  done
  endpoint="https://127.0.0.1:$(cat "$work/port")"
  login=manager@demo.example
  client=shoes@demo.example
  export RYX_PASSWORD=${RYX_PASSWORD:-demo-manager}
}

stop_demo_service() {
  [ -n "$service_pid" ] || return 0
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

sign_in() {
  step "signin $login${client:+ --client $client} at $endpoint"
  ryx signin "$login"
  [ -z "$client" ] || ryx signin "$login" --client "$client"
}

list_accounts() {
  step "accounts"
  ryx accounts
}

download_account() {
  step "download ${client:-$login}"
  ryx download --login "$login" ${client:+--client "$client"}
}

# What changed on the service since the download: another user's edits.
change_history() {
  step "history"
  ryx history
}

show_tree() {
  step "tree"
  ryx tree
}

show_keywords() {
  step "grid keywords${1:+ $*}"
  ryx grid keywords "$@"
}

# Raises the bid of the keywords grid's first row by the user's edit.
edit_bid() {
  local first
  first=$(ryx grid keywords --tsv --columns text | awk -F'\t' 'NR == 2 {print $1}')
  if [ -z "$first" ]; then
    step "edit: the account has no keyword"
    return 0
  fi
  step "edit keyword $first cpc=$1"
  ryx edit keyword "$first" "cpc=$1"
}

export_account() {
  step "export archive $profile/account-archive.zip"
  ryx export archive "$profile/account-archive.zip"
}

# The keywords' statistics of a day range, fetched for the grid.
show_stats() {
  step "stats $1 --tab keywords"
  ryx stats "$1" --tab keywords
}

# The local checks and the service's policy check of the changes.
validate_changes() {
  step "validate"
  ryx validate
}

upload_changes() {
  step "upload"
  ryx upload
}

# What the upload will send.
show_report() {
  step "report"
  ryx report
}

find_duplicates() {
  step "duplicates"
  ryx duplicates
}

road() {
  build
  fresh_profile
  [ -n "$endpoint" ] || start_demo_service
  if [ -z "$login" ]; then
    echo "main.sh: set RYX_LOGIN to the login to sign in with" >&2
    exit 2
  fi
  sign_in
  download_account
  list_accounts
  change_history
  show_tree
  show_keywords
  show_stats "$(date -d '-30 days' +%Y%m%d)-$(date -d yesterday +%Y%m%d)"
  edit_bid 1.35
  show_keywords --properties --columns text,maxcpc,status
  validate_changes
  show_report
  upload_changes
  find_duplicates
  export_account
  end_step
  stop_demo_service
  printf '\n== the whole road: %s s\n' "$(seconds_since "$road_start")"
}

road
