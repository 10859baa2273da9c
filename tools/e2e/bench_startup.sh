#!/usr/bin/env bash
# Start-up and idle memory of the program beside the platform's floor (bench/window_floor: a
# minimal GTK 3 + WebKitGTK 4.1 window with the same web context settings showing a static dark
# page), in one run, turn about:
#   painted   from exec to the page's first contentful paint, by the page's own clock (the
#             program's page paints the starting card first)
#   shell     from exec to the status bar showing the agent's services (the program's log)
#   UI, web   resident memory of the UI process and of its web process, idle 3 s after that
# Usage: tools/e2e/bench_startup.sh <telmor-client> <window_floor> [runs]   (needs a display:
# scripts/with-xvfb). The floor runs in the compositing mode the program chose for its web view
# (off on a software renderer): compositing slows the floor's start by some 75 ms there.
set -euo pipefail
binary=$1
floor=$2
runs=${3:-5}
bench_name=bench_startup
# shellcheck source=bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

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
    start "$log" "$floor" "${floor_args[@]}"
    pid=$last
    wait_for_line "$log" "^painted"
    sleep 3
    local web; web=$(web_process_of "$pid")
    echo "$(( $(awk '/^painted/{print $2; exit}' "$log") - t0 )) - $(rss_kb "$pid") $(rss_kb "${web:-0}")"
    stop "$pid"
}

sign_in_and_read_mode
run_floor >/dev/null  # warm-up

declare -a p_paint p_shell p_ui p_web f_paint f_ui f_web
for _ in $(seq 1 "$runs"); do
    read -r a b c d < <(run_program); p_paint+=("$a"); p_shell+=("$b"); p_ui+=("$c"); p_web+=("$d")
    read -r a _ c d < <(run_floor); f_paint+=("$a"); f_ui+=("$c"); f_web+=("$d")
done
mp=$(median "${p_paint[@]}"); fp=$(median "${f_paint[@]}")
mu=$(median "${p_ui[@]}"); fu=$(median "${f_ui[@]}")
mw=$(median "${p_web[@]}"); fw=$(median "${f_web[@]}")
echo "runs: $runs each, turn about, compositing $compositing for both (the program's choice)"
# Pair by pair, so a machine whose speed drifts during the run still compares like with like.
pairs=(); for i in "${!p_paint[@]}"; do pairs+=("$(ratio "${p_paint[$i]}" "${f_paint[$i]}")"); done
echo "page painted: program $mp ms (${p_paint[*]}), floor $fp ms (${f_paint[*]}), ratio of medians $(ratio "$mp" "$fp"), median of pair ratios $(median "${pairs[@]}")"
echo "page painted, pair ratios: $(spread "${pairs[@]}")"
echo "shell with data: program $(median "${p_shell[@]}") ms (${p_shell[*]})"
echo "UI process RSS: program $((mu / 1024)) MB, floor $((fu / 1024)) MB, ratio $(ratio "$mu" "$fu")"
echo "web process RSS: program $((mw / 1024)) MB, floor $((fw / 1024)) MB, ratio $(ratio "$mw" "$fw")"
