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
