# The checks of the process tests, sourced by each: counts, a line for each
# failure, and the summary whose status ends the script.
passed=0
failed=0
ok() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# expect NAME WANT GOT
expect() { if [[ "$3" == "$2" ]]; then ok; else fail "$1: want [$2], got [$3]"; fi; }
summary() {
    echo "$passed passed, $failed failed"
    [[ $failed -eq 0 ]]
}
