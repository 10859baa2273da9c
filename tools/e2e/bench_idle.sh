#!/usr/bin/env bash
# The program left alone beside the platform's floor (bench/window_floor, in the compositing mode
# the program chose), turn about: over `seconds` of idle after start-up,
#   wake-ups  how often the UI thread went to sleep and was woken (its voluntary context switches)
#   web CPU   CPU time of the web process, all its threads
#   requests  what the program asked its agent meanwhile (the pollers' own work: the status bar,
#             the node list, the worktree), from the dev agent's record of requests
#   pollers'  the pollers' own wake-ups: one per cycle (its sleep's timer) and one per answer. The
#             cycles are counted from what they ask: the status bar's "service.status", the
#             worktree's "work.session.check_active", the node list's "node.list", each
#             heartbeat's ping frame (its pong is the answer) and each update check in the log
#             (its answer too)
# The ratios are taken pair by pair and reported as min/median/max over the runs. The wake-ups
# are also given with one per request set aside, and with the pollers' own set aside: what the
# program costs beyond its pollers. The floor runs in the program's own web context (its
# memory-pressure settings and script-engine environment), so the web CPU compares the page and
# its use, not those settings.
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

# Nanoseconds on the CPU of every thread of process `pid` over the next `seconds`, looked at
# five times a second: a thread that ends meanwhile keeps what it had spent when last seen (a
# sum over the threads alive at the end and at the start alone loses it, and can come out
# negative), one that starts meanwhile counts from nothing.
cpu_ns_over() {  # pid seconds
    python3 - "$1" "$2" <<'PY'
import glob, sys, time
pid, seconds = sys.argv[1], float(sys.argv[2])
def sample():
    out = {}
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                out[path] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return out
first = sample()
last = dict(first)
end = time.monotonic() + seconds
while True:
    left = end - time.monotonic()
    if left <= 0:
        break
    time.sleep(min(0.2, left))
    last.update(sample())
print(sum(v - first.get(k, 0) for k, v in last.items()))
PY
}
# How often the thread `pid` (a process's main thread) was put to sleep and woken.
wakeups() { awk '/^voluntary_ctxt_switches/{print $2}' "/proc/$1/task/$1/status"; }
# The requests the agent has received after sequence number `since` (requests and frames share
# the numbering): "count highest cycles", where cycles counts the requests that begin a poller's
# cycle.
requests() {  # since
    local port; port=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['control'])")
    curl -sf "http://127.0.0.1:$port/control/requests?listener=agent&since=$1" | python3 -c "
import json, sys
firsts = {'service.status', 'work.session.check_active', 'node.list'}
def action(r):
    try:
        return json.loads(r['body']).get('action') if r['body'] else None
    except ValueError:
        return None
rs = json.load(sys.stdin)['requests']
s = [r['seq'] for r in rs]
print(len(s), max(s or [$1]), sum(1 for r in rs if action(r) in firsts))"
}
# The heartbeat's ping frames the agent received after `since`.
pings() {  # since
    local port; port=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['control'])")
    curl -sf "http://127.0.0.1:$port/control/frames?since=$1" |
        python3 -c "import json,sys;print(sum(1 for f in json.load(sys.stdin)['frames'] if json.loads(f['text']).get('type') == 'ping'))"
}
update_checks() { grep -ac "Update check starting" "$1" || true; }

# Prints "wake-ups web_ns requests pollers_own" over the idle stretch of the window started last
# as `pid` (its log in `log`; no agent: "-").
measure() {  # pid log
    local pid=$1 log=$2 web w0 web_ns w1 since=0 count=0 cycles=0 ping=0 u0=0 u1=0
    web=$(web_process_of "$pid")
    [ -n "$web" ] || { echo "$bench_name: no web process under $pid" >&2; return 1; }
    if [ "$log" != - ]; then read -r _ since _ < <(requests 0); u0=$(update_checks "$log"); fi
    w0=$(wakeups "$pid")
    web_ns=$(cpu_ns_over "$web" "$seconds")
    w1=$(wakeups "$pid")
    if [ "$log" != - ]; then
        read -r count _ cycles < <(requests "$since")
        ping=$(pings "$since")
        u1=$(update_checks "$log")
    fi
    # A cycle's timer and each answer: requests, pongs, update checks.
    echo "$((w1 - w0)) $web_ns $count $((cycles + count + 2 * ping + 2 * (u1 - u0)))"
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
    measure "$pid" "$log"
    stop "$pid"
}
run_floor() {
    local log=$home/floor.log pid
    start "$log" "$floor" "${floor_args[@]}"
    pid=$last
    wait_for_line "$log" "^painted"
    sleep "$settle"
    measure "$pid" -
    stop "$pid"
}

sign_in_and_read_mode
declare -a wake_ratio beyond_ratio own_ratio cpu_ratio p_wake p_beyond p_own_beyond f_wake p_cpu f_cpu p_req p_own
for i in $(seq 1 "$runs"); do
    pw= pc= pr= po= fw= fc=
    read -r pw pc pr po < <(run_program)
    read -r fw fc _ _ < <(run_floor)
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
    p_own+=("$po")
    own_beyond=$((pw > po ? pw - po : 0))
    p_own_beyond+=("$(awk -v n="$own_beyond" -v s="$seconds" 'BEGIN{printf "%.2f", n/s}')")
    wake_ratio+=("$(ratio "$pw" "$fw")")
    beyond_ratio+=("$(ratio "$beyond" "$fw")")
    own_ratio+=("$(ratio "$own_beyond" "$fw")")
    cpu_ratio+=("$(ratio "$pc" "$fc")")
    echo "run $i: UI thread wake-ups/s program ${p_wake[-1]} (${p_beyond[-1]} beyond one per request, ${p_own_beyond[-1]} beyond the pollers' own), floor ${f_wake[-1]} (${wake_ratio[-1]}x, ${beyond_ratio[-1]}x, ${own_ratio[-1]}x); web process CPU program ${p_cpu[-1]} ms, floor ${f_cpu[-1]} ms (${cpu_ratio[-1]}x); requests to the agent $pr, pollers' own wake-ups $po (of $pw)"
done
echo "idle ${seconds} s, $runs runs each, turn about, compositing $compositing for both (the program's choice)"
echo "UI thread wake-ups/s: program $(spread "${p_wake[@]}"); floor $(spread "${f_wake[@]}")"
echo "UI thread wake-ups, program vs floor, pair ratios: $(spread "${wake_ratio[@]}")"
echo "UI thread wake-ups beyond one per request/s: program $(spread "${p_beyond[@]}")"
echo "UI thread wake-ups beyond one per request, program vs floor, pair ratios: $(spread "${beyond_ratio[@]}")"
echo "UI thread wake-ups beyond the pollers' own (a timer per cycle, one per answer)/s: program $(spread "${p_own_beyond[@]}")"
echo "UI thread wake-ups beyond the pollers' own, program vs floor, pair ratios: $(spread "${own_ratio[@]}")"
echo "web process CPU ms: program $(spread "${p_cpu[@]}"); floor $(spread "${f_cpu[@]}")"
echo "web process CPU, program vs floor, pair ratios: $(spread "${cpu_ratio[@]}")"
echo "requests to the agent while idle (the pollers'): $(spread "${p_req[@]}")"
