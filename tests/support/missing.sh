# Sourced by the tests' shell scripts: what a script does when a tool or
# package it needs is missing.  `missing WHAT` says so and returns, and the
# script goes on with what it can check without it (or skips); under CI
# (CI=true) nothing may go unchecked in silence, so it fails the test there.
missing() {
    if [ "${CI:-}" = true ]; then
        echo "$0: $1 (a failure under CI=true)" >&2
        exit 1
    fi
    echo "$0: $1"
}
