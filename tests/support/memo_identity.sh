#!/bin/sh
# The analysis reads the same with and without the look-up memo: the host's
# JSON output with the memo off (EMORPH_MEMO=N) is the reference for the one
# with it on, compared byte for byte by bench/compare.sh.  With the package
# wordnet-base the text is the head (50,000 words) of the benchmark's text
# over the real-size dictionary (the build's benchmark data when they are as
# new as the data tool, else a copy of them made here once), otherwise the
# sample text over the sample data.
#
#   memo_identity.sh SOURCE_DIR SAMPLE_DIR WORK_DIR EJMT EJDATA
set -eu
src=$1 sample=$2 work=$3 ejmt=$4 ejdata=$5
ref="$ejmt --set EMORPH_MEMO=N"
fresh() { [ -r "$1/data/ejcom.dic" ] && [ -r "$1/bigtext.txt" ] && ! [ "$ejdata" -nt "$1/data/ejcom.dic" ]; }
if [ -r /usr/share/wordnet/index.noun ]; then
    big=$work/../bigdata
    if ! fresh "$big"; then
        big=$work/memo-bigdata
        if ! fresh "$big"; then
            rm -rf "$big"
            EJ_LTPEER=none sh "$src/bench/data/mkbigdata.sh" "$src" "$sample" "$ejdata" "$big" 60000 > /dev/null
        fi
    fi
    exec sh "$src/bench/compare.sh" --words 50000 --dic "$big/data" --text "$big/bigtext.txt" "$ref" "$ejmt"
fi
echo "memo_identity: no wordnet-base: the sample text over the sample data"
exec sh "$src/bench/compare.sh" --all --dic "$sample" --text "$src/data/sample.txt" "$ref" "$ejmt"
