# The fuzz stage: builds the libFuzzer targets of tests/fuzz with clang and the sanitizers in
# a build folder of their own and runs each target for a fixed time, several at once.
#
#   ZOK_FUZZ_BUILD_DIR  build folder (default <root>/build-fuzz)
#   ZOK_FUZZ_SECONDS    seconds of fuzzing per target; by default ZOK_FUZZ_BUDGET seconds of
#                       wall time (default 240) shared out over the targets and parallel jobs,
#                       30 to 60 seconds each, so the stage stays inside CI's time as targets
#                       are added (the floor gives the slow database targets their thousand
#                       inputs on a machine of two processors, where the stage then takes
#                       about targets / 2 x 30 seconds)
#   ZOK_FUZZ_JOBS       targets run at the same time (default: the number of processors)
#
# Before fuzzing, each target reads every file of tests/fuzz/regressions/<name>/ once. Any
# crash, sanitizer report, time-out or memory excess fails the stage; the input that caused it
# is kept under <build>/runs/<name>/findings/ and the log's end is printed. The log names the
# inputs each target ran; a target that ran fewer than ZOK_FUZZ_MIN_RUNS (default 1000) in its
# time tested next to nothing and fails the stage too.
#
# Targets named net_* listen and send on 127.0.0.1: they run, regressions and fuzzing alike,
# inside a private network namespace (scripts/lib/netns-run), and refuse to run outside one.

# fuzz_one <build> <source> <name> <seconds>: runs one target, writes its exit status.
fuzz_one()
{
    local build=$1 source=$2 name=$3 seconds=$4
    local program=("$build/bin/fuzz_$name") out="$build/runs/$name"
    case "$name" in
        net_*) program=("$source/../../scripts/lib/netns-run" "${program[@]}") ;;
    esac
    rm -rf "$out"
    mkdir -p "$out/corpus" "$out/findings"
    local options=(-timeout=25 -rss_limit_mb=2048 -artifact_prefix="$out/findings/")
    local status=0
    local regressions=("$source/regressions/$name"/*)
    if [ -e "${regressions[0]}" ]; then
        "${program[@]}" "${options[@]}" "${regressions[@]}" >"$out/regressions.log" 2>&1 \
            || status=$?
    fi
    if [ "$status" -eq 0 ]; then
        local seeds=()
        [ -d "$source/corpus/$name" ] && seeds=("$source/corpus/$name")
        "${program[@]}" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
            "$out/corpus" "${seeds[@]}" >"$out/fuzz.log" 2>&1 || status=$?
    fi
    echo "$status" >"$out/status"
}

run_fuzz_stage()
{
    local root=$1
    local build="${ZOK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
    local source="$root/tests/fuzz"
    local started=$SECONDS

    CC=clang CXX=clang++ cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build "$build" --parallel "$(nproc)"

    local names=()
    for program in "$build"/bin/fuzz_*; do
        names+=("${program##*/fuzz_}")
    done
    local jobs="${ZOK_FUZZ_JOBS:-$(nproc)}"
    local seconds="${ZOK_FUZZ_SECONDS:-}"
    if [ -z "$seconds" ]; then
        seconds=$(( ${ZOK_FUZZ_BUDGET:-240} * jobs / ${#names[@]} ))
        (( seconds > 60 )) && seconds=60
        (( seconds < 30 )) && seconds=30
    fi
    echo "fuzz: ${#names[@]} targets, ${seconds} s each, ${jobs} at a time"

    # Only our own runs are counted and waited for: the caller may have other children (the
    # test database server).
    local pids=()
    for name in "${names[@]}"; do
        while :; do
            local running=0
            for pid in "${pids[@]}"; do
                kill -0 "$pid" 2>/dev/null && running=$((running + 1))
            done
            [ "$running" -lt "$jobs" ] && break
            sleep 1
        done
        fuzz_one "$build" "$source" "$name" "$seconds" &
        pids+=("$!")
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || true
    done

    local failed=0
    local least="${ZOK_FUZZ_MIN_RUNS:-1000}"
    for name in "${names[@]}"; do
        local out="$build/runs/$name"
        local status runs
        status=$(cat "$out/status" 2>/dev/null || echo missing)
        runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz.log" 2>/dev/null \
            | grep -o '[0-9]*$' | tail -n 1)
        if [ "$status" = 0 ] && [ -n "$runs" ] && [ "$runs" -ge "$least" ]; then
            echo "fuzz: $name passed ($runs runs in ${seconds} s)"
        elif [ "$status" = 0 ]; then
            failed=1
            echo "fuzz: $name FAILED (${runs:-no count of} runs in ${seconds} s, fewer than $least)"
            tail -n 20 "$out/fuzz.log" 2>/dev/null || true
        else
            failed=1
            echo "fuzz: $name FAILED (status $status)"
            tail -n 40 "$out/regressions.log" "$out/fuzz.log" 2>/dev/null || true
            ls "$out/findings" 2>/dev/null | sed "s|^|fuzz: finding $out/findings/|" || true
        fi
    done
    echo "fuzz: stage took $((SECONDS - started)) s"
    return "$failed"
}
