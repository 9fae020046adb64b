# The benchmark scripts' timing, sourced by them: on one processor
# (DRAVEL_BENCH_CPU, by default the last), and the fastest of several runs.
bench_cpu=${DRAVEL_BENCH_CPU:-$(($(nproc) - 1))}
pin() { taskset -c "$bench_cpu" "$@"; }
# ns for the fastest of COUNT runs of a command: the machine may be shared, and
# the fastest run is the one least disturbed
timed_best() {
    local count=$1 t0 t1 best=0 k
    shift
    for ((k = 0; k < count; k++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        if [ $best -eq 0 ] || [ $((t1 - t0)) -lt $best ]; then best=$((t1 - t0)); fi
    done
    echo $best
}
