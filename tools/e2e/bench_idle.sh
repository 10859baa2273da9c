#!/usr/bin/env bash
# The program left alone beside the platform's floor (bench/window_floor, in the compositing mode
# the program chose), turn about: over `seconds` of idle after start-up,
#   wake-ups  how often the UI thread went to sleep and was woken (its voluntary context switches)
#   web CPU   CPU time of the web process, all its threads
#   requests  what the program asked its agent meanwhile (the pollers' own work: the status bar,
#             the node list, the worktree), from the dev agent's record of requests
# The ratios are taken pair by pair and reported as min/median/max over the runs. Each request's
# answer wakes the UI thread once, so the wake-ups are also given with one per request set aside:
# what the program costs beyond its pollers' own requests. The floor runs in the program's own web
# context (its memory-pressure settings and script-engine environment), so the web CPU compares
# the page and its use, not those settings.
# Usage: tools/e2e/bench_idle.sh <telmor-client> <window_floor> [runs] [seconds]   (needs a
# display: scripts/with-xvfb)
set -euo pipefail
binary=$1
floor=$2
runs=${3:-3}
seconds=${4:-60}
bench_name=bench_idle
bench_agent_args="--control 0"
# shellcheck source=bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

# Nanoseconds on the CPU of every thread of process `pid`.
cpu_ns() {
    local total=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(awk '{print $1}' "$t" 2>/dev/null || echo 0)))
    done
    echo "$total"
}
# How often the thread `pid` (a process's main thread) was put to sleep and woken.
wakeups() { awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$1/task/$1/status"; }
# The requests the agent has received after sequence number `since` (requests and frames share
# the numbering): "count highest".
requests() {  # since
    local port; port=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['control'])")
    curl -sf "http://127.0.0.1:$port/control/requests?listener=agent&since=$1" |
        python3 -c "import json,sys;s=[r['seq'] for r in json.load(sys.stdin)['requests']];print(len(s), max(s or [$1]))"
}

# Prints "wake-ups web_ns requests" over the idle stretch of the window started last as `pid`.
measure() {  # pid has_agent
    local pid=$1 web w0 c0 w1 c1 since=0 count=0
    web=$(web_process_of "$pid")
    [ -n "$web" ] || { echo "$bench_name: no web process under $pid" >&2; return 1; }
    [ "$2" = no ] || read -r _ since < <(requests 0)
    w0=$(wakeups "$pid"); c0=$(cpu_ns "$web")
    sleep "$seconds"
    w1=$(wakeups "$pid"); c1=$(cpu_ns "$web")
    [ "$2" = no ] || read -r count _ < <(requests "$since")
    echo "$((w1 - w0)) $((c1 - c0)) $count"
}

# Settled: the start-up's own work (first data, the page's late scripts) is over.
settle=5
run_program() {
    local log=$home/run.log pid
    start "$log" "$binary"
    pid=$last
    wait_for_line "$log" "Status bar services shown"
    wait_for_line "$log" "Page first painted"
    sleep "$settle"
    measure "$pid" yes
    stop "$pid"
}
run_floor() {
    local log=$home/floor.log pid
    start "$log" "$floor" "${floor_args[@]}"
    pid=$last
    wait_for_line "$log" "^painted"
    sleep "$settle"
    measure "$pid" no
    stop "$pid"
}

sign_in_and_read_mode
declare -a wake_ratio beyond_ratio cpu_ratio p_wake p_beyond f_wake p_cpu f_cpu p_req
for i in $(seq 1 "$runs"); do
    pw= pc= pr= fw= fc=
    read -r pw pc pr < <(run_program)
    read -r fw fc _ < <(run_floor)
    # A run that failed printed its error and nothing here.
    if [ -z "${pc:-}" ] || [ -z "${fc:-}" ]; then
        echo "$bench_name: run $i gave no figures" >&2
        exit 1
    fi
    p_wake+=("$(awk -v n="$pw" -v s="$seconds" 'BEGIN{printf "%.2f", n/s}')")
    f_wake+=("$(awk -v n="$fw" -v s="$seconds" 'BEGIN{printf "%.2f", n/s}')")
    p_cpu+=("$(awk -v n="$pc" 'BEGIN{printf "%.0f", n/1e6}')")
    f_cpu+=("$(awk -v n="$fc" 'BEGIN{printf "%.0f", n/1e6}')")
    p_req+=("$pr")
    beyond=$((pw > pr ? pw - pr : 0))
    p_beyond+=("$(awk -v n="$beyond" -v s="$seconds" 'BEGIN{printf "%.2f", n/s}')")
    wake_ratio+=("$(ratio "$pw" "$fw")")
    beyond_ratio+=("$(ratio "$beyond" "$fw")")
    cpu_ratio+=("$(ratio "$pc" "$fc")")
    echo "run $i: UI thread wake-ups/s program ${p_wake[-1]} (${p_beyond[-1]} beyond one per request), floor ${f_wake[-1]} (${wake_ratio[-1]}x, ${beyond_ratio[-1]}x); web process CPU program ${p_cpu[-1]} ms, floor ${f_cpu[-1]} ms (${cpu_ratio[-1]}x); requests to the agent $pr"
done
echo "idle ${seconds} s, $runs runs each, turn about, compositing $compositing for both (the program's choice)"
echo "UI thread wake-ups/s: program $(spread "${p_wake[@]}"); floor $(spread "${f_wake[@]}")"
echo "UI thread wake-ups, program vs floor, pair ratios: $(spread "${wake_ratio[@]}")"
echo "UI thread wake-ups beyond one per request/s: program $(spread "${p_beyond[@]}")"
echo "UI thread wake-ups beyond one per request, program vs floor, pair ratios: $(spread "${beyond_ratio[@]}")"
echo "web process CPU ms: program $(spread "${p_cpu[@]}"); floor $(spread "${f_cpu[@]}")"
echo "web process CPU, program vs floor, pair ratios: $(spread "${cpu_ratio[@]}")"
echo "requests to the agent while idle (the pollers'): $(spread "${p_req[@]}")"
