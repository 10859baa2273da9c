#!/usr/bin/env bash
# Start-up figures of the program: from "TELMOR Client starting" to the starting card on the page
# and to the status bar showing the agent's services, by the program's own log timestamps; then
# the resident memory of the client and of its web process with the shell idle.
# Usage: tools/e2e/bench_startup.sh <telmor-client> [runs]   (needs a display: scripts/with-xvfb)
set -euo pipefail
binary=$1
runs=${2:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d /tmp/telmor-bench.XXXXXX)
stop_agent() {
    [ -f "$home/ready.json" ] && kill "$(python3 -c "import json;print(json.load(open('$home/ready.json'))['pid'])")" 2>/dev/null || true
    rm -rf "$home"
}
trap stop_agent EXIT
export HOME=$home PATH="$root/tools/dev-agent/bin:$PATH" TELMOR_LOG="info,telmor::shell::timing=debug"
export TELMOR_DEV_AGENT_ARGS="--ready-file $home/ready.json"
mkdir -p "$home/.telmor"

ms() { date -d "$1" +%s%3N; }
stamp() { grep -a "$2" "$1" | head -1 | sed 's/\x1b\[[0-9;]*m//g' | awk '{print $1}'; }

run_once() {
    local log=$home/run.log
    "$binary" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 400); do grep -aq "Status bar services shown" "$log" && break; sleep 0.05; done
    local start card shell
    start=$(stamp "$log" "TELMOR Client starting"); card=$(stamp "$log" "Starting card shown")
    shell=$(stamp "$log" "Status bar services shown")
    echo "$(( $(ms "$card") - $(ms "$start") )) $(( $(ms "$shell") - $(ms "$start") )) $pid"
}

# First start signs in and onboards through the agent's preferences.
first=$(run_once); kill "$(echo "$first" | awk '{print $3}')"; wait 2>/dev/null || true
socket=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['socket'])")
curl -s --unix-socket "$socket" -H 'Content-Type: application/json' http://localhost/api/action \
    -d '{"action":"user.preferences.update","params":{"backend_api_key":"acct_bench","onboarding_completed":true}}' >/dev/null

cards=(); shells=()
for i in $(seq 1 "$runs"); do
    read -r card shell pid < <(run_once)
    cards+=("$card"); shells+=("$shell")
    if [ "$i" = "$runs" ]; then
        sleep 3  # let the shell settle before reading memory
        web=$(pgrep -P "$pid" WebKitWebProces | head -1 || true)
        echo "client RSS: $(awk '/VmRSS/{print $2" "$3}' /proc/$pid/status)"
        [ -n "$web" ] && echo "web process RSS: $(awk '/VmRSS/{print $2" "$3}' /proc/$web/status)"
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "starting card: median $(median "${cards[@]}") ms of ${cards[*]}"
echo "shell with data: median $(median "${shells[@]}") ms of ${shells[*]}"
