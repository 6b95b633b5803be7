#!/usr/bin/env bash
# Instructions of one pass of each side of sync_bench, counted by callgrind: only the pass
# function itself (writeAll, plainWriteAll, readAll, plainReadAll) is collected, in a run of
# one iteration. Usage: count-instructions.sh <path to sync_bench>
set -euo pipefail
bench=${1:?path to sync_bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for pair in BM_RecordWriter:writeAll BM_PlainMemcpyWriter:plainWriteAll \
    BM_RecordReader:readAll BM_PlainMemcpyReader:plainReadAll; do
    filter=${pair%%:*}
    pass=${pair##*:}
    valgrind --tool=callgrind --callgrind-out-file="$out/$pass" --toggle-collect="*::$pass(*" \
        "$bench" --benchmark_filter="^$filter\$" --benchmark_min_time=0 >/dev/null 2>&1
    echo "$pass $(sed -n 's/^totals: //p' "$out/$pass")"
done
