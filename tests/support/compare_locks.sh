#!/bin/sh
# bench/compare.sh runs the commands it compares with a lock folder of the
# comparison's own when the environment names none, never the user's
# default one under /tmp, and with the one the environment names
# otherwise.  The commands are stand-ins that write down the EJLOCKDIR they
# were given and answer one line.
#
#   compare_locks.sh SOURCE_DIR
set -eu
src=$1
t=$(mktemp -d "${TMPDIR:-/tmp}/ejcomparelocks.XXXXXX")
trap 'rm -rf "$t"' EXIT
mkdir "$t/dic" "$t/tmp"
: > "$t/dic/ejcom.dic"
printf 'A cat sleeps.\n' > "$t/text.txt"
printf 'printf "%%s\\n" "${EJLOCKDIR-unset}" >> "%s"\necho "{}"\n' "$t/seen" > "$t/cmd.sh"
fail() {
    echo "compare_locks: $*" >&2
    exit 1
}
compare() {
    rm -f "$t/seen"
    sh "$src/bench/compare.sh" --dic "$t/dic" --text "$t/text.txt" "sh $t/cmd.sh" "sh $t/cmd.sh" >/dev/null ||
        fail "compare.sh failed"
}
(unset EJLOCKDIR; export TMPDIR="$t/tmp"; compare)
[ "$(wc -l < "$t/seen")" -eq 2 ] || fail "the commands did not run twice: $(cat "$t/seen")"
[ "$(sort -u "$t/seen" | wc -l)" -eq 1 ] || fail "the commands were given different lock folders: $(cat "$t/seen")"
seen=$(head -1 "$t/seen")
case $seen in
"$t/tmp/ejcompare."*/locks) ;;
*) fail "without EJLOCKDIR the commands were given '$seen', not a folder in the comparison's own" ;;
esac
[ -z "$(ls -A "$t/tmp")" ] || fail "the comparison left $(ls -A "$t/tmp") in the temporary folder"
(export EJLOCKDIR="$t/mine"; compare)
[ "$(sort -u "$t/seen")" = "$t/mine" ] || fail "with EJLOCKDIR the commands were given '$(cat "$t/seen")'"
echo "compare_locks: ok"
