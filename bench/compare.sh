#!/bin/sh
# Holds a faster engine to the output of a reference one: runs two `ejmt`
# commands with --json over the head of the benchmark text (or the whole of
# it) with the same dictionary folder and compares the outputs byte for byte.
# A difference prints the first differing line of both and exits 1.
#
#   compare.sh [--words N | --all] [--dic DIR] [--text FILE] [--keep DIR] REF CAND
#
# REF and CAND are commands (split at blanks, so "env NAME=VALUE path/ejmt"
# works); each gets "--user-dir none --json -d DIR FILE".  The defaults are
# the benchmark's large data of the build folder BUILD (default build:
# $BUILD/bigdata/data and $BUILD/bigdata/bigtext.txt, target `bigdata`) and
# the first 50,000 words (cut at a line end); --all takes the whole text.
# --keep DIR leaves the text and both outputs in DIR.  The commands run with
# EJLOCKDIR naming a lock folder in the comparison's temporary folder
# unless the environment names one.  Exit 0 identical,
# 1 different, 2 a command failed or a file is missing.
set -eu
words=50000 dic= text= keep=
build=${BUILD:-build}
while [ $# -gt 2 ]; do
    case $1 in
    --words) words=$2; shift 2 ;;
    --all) words=0; shift ;;
    --dic) dic=$2; shift 2 ;;
    --text) text=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "compare: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ $# -ne 2 ]; then
    echo "usage: compare.sh [--words N | --all] [--dic DIR] [--text FILE] [--keep DIR] REF CAND" >&2
    exit 2
fi
ref=$1 cand=$2
: "${dic:=$build/bigdata/data}" "${text:=$build/bigdata/bigtext.txt}"
for f in "$dic/ejcom.dic" "$text"; do
    if [ ! -r "$f" ]; then
        echo "compare: $f missing (build the target bigdata, or name --dic and --text)" >&2
        exit 2
    fi
done
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    tmp=$keep
else
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/ejcompare.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
fi
# Both commands lock in a folder of the comparison's own (in DIR with
# --keep) unless EJLOCKDIR names one, never in the user's default one.
if [ -z "${EJLOCKDIR:-}" ]; then
    case $tmp in
    /*) EJLOCKDIR=$tmp/locks ;;
    *) EJLOCKDIR=$PWD/$tmp/locks ;;
    esac
    export EJLOCKDIR
fi

# The head holding at most `words` words (as wc -w counts them), cut at the
# end of the last whole line.
if [ "$words" -gt 0 ]; then
    LC_ALL=C awk -v max="$words" '{ n += NF; if (n > max) exit; print }' "$text" > "$tmp/text.txt"
else
    cp "$text" "$tmp/text.txt"
fi

run() {
    # $1 output file, the rest the command
    out=$1
    shift
    if ! LC_ALL=C $@ --user-dir none --json -d "$dic" "$tmp/text.txt" > "$out" 2> "$out.err"; then
        echo "compare: '$*' failed:" >&2
        head -5 "$out.err" >&2
        exit 2
    fi
}
run "$tmp/ref.json" $ref
run "$tmp/cand.json" $cand
n=$(wc -w < "$tmp/text.txt")
if cmp -s "$tmp/ref.json" "$tmp/cand.json"; then
    echo "compare: identical over $n words ($(wc -c < "$tmp/cand.json") bytes of output)"
    exit 0
fi
line=$(cmp "$tmp/ref.json" "$tmp/cand.json" 2>/dev/null | sed -n 's/.* line \([0-9]*\).*/\1/p')
line=${line:-1}
echo "compare: outputs differ over $n words from line $line" >&2
echo "reference: $(sed -n "${line}p" "$tmp/ref.json" | cut -c1-600)" >&2
echo "candidate: $(sed -n "${line}p" "$tmp/cand.json" | cut -c1-600)" >&2
exit 1
