#!/usr/bin/env bash
# tools/e2e/bench_startup.sh prints its figures, and whether it completes or a run fails (a floor
# that never paints) it leaves no process and no file of its own behind.
# Usage: bench_startup_test.sh <bench_startup.sh> <telmor-client> <window_floor>   (under a display)
set -uo pipefail
script=$1
binary=$2
floor=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Processes whose environment carries the case's TMPDIR: everything the script started inherits it.
left_behind() {
    local environ
    for environ in /proc/[0-9]*/environ; do
        # A process that ended meanwhile fails the redirection itself, before tr runs.
        if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "TMPDIR=$1"; then
            local pid=${environ#/proc/}; pid=${pid%/environ}
            echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        fi
    done
}

never_paints=$work/never_paints
printf '#!/bin/sh\nexec sleep 600\n' >"$never_paints"
chmod +x "$never_paints"

# name | floor | expected exit | pattern the output must hold
cases=(
    "completes|$floor|0|^page painted: program [0-9]+ ms .*median of pair ratios [0-9.]+$"
    "floor never paints|$never_paints|1|did not appear"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name case_floor expected pattern <<<"$entry"
    tmp=$work/case.$RANDOM
    mkdir -p "$tmp"
    status=0
    TMPDIR=$tmp "$script" "$binary" "$case_floor" 1 >"$tmp.out" 2>&1 || status=$?
    echo "== $name (exit $status)"
    cat "$tmp.out"
    if [ "$expected" = 0 ] && [ "$status" != 0 ]; then fail "$name: exit $status"; fi
    if [ "$expected" != 0 ] && [ "$status" = 0 ]; then fail "$name: exit 0"; fi
    grep -Eq "$pattern" "$tmp.out" || fail "$name: no line matching '$pattern'"
    left=$(left_behind "$tmp")
    if [ -n "$left" ]; then
        fail "$name: processes left behind: $left"
        kill $(awk '{print $1}' <<<"$left") 2>/dev/null || true
    fi
    [ -z "$(ls -A "$tmp")" ] || fail "$name: files left behind: $(ls -A "$tmp")"
done
exit $((failures > 0))
