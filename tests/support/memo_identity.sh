#!/bin/sh
# The analysis reads the same with and without its memos (the look-up memo,
# the rule memo, the node tests' kept answers): the host's JSON output with
# them off (EMORPH_MEMO=N) is the reference for the one with them on,
# compared byte for byte by bench/compare.sh.  With the package wordnet-base
# the text is the head (50,000 words) of the real-size text over
# the real-size dictionary (BIGDATA_DIR, the tests' fixture `bigdata`),
# otherwise the sample text over the sample data (a failure under CI).
#
#   memo_identity.sh SOURCE_DIR SAMPLE_DIR BIGDATA_DIR EJMT
set -eu
src=$1 sample=$2 big=$3 ejmt=$4
. "$src/tests/support/missing.sh"
ref="$ejmt --set EMORPH_MEMO=N"
if [ -r /usr/share/wordnet/index.noun ]; then
    exec sh "$src/bench/compare.sh" --words 50000 --dic "$big/data" --text "$big/bigtext.txt" "$ref" "$ejmt"
fi
missing "no wordnet-base (/usr/share/wordnet): the sample text over the sample data only"
exec sh "$src/bench/compare.sh" --all --dic "$sample" --text "$src/data/sample.txt" "$ref" "$ejmt"
