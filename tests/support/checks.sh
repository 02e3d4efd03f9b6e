# Shared by the shell tests; sourced, not run.

# Skips the test (exit 77) when one of the named commands is missing.
require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is missing (scripts/install-deps.sh --tests installs it)"
            exit 77
        fi
    done
}

# Counts a failed check and says which; the test goes on and ends by `failures`.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Waits up to $2 seconds for process $1 to end; sets `status` to its exit status, or to "running"
# after killing it.
wait_for_exit() {
    for attempt in $(seq $(($2 * 20))); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return
        fi
        sleep 0.05
    done
    status=running
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
