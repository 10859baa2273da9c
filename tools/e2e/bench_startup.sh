#!/usr/bin/env bash
# Start-up and idle memory of the program beside the platform's floor (bench/window_floor: a
# minimal GTK 3 + WebKitGTK 4.1 window with the same web context settings showing a static dark
# page), in one run, turn about:
#   painted   from exec to the page's first contentful paint, by the page's own clock (the
#             program's page paints the starting card first)
#   shell     from exec to the status bar showing the agent's services (the program's log)
#   UI, web   resident memory of the UI process and of its web process, idle 3 s after that
# Usage: tools/e2e/bench_startup.sh <telmor-client> <window_floor> [runs]   (needs a display:
# scripts/with-xvfb). The environment passes through, so WEBKIT_DISABLE_COMPOSITING_MODE=1
# measures both without compositing.
set -euo pipefail
binary=$1
floor=$2
runs=${3:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/telmor-bench.XXXXXX")
# Every process this script starts, listed in a file because the runs start them from subshells,
# so that a failed wait or a signal ends them all.
started=$home/started
end_process() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 1 100); do [ -d "/proc/$1" ] || return 0; sleep 0.05; done
    kill -KILL "$1" 2>/dev/null || true
}
descendants_of() {
    ps -eo pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END { for (p in parent) for (a = parent[p]; a > 1; a = parent[a]) if (a == root) { print p; break } }'
}
# A program with the processes it started (web and network processes, the sandbox between):
# they are listed first, as they leave the tree when the program ends.
end_tree() {
    local below pid
    below=$(descendants_of "$1")
    end_process "$1"
    for pid in $below; do end_process "$pid"; done
}
clean_up() {
    local pid
    if [ -f "$started" ]; then
        while read -r pid; do end_tree "$pid"; done <"$started"
    fi
    wait 2>/dev/null || true
    # The program starts the agent, which outlives it.
    if [ -f "$home/ready.json" ]; then
        local agent; agent=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['pid'])" 2>/dev/null || true)
        [ -z "$agent" ] || end_process "$agent"
    fi
    rm -rf "$home"
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
export HOME=$home PATH="$root/tools/dev-agent/bin:$PATH"
export TELMOR_LOG="info,telmor::components::timing=debug,telmor::platform::timing=debug"
export TELMOR_DEV_AGENT_ARGS="--ready-file $home/ready.json"
mkdir -p "$home/.telmor"

now_ms() { date +%s%3N; }
rss_kb() { awk '/VmRSS/{print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# The web process below `pid`, through any sandbox process between them.
web_process_of() {
    ps -eo pid=,ppid=,comm= | awk -v root="$1" '
        { parent[$1] = $2; name[$1] = $3 }
        END { for (p in name) if (name[p] ~ /^WebKitWebProc/) {
                for (a = parent[p]; a > 1; a = parent[a]) if (a == root) { print p; exit } } }'
}
wait_for_line() {  # file pattern
    for _ in $(seq 1 600); do grep -aq "$2" "$1" && return 0; sleep 0.05; done
    echo "bench_startup: \"$2\" did not appear in $(basename "$1")" >&2
    return 1
}
# Starts a program with its output in `log`; its pid goes to `last`.
start() {  # log program
    "$2" >"$1" 2>&1 &
    last=$!
    echo "$last" >>"$started"
}
# Ends a program; off the list, so a later clean-up cannot hit another process given its pid.
stop() {
    end_tree "$1"
    wait "$1" 2>/dev/null || true
    sed -i "/^$1\$/d" "$started"
}
field() { grep -a "$2" "$1" | head -1 | sed 's/\x1b\[[0-9;]*m//g' | grep -o "$3=[0-9]*" | cut -d= -f2; }
stamp_ms() { date -d "$(grep -a "$2" "$1" | head -1 | sed 's/\x1b\[[0-9;]*m//g' | awk '{print $1}')" +%s%3N; }

# Prints "painted_ms shell_ms ui_kb web_kb".
run_program() {
    local log=$home/run.log t0 pid
    t0=$(now_ms)
    start "$log" "$binary"
    pid=$last
    wait_for_line "$log" "Status bar services shown"
    wait_for_line "$log" "Page first painted"
    sleep 3
    local web; web=$(web_process_of "$pid")
    echo "$(( $(field "$log" "Page first painted" epoch_ms) - t0 )) $(( $(stamp_ms "$log" "Status bar services shown") - t0 )) $(rss_kb "$pid") $(rss_kb "${web:-0}")"
    stop "$pid"
}

run_floor() {
    local log=$home/floor.log t0 pid
    t0=$(now_ms)
    start "$log" "$floor"
    pid=$last
    wait_for_line "$log" "^painted"
    sleep 3
    local web; web=$(web_process_of "$pid")
    echo "$(( $(awk '/^painted/{print $2; exit}' "$log") - t0 )) - $(rss_kb "$pid") $(rss_kb "${web:-0}")"
    stop "$pid"
}

# The first start shows the sign-in gate; the account goes in through the agent's preferences.
start "$home/first.log" "$binary"
first=$last
wait_for_line "$home/first.log" "Page first painted"
for _ in $(seq 1 200); do [ -f "$home/ready.json" ] && break; sleep 0.05; done
stop "$first"
socket=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['socket'])")
curl -s --unix-socket "$socket" -H 'Content-Type: application/json' http://localhost/api/action \
    -d '{"action":"user.preferences.update","params":{"backend_api_key":"acct_bench","onboarding_completed":true}}' >/dev/null
run_floor >/dev/null  # warm-up

declare -a p_paint p_shell p_ui p_web f_paint f_ui f_web
for _ in $(seq 1 "$runs"); do
    read -r a b c d < <(run_program); p_paint+=("$a"); p_shell+=("$b"); p_ui+=("$c"); p_web+=("$d")
    read -r a _ c d < <(run_floor); f_paint+=("$a"); f_ui+=("$c"); f_web+=("$d")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mp=$(median "${p_paint[@]}"); fp=$(median "${f_paint[@]}")
mu=$(median "${p_ui[@]}"); fu=$(median "${f_ui[@]}")
mw=$(median "${p_web[@]}"); fw=$(median "${f_web[@]}")
echo "runs: $runs each, turn about${WEBKIT_DISABLE_COMPOSITING_MODE:+, compositing off}"
# Pair by pair, so a machine whose speed drifts during the run still compares like with like.
pairs=(); for i in "${!p_paint[@]}"; do pairs+=("$(ratio "${p_paint[$i]}" "${f_paint[$i]}")"); done
echo "page painted: program $mp ms (${p_paint[*]}), floor $fp ms (${f_paint[*]}), ratio of medians $(ratio "$mp" "$fp"), median of pair ratios $(printf '%s\n' "${pairs[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
echo "shell with data: program $(median "${p_shell[@]}") ms (${p_shell[*]})"
echo "UI process RSS: program $((mu / 1024)) MB, floor $((fu / 1024)) MB, ratio $(ratio "$mu" "$fu")"
echo "web process RSS: program $((mw / 1024)) MB, floor $((fw / 1024)) MB, ratio $(ratio "$mw" "$fw")"
