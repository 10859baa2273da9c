# Shared by the window benchmarks (bench_startup.sh, bench_idle.sh): a HOME of their own with the
# dev agent on PATH, every process they start ended on any exit, the program signed in, and the
# floor (bench/window_floor) run in the compositing mode the program chose. Sourced, after
# `binary` and `floor` are set; `bench_name` names the script in its errors.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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
export TELMOR_DEV_AGENT_ARGS="--ready-file $home/ready.json ${bench_agent_args:-}"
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
    echo "$bench_name: \"$2\" did not appear in $(basename "$1")" >&2
    return 1
}
# Starts a program with its output in `log`; its pid goes to `last`.
start() {  # log program [arguments]
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    last=$!
    echo "$last" >>"$started"
}
# Ends a program; off the list, so a later clean-up cannot hit another process given its pid.
stop() {
    end_tree "$1"
    wait "$1" 2>/dev/null || true
    sed -i "/^$1\$/d" "$started"
}
plain_line() { grep -a "$2" "$1" | head -1 | sed 's/\x1b\[[0-9;]*m//g'; }
field() { plain_line "$1" "$2" | grep -o "$3=[0-9]*" | cut -d= -f2; }
stamp_ms() { date -d "$(plain_line "$1" "$2" | awk '{print $1}')" +%s%3N; }

# The first start shows the sign-in gate; the account goes in through the agent's preferences.
# Sets `floor_args` to the compositing mode the program chose for its web view (it turns
# compositing off on a software renderer), so that the floor is measured in the same mode.
sign_in_and_read_mode() {
    start "$home/first.log" "$binary"
    local first=$last
    wait_for_line "$home/first.log" "Page first painted"
    wait_for_line "$home/first.log" "web view compositing"
    for _ in $(seq 1 200); do [ -f "$home/ready.json" ] && break; sleep 0.05; done
    stop "$first"
    compositing=$(plain_line "$home/first.log" "web view compositing" | grep -o 'compositing="*o[nf]*' | tr -d '"' | cut -d= -f2)
    case $compositing in
        on | off) floor_args=("--compositing=$compositing") ;;
        *) echo "$bench_name: no compositing mode in the program's log" >&2; return 1 ;;
    esac
    socket=$(python3 -c "import json;print(json.load(open('$home/ready.json'))['socket'])")
    curl -s --unix-socket "$socket" -H 'Content-Type: application/json' http://localhost/api/action \
        -d '{"action":"user.preferences.update","params":{"backend_api_key":"acct_bench","onboarding_completed":true}}' >/dev/null
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# "min m, median x, max y" of the values given.
spread() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "min %s, median %s, max %s", a[1], a[int((NR+1)/2)], a[NR]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f", a / b }'; }
