#!/bin/sh
# Builds the benchmark's same-lexicon peer: an lttoolbox dictionary of the
# headwords of the large common dictionary's source (the sample lexicon and
# the WordNet lemmas, BIGCOM), with the regular English endings of nouns
# (plural) and verbs (third person, past, -ing) as paradigms and WordNet's
# irregular forms as entries, compiled by lt-comp into OUT.  A peer for speed,
# not a grammar: the spelling rules are the few common ones.
#
#   mkltdix.sh BIGCOM OUT.bin
#
# Needs lt-comp (Debian package lttoolbox-dev); without it, says so and
# builds nothing (exit 0).
set -eu
lex=$1 out=$2
wn=/usr/share/wordnet
if ! command -v lt-comp > /dev/null; then
    echo "mkltdix: lt-comp missing (install the package lttoolbox-dev); no same-lexicon peer" >&2
    exit 0
fi
dix=${out%.bin}.dix
{
    cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<dictionary>
  <alphabet>abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'-.</alphabet>
  <sdefs>
    <sdef n="n"/><sdef n="vblex"/><sdef n="adj"/><sdef n="adv"/><sdef n="x"/>
    <sdef n="sg"/><sdef n="pl"/><sdef n="inf"/><sdef n="p3"/><sdef n="past"/><sdef n="ger"/>
  </sdefs>
  <pardefs>
    <pardef n="n"><e><p><l></l><r><s n="n"/><s n="sg"/></r></p></e><e><p><l>s</l><r><s n="n"/><s n="pl"/></r></p></e></pardef>
    <pardef n="n_es"><e><p><l></l><r><s n="n"/><s n="sg"/></r></p></e><e><p><l>es</l><r><s n="n"/><s n="pl"/></r></p></e></pardef>
    <pardef n="n_y"><e><p><l>y</l><r>y<s n="n"/><s n="sg"/></r></p></e><e><p><l>ies</l><r>y<s n="n"/><s n="pl"/></r></p></e></pardef>
    <pardef n="v"><e><p><l></l><r><s n="vblex"/><s n="inf"/></r></p></e><e><p><l>s</l><r><s n="vblex"/><s n="p3"/></r></p></e><e><p><l>ed</l><r><s n="vblex"/><s n="past"/></r></p></e><e><p><l>ing</l><r><s n="vblex"/><s n="ger"/></r></p></e></pardef>
    <pardef n="v_es"><e><p><l></l><r><s n="vblex"/><s n="inf"/></r></p></e><e><p><l>es</l><r><s n="vblex"/><s n="p3"/></r></p></e><e><p><l>ed</l><r><s n="vblex"/><s n="past"/></r></p></e><e><p><l>ing</l><r><s n="vblex"/><s n="ger"/></r></p></e></pardef>
    <pardef n="v_e"><e><p><l>e</l><r>e<s n="vblex"/><s n="inf"/></r></p></e><e><p><l>es</l><r>e<s n="vblex"/><s n="p3"/></r></p></e><e><p><l>ed</l><r>e<s n="vblex"/><s n="past"/></r></p></e><e><p><l>ing</l><r>e<s n="vblex"/><s n="ger"/></r></p></e></pardef>
    <pardef n="v_y"><e><p><l>y</l><r>y<s n="vblex"/><s n="inf"/></r></p></e><e><p><l>ies</l><r>y<s n="vblex"/><s n="p3"/></r></p></e><e><p><l>ied</l><r>y<s n="vblex"/><s n="past"/></r></p></e><e><p><l>ying</l><r>y<s n="vblex"/><s n="ger"/></r></p></e></pardef>
    <pardef n="adj"><e><p><l></l><r><s n="adj"/></r></p></e></pardef>
    <pardef n="adv"><e><p><l></l><r><s n="adv"/></r></p></e></pardef>
    <pardef n="x"><e><p><l></l><r><s n="x"/></r></p></e></pardef>
  </pardefs>
  <section id="main" type="standard">
EOF
    LC_ALL=C awk -F'|' '
        function attr(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); gsub(/"/, "\\&quot;", s); return s }
        function esc(s) { s = attr(s); gsub(/ /, "<b/>", s); return s }
        /^[ \t]*#/ || /^%/ || NF < 2 { next }
        {
            w = $1; p = $2
            gsub(/^ +| +$/, "", w); gsub(/^ +| +$/, "", p)
            if (w == "" || w ~ /[^A-Za-z0-9 _.\x27-]/) next
            if (p == "n") par = w ~ /(s|x|z|ch|sh)$/ ? "n_es" : w ~ /[^aeiou]y$/ ? "n_y" : "n"
            else if (p == "vt" || p == "vi") par = w ~ /[^aeiou]y$/ ? "v_y" : w ~ /[^e]e$/ ? "v_e" : w ~ /(s|x|z|ch|sh)$/ ? "v_es" : "v"
            else if (p == "adj" || p == "adv") par = p
            else par = "x"
            if (seen[w "|" par]++) next
            stem = w
            if (par == "n_y" || par == "v_y" || par == "v_e") stem = substr(w, 1, length(w) - 1)
            s = esc(stem)
            printf "    <e lm=\"%s\"><i>%s</i><par n=\"%s\"/></e>\n", attr(w), s, par
        }' "$lex"
    # irregular forms: form base
    for f in noun:n:pl verb:vblex:past adj:adj:x; do
        LC_ALL=C awk -v t="${f#*:}" '$1 ~ /^[a-z]+$/ && $2 ~ /^[a-z]+$/ {
            split(t, a, ":"); printf "    <e><p><l>%s</l><r>%s<s n=\"%s\"/><s n=\"%s\"/></r></p></e>\n", $1, $2, a[1], a[2] }' \
            $wn/${f%%:*}.exc
    done
    echo '  </section>'
    echo '</dictionary>'
} > "$dix"
lt-comp lr "$dix" "$out" > /dev/null
echo "mkltdix: $(grep -c '<e' "$dix") entries in $out"
