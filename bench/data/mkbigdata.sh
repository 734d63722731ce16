#!/bin/sh
# Builds the real-size benchmark data into OUTDIR (under the build folder):
# a data folder holding the compiled sample data with the common dictionary
# grown by every lemma of the WordNet index files (empty target words) and
# the morphology dictionary grown by WordNet's exception lists, and a plain
# English text of at least WORDS words (default 1,000,000) made of the
# licence texts and the manual-page sources of this machine, and the
# same-lexicon peer's lttoolbox dictionary (mkltdix.sh).
#
#   mkbigdata.sh SOURCE_DIR SAMPLE_DIR EJDATA OUTDIR [WORDS]
#
# Needs the Debian package wordnet-base (/usr/share/wordnet); installs
# nothing: without it, says so and builds nothing (exit 0).  The phrase table is
# left out by default; EJ_PHRASES=auto builds it with the words that end the
# most phrases, as many as its 65,535 entries hold (the rest stay in the pages).
# OUTDIR is left as it is while it was made with the same settings and is
# newer than the data tool, the sample data and every source it is made
# from (OUTDIR/made, written last, records the settings), so the build target
# and the tests that share the data make them once.
set -eu
src=$1 sample=$2 ejdata=$3 out=$4 words=${5:-1000000}
wn=/usr/share/wordnet
if [ ! -r $wn/index.noun ]; then
    echo "mkbigdata: $wn/index.noun missing (install the package wordnet-base)" >&2
    exit 0
fi
settings="words=$words phrases=${EJ_PHRASES:-none} ltpeer=${EJ_LTPEER:-}"
if [ "$(cat "$out/made" 2>/dev/null)" = "$settings" ] &&
   [ -z "$({ find "$sample" -maxdepth 1 -type f -newer "$out/made"
             find "$ejdata" "$src/data/ejcom.lex" "$src/data/morph.txt" "$src/data/ichie.rul" \
                  "$src/data/ejlextbl.txt" "$src/data/dictbl.sch" "$src/bench/data" $wn -newer "$out/made"
           } 2>/dev/null | head -1)" ]; then
    echo "mkbigdata: $out is up to date"
    exit 0
fi
rm -f "$out/made"
mkdir -p "$out/data/tmp"
cp -R "$sample"/. "$out/data/"

# Common dictionary: the sample lexicon, then every WordNet lemma whose
# headword the sample does not have.  Lemmas that are the base of an
# irregular form get the star mark (irregular forms match only those).
cat $wn/noun.exc $wn/verb.exc $wn/adj.exc $wn/adv.exc | awk '{print $2}' | sort -u > "$out/exbase.txt"
awk -F'|' '!/^[ \t]*#/ && NF >= 2 { h = $1; gsub(/^ +| +$/, "", h); print tolower(h) }' \
    "$src/data/ejcom.lex" | sort -u > "$out/samplehead.txt"
{
    cat "$src/data/ejcom.lex"
    echo
    echo "# WordNet lemmas"
    for f in noun:n verb:vt adj:adj adv:adv; do
        awk -v pos=${f#*:} '!/^ / { print $1 "\t" pos }' $wn/index.${f%:*}
    done | LC_ALL=C awk -F'\t' -v ex="$out/exbase.txt" -v sh="$out/samplehead.txt" '
        BEGIN { while ((getline l < ex) > 0) star[l] = 1; while ((getline l < sh) > 0) have[l] = 1 }
        {
            w = $1
            if (w !~ /^[a-z0-9][a-z0-9_.\x27-]*$/ || length(w) > 120) next
            star1 = (w in star)
            gsub(/_/, " ", w)
            if (w in have) next
            n = split(w, parts, " "); bad = 0
            for (i = 1; i <= n; i++) if (length(parts[i]) > 39) bad = 1
            if (bad || seen[w "|" $2]++) next
            print w " | " $2 " | " (star1 ? " | star" : "")
        }'
} > "$out/bigcom.lex"

# Morphology: the sample source with WordNet's exception lists added to
# its irregular forms (forms the sample already lists, also those of its
# %verb/%noun/%adj shorthand rows, are left out).
awk '/^\[irregular\]/ { f = 1; next } /^\[/ { f = 0 } f && !/^#/ && NF { if ($1 ~ /^%/) for (i = 3; i <= NF; i++) print $i; else print $1 }' \
    "$src/data/morph.txt" | sort -u > "$out/sampleirr.txt"
awk -v irr="$out/sampleirr.txt" -v wn=$wn '
    BEGIN { while ((getline l < irr) > 0) have[l] = 1 }
    { print }
    /^\[irregular\]/ {
        while ((getline l < (wn "/noun.exc")) > 0) { split(l, a, " "); if (!(a[1] in have) && a[1] ~ /^[a-z]+$/ && !seen[a[1]]++) print a[1] " " a[2] " ; hpos=n* ; num=p" }
        while ((getline l < (wn "/verb.exc")) > 0) { split(l, a, " "); if (!(a[1] in have) && a[1] ~ /^[a-z]+$/ && !seen[a[1]]++) print a[1] " " a[2] " ; hpos=v* ; prop=(tns pst)(spcl x3)" }
        while ((getline l < (wn "/adj.exc")) > 0) { split(l, a, " "); if (!(a[1] in have) && a[1] ~ /^[a-z]+$/ && !seen[a[1]]++) print a[1] " " a[2] " ; hpos=ad* ; prop=(frm " (a[1] ~ /st$/ ? "sup" : "cmp") ")" }
    }' "$src/data/morph.txt" > "$out/bigmorph.txt"

"$ejdata" dic --kind common --phrases "${EJ_PHRASES:-none}" --lexver 1 --rules "$src/data/ichie.rul" --lextbl "$src/data/ejlextbl.txt" \
    --schema "$src/data/dictbl.sch" -o "$out/data/ejcom.dic" "$out/bigcom.lex"
"$ejdata" morph "$out/bigmorph.txt" "$out/data/morph.dic"

# Text: licences and manual-page sources, markup stripped, printable ASCII,
# repeated until it holds at least the word count (as wc -w counts words).
{
    find /usr/share/common-licenses -type f -exec cat {} +
    find /usr/share/man/man1 /usr/share/man/man5 /usr/share/man/man8 -name '*.gz' 2>/dev/null | sort | head -3000 |
        xargs zcat 2>/dev/null | sed -e '/^\.\\"/d' -e 's/^\.[A-Za-z]* *//' -e 's/\\f[A-Z]//g' -e 's/\\(..//g' -e 's/\\.//g'
} | LC_ALL=C tr -cd '\11\12\40-\176' > "$out/text1.txt"
LC_ALL=C awk -v max=$words '
    { lines[NR] = $0 }
    END { n = 0; while (n < max) for (i = 1; i <= NR && n < max; i++) { k = split(lines[i], t, /[ \t]+/); c = 0; for (j = 1; j <= k; j++) if (t[j] != "") c++
          print lines[i]; n += c } }' "$out/text1.txt" > "$out/bigtext.txt"
# The same-lexicon peer of the benchmark (when lt-comp is installed; not
# with EJ_LTPEER=none).
[ "${EJ_LTPEER:-}" = none ] || sh "$src/bench/data/mkltdix.sh" "$out/bigcom.lex" "$out/samelex.bin"
echo "mkbigdata: $(grep -c . "$out/bigcom.lex") lexicon lines, $(wc -w < "$out/bigtext.txt") words of text in $out"
echo "$settings" > "$out/made"
