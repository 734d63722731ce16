#!/usr/bin/env python3
"""Builds the full-size English data folder (build/english, `make english`).

The folder is the compiled sample folder with two files replaced and
without the sample's user choices (the priority dictionary ejuser.pri and
the mask dictionary ejmask.dic):

  ejcom.dic  the common dictionary, compiled by ejdata from one lexicon that
             merges, in this order of precedence,
               1. the sample lexicon (data/ejcom.lex),
               2. the closed-class inventory (data/english.lex),
               3. every lemma of WordNet's index files;
             an entry of a later source is left out only where an earlier
             one has the same headword (case aside) and the same kind of
             part of speech (noun, verb, adjective, adverb, or the very
             code), so a headword in several keeps every part of speech of
             each.  Japanese translations of WordNet words come from EDICT
             read in reverse (display only).
  morph.dic  the sample morphology (data/morph.txt) with WordNet's
             exception lists added to its irregular forms; a verb that
             only those lists give irregular forms keeps its regular past
             beside them where data/regular-pasts.txt says it is English
             (wrought and worked, but no overcomed), and a verb whose
             lists give only the doubled -lled form keeps the single-l
             past too (travelled and traveled).  The plural of a WordNet
             noun in -man that the lists leave out is found by WordNet's
             own rule (gentlemen), and an adjective form that the lists
             give as its own base (homer) is no comparative of another
             adjective (home).

The merged sources stay beside the folder for review (OUT-src:
english-all.lex, english-morph.txt).

Levels (docs/lexicon.md, "Levels"): a WordNet reading gets a level from
the sense counts of cntlist.rev; a frequent one keeps the default, rarer
ones rank lower the rarer they are (a reading tagged at least an eighth
as often as the word's most tagged part of speech ranks with that one), a
reading of a closed-class word's form (are, as, has, does, can, may ...)
other than its closed-class ones always ranks below those, and an
adjective that is a verb's participle (modified) and an affix read alone
(able, over) rank lowest.  Bases of WordNet's irregular forms get the star
mark (an irregular form matches only entries with it).

  mkenglish.py --source SRC --sample SAMPLE_DIR --ejdata EJDATA --out OUT
               [--wordnet DIR] [--edict FILE]

Exit status 0 when built, 1 when a source is missing (WordNet: install the
Debian package wordnet-base) or a step failed, 2 usage.  Without EDICT
(package edict) the WordNet words have no translations; the rest is built.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

WN_FILES = [('noun', 'n'), ('verb', 'v'), ('adj', 'adj'), ('adv', 'adv')]
# cntlist.rev sense types: 1 noun, 2 verb, 3 adjective, 4 adverb, 5 satellite adjective.
SS_KIND = {'1': 'n', '2': 'v', '3': 'adj', '4': 'adv', '5': 'adj'}
# Verb frames with an object ("Somebody ----s something" ...): a WordNet
# verb with one of them in any sense is read as transitive (vt), else vi.
TRANSITIVE_FRAMES = {8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 28, 29, 30, 31, 32,
                     33, 34, 35}
# Parts of speech of the closed classes: their headwords are function words.
CLOSED = {'det', 'np', 'w', 'pre', 'iot', 'cj', 'cjs', 'cjsp', 'aux', 'deny'}
LEMMA = re.compile(r"^[a-z0-9][a-z0-9_.'-]*$")


def kind(pos):
    """The kind of a part of speech that the merge compares: n, v, adj, adv or the code."""
    if pos in ('n', 'nu', 'nam'):
        return 'n'
    if pos in ('vt', 'vi', 'vc', 'v'):
        return 'v'
    return pos


def level(count, function_word):
    """The level of a WordNet reading seen `count` times in the tagged texts.
    0 (the default) for a frequent reading, 7 down to 2 for rarer ones;
    a function word's other readings never get the default."""
    if count >= 50:
        return 7 if function_word else 0
    for floor, lv in ((20, 7), (10, 6), (5, 5), (2, 4), (1, 3)):
        if count >= floor:
            return lv
    return 2


def tagged(counts, lemma, k):
    """The count that ranks the lemma's reading of kind k: its own, or the
    count of the lemma's most tagged kind when it comes near that (an
    eighth of it or more), so that the readings of a word used often in
    two parts of speech (file, notice, support) rank alike and the
    sentence decides between them."""
    c = counts.get((lemma, k), 0)
    top = max(counts.get((lemma, kk), 0) for kk in ('n', 'v', 'adj', 'adv'))
    return top if c * 8 >= top else c


def read_lexicon(path):
    """[(headword, pos, targets, options)] of a lexicon source, its
    %defaults put in front of each entry's options and continuation lines
    joined."""
    out, defaults = [], ''
    with open(path, encoding='utf-8-sig') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            if line.startswith('%defaults'):
                defaults = line[len('%defaults'):].strip()
                continue
            if line[0] in ' \t' and out:
                h, p, t, o = out[-1]
                out[-1] = (h, p, t, (o + ';' if o else '') + line.strip())
                continue
            parts = [x.strip() for x in line.split('|', 3)]
            while len(parts) < 4:
                parts.append('')
            h, p, t, o = parts
            h = ' '.join(h.split())
            opts = ';'.join(x for x in (defaults, o) if x)
            out.append((h, p, t, opts))
    return out


def has_opt(opts, name):
    return any(x.strip().split('=')[0] == name for x in opts.split(';'))


def read_counts(wn):
    """{(lemma, kind): tagged count} from cntlist.rev."""
    counts = defaultdict(int)
    path = os.path.join(wn, 'cntlist.rev')
    if not os.path.exists(path):
        return counts
    with open(path, encoding='latin-1') as f:
        for line in f:
            p = line.split()
            if len(p) < 3 or '%' not in p[0]:
                continue
            lemma, rest = p[0].split('%', 1)
            k = SS_KIND.get(rest[:1])
            if k:
                counts[(lemma.lower(), k)] += int(p[2])
    return counts


def read_transitive(wn):
    """The verbs (lemma) of data.verb that take an object in some sense."""
    trans = set()
    path = os.path.join(wn, 'data.verb')
    if not os.path.exists(path):
        return trans
    with open(path, encoding='latin-1') as f:
        for line in f:
            if line.startswith(' '):
                continue
            p = line.split(' | ')[0].split()
            try:
                w = int(p[3], 16)
                words = [p[4 + 2 * i].lower() for i in range(w)]
                i = 4 + 2 * w
                i += 1 + 4 * int(p[i])
                frames = set()
                if i < len(p):
                    for j in range(int(p[i])):
                        frames.add(int(p[i + 2 + 3 * j]))
            except (IndexError, ValueError):
                continue
            if frames & TRANSITIVE_FRAMES:
                trans.update(re.sub(r'\(.*\)$', '', x) for x in words)
    return trans


def read_exceptions(wn):
    """{'noun'|'verb'|'adj'|'adv': [(form, base)]} from the .exc files."""
    exc = {}
    for name, _ in WN_FILES:
        rows = []
        path = os.path.join(wn, name + '.exc')
        if not os.path.exists(path):
            exc[name] = rows
            continue
        with open(path, encoding='latin-1') as f:
            for line in f:
                p = line.split()
                if len(p) >= 2:
                    rows.append((p[0], p[1]))
        exc[name] = rows
    return exc


# ---- EDICT read in reverse --------------------------------------------------

EDICT_TAG = re.compile(r'^\(([^()]*)\)\s*')


def edict_kind(tags):
    """The kinds (n, v, adj, adv) a set of EDICT part-of-speech tags gives."""
    ks = set()
    for t in tags:
        if t == 'n' or t.startswith('n-'):
            ks.add('n')
        elif t.startswith('v'):
            ks.add('v')
        elif t.startswith('adj'):
            ks.add('adj')
        elif t.startswith('adv'):
            ks.add('adv')
    return ks


def read_edict(path, wanted):
    """{(headword, kind): [japanese, ...]} for the (headword, kind) pairs in
    `wanted`: each Japanese headword whose glosses name the English word,
    the common words ((P)) and those whose sense the word opens first."""
    best = defaultdict(list)
    with open(path, 'rb') as f:
        for raw in f:
            raw = raw.rstrip(b'\n')
            if b'\x8f' in raw or b' /' not in raw:
                continue      # JIS X 0212 characters have no place in the dictionaries
            try:
                line = raw.decode('euc_jp')
            except UnicodeDecodeError:
                continue
            head, _, body = line.partition(' /')
            jp = head.split(' ')[0]
            if not jp or any(ord(c) < 0x80 for c in jp) or len(jp) > 12:
                continue
            glosses = body.rstrip('/').split('/')
            common = '(P)' in glosses
            tags = set()
            first = True
            for gi, g in enumerate(glosses):
                g = g.strip()
                if g == '(P)' or g.startswith('EntL'):
                    continue
                m = EDICT_TAG.match(g)
                newtags = None
                while m:
                    inner = m.group(1)
                    if inner.isdigit():
                        first = True
                    elif all(re.match(r'^[a-z][a-z0-9-]*$', x) for x in inner.split(',')):
                        if edict_kind(inner.split(',')):
                            newtags = set(inner.split(','))
                    g = g[m.end():]
                    m = EDICT_TAG.match(g)
                if newtags is not None:
                    tags = newtags
                    first = True
                g = g.strip().lower()
                ks = edict_kind(tags)
                word = g
                if g.startswith('to ') and 'v' in ks:
                    word, ks = g[3:], {'v'}
                elif 'v' in ks and not g.startswith('to '):
                    ks = ks - {'v'}
                for k in ks:
                    if (word, k) not in wanted:
                        continue
                    jw = jp + 'する' if k == 'v' and 'vs' in tags else jp
                    score = (2 if common else 0) + (1 if first else 0)
                    best[(word, k)].append((-score, gi, jw))
                first = False
    out = {}
    for key, cands in best.items():
        cands.sort()
        words = []
        for _, _, jw in cands:
            if jw not in words:
                words.append(jw)
            if len(words) == 3:
                break
        out[key] = words
    return out


# ---- the build ------------------------------------------------------------------

def regular_bases(form):
    """The bases the inflection rules find for an -ed form."""
    out = set()
    if form.endswith('d'):
        out.add(form[:-1])
    if form.endswith('ed'):
        out.add(form[:-2])
        if len(form) > 4 and form[-3] == form[-4]:
            out.add(form[:-3])
    if form.endswith('ied'):
        out.add(form[:-3] + 'y')
    if form.endswith('cked'):
        out.add(form[:-3])
    return out


def plain(word):
    """Whether an exception row's word is one the morphology can hold (the
    rows of hyphened and multi-word forms are left out)."""
    return re.match(r'^[a-z]+$', word) is not None


def regular_present(form):
    """The bases the inflection rules find for an -s or an -ing form."""
    out = set()
    if form.endswith('ing'):
        stem = form[:-3]
        out.update((stem, stem + 'e'))
        if len(stem) > 1 and stem[-1] == stem[-2] and stem[-1] in 'bdgklmnprtvz':
            out.add(stem[:-1])
        if stem.endswith('ck'):
            out.add(stem[:-1])
        if stem.endswith('y'):
            out.add(stem[:-1] + 'ie')
    elif form.endswith('s'):
        out.add(form[:-1])
        if form.endswith('es'):
            out.add(form[:-2])
        if form.endswith('ies'):
            out.add(form[:-3] + 'y')
    return out


# Verbs in -l that double it in every spelling (a stressed last syllable:
# compelled, controlled) or whose single-l spelling is British (distil,
# enrol: the American verb is distill, enroll).
DOUBLED_L = {'annul', 'appal', 'cabal', 'canal', 'compel', 'control', 'corral', 'decontrol',
             'disannul', 'disenthral', 'dispel', 'distil', 'enrol', 'enthral', 'excel', 'expel',
             'extol', 'fulfil', 'gel', 'impel', 'instal', 'marcel', 'pal', 'patrol', 'propel',
             'rappel', 'rebel', 'repel'}


def single_l_pasts(exc):
    """(form, base) of the American past of each verb in -l whose exception
    rows give only the doubled form (travelled: traveled, labelled:
    labeled), but for the verbs of DOUBLED_L.  The -ling form needs no row:
    the star mark keeps only the -ed rules from reading the verb."""
    forms = defaultdict(set)
    for form, base in exc['verb']:
        forms[base].add(form)
    out = []
    for base in sorted(forms):
        if not plain(base) or not base.endswith('l') or base.endswith('ll') or base in DOUBLED_L:
            continue
        if base + 'led' in forms[base] and base + 'ed' not in forms[base]:
            out.append((base + 'ed', base))
    return out


def wordnet_lemmas(wn, name):
    """The lemmas of WordNet's index file index.NAME."""
    out = set()
    path = os.path.join(wn, 'index.' + name)
    if not os.path.exists(path):
        return out
    with open(path, encoding='latin-1') as f:
        for line in f:
            if not line.startswith(' '):
                out.add(line.split(' ', 1)[0])
    return out


def men_plurals(wn, exc):
    """(form, base) of the plural in -men of each WordNet noun in -man that
    the noun exception list gives no plural (gentleman, policeman), found as
    WordNet's own look-up finds it; a form that is a WordNet word itself
    (omen) is left out."""
    listed = {base for _, base in exc['noun']} | {form for form, _ in exc['noun']}
    words = set()
    for name, _ in WN_FILES:
        words |= wordnet_lemmas(wn, name)
    out = []
    for base in sorted(wordnet_lemmas(wn, 'noun')):
        if not plain(base) or not base.endswith('man') or len(base) < 4 or base in listed:
            continue
        form = base[:-3] + 'men'
        if form not in words and form not in listed:
            out.append((form, base))
    return out


def non_comparatives(exc, adjectives):
    """{'#cmp'|'#sup': [adjective]}: the adjectives that a form of the
    adjective exception list which WordNet gives as its own base (homer,
    customer, forest) would otherwise read as a comparative or superlative
    of (home, custom, fore), but for those with a comparative of their own
    in the list (dim: dimmer)."""
    compared = {base for form, base in exc['adj'] if form != base}
    out = {'#cmp': set(), '#sup': set()}
    for form, base in exc['adj']:
        if form != base or not plain(form):
            continue
        for end, code in (('er', '#cmp'), ('est', '#sup')):
            if not form.endswith(end):
                continue
            stem = form[:-len(end)]
            cands = {stem, stem + 'e'}
            if stem.endswith('i'):
                cands.add(stem[:-1] + 'y')
            if len(stem) > 2 and stem[-1] == stem[-2]:
                cands.add(stem[:-1])
            for b in cands:
                if b in adjectives and b not in compared and plain(b):
                    out[code].add(b)
    return {k: sorted(v) for k, v in out.items()}


def regular_pasts(src, exc, curated):
    """(form, base) of the regular past of each verb of data/regular-pasts.txt
    that WordNet's exception lists give irregular forms.  The star mark
    those forms need keeps the inflection rules from reading the verb's -ed
    form, yet for these verbs it is English beside the irregular ones
    (worked beside wrought, showed beside shown, died beside dying).  Most
    verbs of the lists have none (overcame, undergone: no overcomed), so
    only the hand-made list says which do.  Left out: the verbs whose
    irregular forms the sample's morphology lists (it says which of their
    -ed forms are English: hanged, not goed)."""
    path = os.path.join(src, 'data', 'regular-pasts.txt')
    starred = set()
    for form, base in exc['verb']:
        starred.add(base)
    out = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            if not line.strip() or line.startswith('#'):
                continue
            p = line.split()
            if len(p) != 2 or not all(re.match(r'^[a-z]+$', w) for w in p) or p[0] == p[1]:
                sys.exit('mkenglish: %s:%d: not a line BASE PAST' % (path, n))
            base, past = p
            if base in starred and base not in curated:
                out.append((past, base))
    return out


def morph_source(src, exc, adjectives):
    """The morphology source: data/morph.txt with the exception lists
    added to its irregular forms (forms it already lists are left out), the
    regular past of each verb of data/regular-pasts.txt that only the
    exception lists give irregular forms (regular_pasts), and rules that
    keep the adjectives of non_comparatives from the comparative and
    superlative readings the lists say their forms are not.  An irregular
    plural comes with its possessive (%noun); an -ing or -s form that the
    inflection rules read anyway (dying, travelling) adds nothing, another
    (biassing, gasses) is the participle or the present it is."""
    text = open(os.path.join(src, 'data', 'morph.txt'), encoding='utf-8').read().split('\n')
    have, sect = set(), None
    curated = set()
    for line in text:
        if line.startswith('['):
            sect = line.strip()
        elif sect == '[irregular]' and line.strip() and not line.startswith('#'):
            p = line.split()
            # %verb BASE PAST PARTICIPLE, %noun BASE PLURAL, %adj BASE CMP SUP
            have.update(p[2:] if p[0].startswith('%') else p[:1])
            if p[0] == '%verb' and len(p) > 1:
                curated.add(p[1])
            elif not p[0].startswith('%') and len(p) > 1 and 'hpos=v*' in line:
                curated.add(p[1])
    add = []
    opts = {'verb': ' ; hpos=v* ; prop=(tns pst)(spcl x3)'}
    # A form of two lists (gasses: the noun gas and the verb) is read in
    # each; a form the sample's irregular forms hold, only as they say.
    seen = set()
    for name in ('noun', 'verb', 'adj'):
        for form, base in exc[name]:
            if form in have or (name, form) in seen or not plain(form) or not plain(base):
                continue
            seen.add((name, form))
            if name == 'noun':
                add.append('%noun ' + base + ' ' + form)
                continue
            if name == 'verb' and (form.endswith('ing') or (form.endswith('s') and form != base)):
                if base not in regular_present(form):
                    add.append(form + ' ' + base + (' ; hpos=v* ; pos=ps*' if form.endswith('ing') else
                                                    ' ; hpos=v* ; prop=(tns prs)(psn 3)(spcl 3sp)'))
                continue
            o = opts.get(name) or ' ; hpos=ad* ; prop=(frm %s)' % ('sup' if form.endswith('st') else 'cmp')
            add.append(form + ' ' + base + o)
            # A regular -ed form listed for its spelling (stopped, admitted,
            # panicked) is the participle too.
            if name == 'verb' and form.endswith('ed') and base in regular_bases(form):
                add.append(form + ' ' + base + ' ; hpos=v* ; pos=pp*')
    for form, base in regular_pasts(src, exc, curated):
        if form in have or ('verb', form) in seen:
            continue
        seen.add(('verb', form))
        add.append(form + ' ' + base + opts['verb'])
        add.append(form + ' ' + base + ' ; hpos=v* ; pos=pp*')
    stops = []
    for code, heads in sorted(non_comparatives(exc, adjectives).items()):
        for i in range(0, len(heads), 12):
            stops.append('when code=%s & pos=adj* & (%s) { rule stop - }'
                         % (code, '|'.join('head=' + h for h in heads[i:i + 12])))
    out = []
    for line in text:
        out.append(line)
        if line.strip() == '[irregular]':
            out.append('# WordNet exception lists')
            out.extend(add)
        elif line.strip() == '[tree]':
            out.append('# Adjectives whose comparative or superlative spelling WordNet gives as a word')
            out.append('# of its own (homer, forest): not read as home + er, fore + est')
            out.extend(stops)
    return '\n'.join(out)


def morph_words(src):
    """The closed-class words of the morphology's [words] section and the
    number words of its [numbers] section (cardinals and ordinals)."""
    words, sect = set(), None
    for line in open(os.path.join(src, 'data', 'morph.txt'), encoding='utf-8'):
        if line.startswith('['):
            sect = line.strip()
        elif line.startswith('#'):
            continue
        elif sect == '[words]':
            words.update(w.lower() for w in line.split())
        elif sect == '[numbers]':
            words.update(w.lower() for w in line.split()[1:])
    return words


def build_lexicon(args, counts, trans, exc, stats):
    """The merged lexicon text."""
    sample = read_lexicon(os.path.join(args.source, 'data', 'ejcom.lex'))
    inventory = read_lexicon(os.path.join(args.source, 'data', 'english.lex'))
    function = morph_words(args.source)
    for h, p, _, _ in sample + inventory:
        if p in CLOSED:
            function.add(h.lower())
    star = defaultdict(set)          # base -> kinds with an irregular form
    for name, k in WN_FILES:
        for form, base in exc[name]:
            # The hyphened form of a one-word base (co-ordinated) is a row
            # the morphology leaves out: its star mark would only take the
            # base's regular forms.  A phrase keeps it (got started).
            if plain(form) or not plain(base.lower()):
                star[base.lower()].add(k)
    seen = set()
    lines = []

    def keep(h, p, t, o, src):
        key = (h.lower(), kind(p))
        if key in seen:
            return
        seen.add(key)
        # Open-class readings of a function word rank below its own ones.
        if src != 'inventory' and p not in CLOSED and h.lower() in function \
                and not has_opt(o, 'lv') and kind(p) in ('n', 'v', 'adj', 'adv'):
            wk = 'v' if kind(p) == 'v' else kind(p)
            o = (o + ';' if o else '') + 'lv=%d' % level(counts.get((h.lower(), wk), 0), True)
        # An affix (able, over, non) is a piece of a divided word: read
        # alone, it ranks below every word of the same spelling.
        if p in ('pf', 'sf') and not has_opt(o, 'lv'):
            o = (o + ';' if o else '') + 'lv=1'
        if kind(p) in star.get(h.lower(), ()) and not has_opt(o, 'star'):
            o = (o + ';' if o else '') + 'star'
        lines.append('%s | %s | %s | %s' % (h, p, t, o))
        stats[src] += 1

    for e in sample:
        keep(*e, 'sample')
    for e in inventory:
        keep(*e, 'inventory')

    wn_entries = []
    for name, k in WN_FILES:
        path = os.path.join(args.wordnet, 'index.' + name)
        if not os.path.exists(path):
            continue
        with open(path, encoding='latin-1') as f:
            for line in f:
                if line.startswith(' '):
                    continue
                lemma = line.split(' ', 1)[0]
                # Numbers in digits are the number analysis's (3 lines, 100 entries).
                if not LEMMA.match(lemma) or len(lemma) > 120 or lemma.isdigit():
                    continue
                h = lemma.replace('_', ' ')
                if any(len(w) > 39 for w in h.split()):
                    continue
                pos = {'n': 'n', 'adj': 'adj', 'adv': 'adv'}.get(k) or ('vt' if lemma in trans else 'vi')
                wn_entries.append((h, pos, k, lemma))
    translations = {}
    if args.edict and os.path.exists(args.edict):
        wanted = {(h, k) for h, _, k, _ in wn_entries}
        translations = read_edict(args.edict, wanted)
    participle = participles(wn_entries, exc)
    for h, pos, k, lemma in wn_entries:
        if (h, kind(pos)) in seen:
            continue
        opts = []
        lv = level(tagged(counts, lemma, k), h in function)
        # A participle that is an adjective in its own right (following,
        # given, related: tagged 20 times or more) keeps its level.
        if k == 'adj' and lemma in participle and counts.get((lemma, k), 0) < 20:
            lv = 1
        if lv:
            opts.append('lv=%d' % lv)
        if k in star.get(lemma, ()):
            opts.append('star')
        tw = translations.get((h, k), [])
        if tw:
            opts.append('sec0=tw')
            stats['translated'] += 1
        keep(h, pos, ' '.join(tw), ';'.join(opts), 'wordnet')
    return '\n'.join(lines) + '\n'


def participles(wn_entries, exc):
    """The WordNet adjectives that are a past or present participle of a
    WordNet verb (modified, bound, existing): the verb's participle should
    read them, so they rank lowest."""
    verbs = {lemma for _, _, k, lemma in wn_entries if k == 'v'}
    irregular = {form for form, base in exc['verb'] if base in verbs}
    out = set()
    for _, _, k, w in wn_entries:
        if k != 'adj' or not w.isalpha():
            continue
        cands = []
        if w.endswith('ed'):
            cands = [w[:-2], w[:-1]]
            if w.endswith('ied'):
                cands.append(w[:-3] + 'y')
            if len(w) > 4 and w[-3] == w[-4]:
                cands.append(w[:-3])
        elif w.endswith('ing'):
            cands = [w[:-3], w[:-3] + 'e']
            if w.endswith('ying'):
                cands.append(w[:-4] + 'ie')
            if len(w) > 5 and w[-4] == w[-5]:
                cands.append(w[:-4])
        if w in irregular or any(c in verbs for c in cands if len(c) > 1):
            out.add(w)
    return out


def run(cmd):
    r = subprocess.run(cmd, check=False)
    if r.returncode != 0:
        sys.exit('mkenglish: failed (%d): %s' % (r.returncode, ' '.join(cmd)))


def main():
    ap = argparse.ArgumentParser(description='Builds the full-size English data folder.')
    ap.add_argument('--source', required=True, help='the source tree (holds data/)')
    ap.add_argument('--sample', required=True, help='the compiled sample folder')
    ap.add_argument('--ejdata', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--wordnet', default='/usr/share/wordnet')
    ap.add_argument('--edict', default='/usr/share/edict/edict')
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.wordnet, 'index.noun')):
        sys.exit('mkenglish: %s/index.noun missing (install the package wordnet-base)' % args.wordnet)
    if not (args.edict and os.path.exists(args.edict)):
        print('mkenglish: %s missing (package edict): WordNet words get no translations' % args.edict,
              file=sys.stderr)

    counts = read_counts(args.wordnet)
    trans = read_transitive(args.wordnet)
    exc = read_exceptions(args.wordnet)
    # The forms WordNet's own rules find beside its lists, read as the
    # lists' forms are.
    exc['noun'] += men_plurals(args.wordnet, exc)
    exc['verb'] += single_l_pasts(exc)
    stats = defaultdict(int)
    lex = build_lexicon(args, counts, trans, exc, stats)

    # Built beside the folder, then put in its place.  The sample's
    # priority and mask dictionaries are a user's choices among readings
    # (preferred: that as a conjunction, run as transitive; hidden: no as
    # an adverb), made for the sample text: the English set starts with
    # none, as a fresh user folder does.
    tmp = args.out + '.new'
    shutil.rmtree(tmp, ignore_errors=True)
    shutil.copytree(args.sample, tmp, ignore=shutil.ignore_patterns(
        '*.cdb', '*.sav', '*.jnl', '*.lck', '*.tag-*', '*-?tag', '*.tmp*', '*.pri', 'ejmask.dic'))
    src = args.out + '-src'
    os.makedirs(src, exist_ok=True)
    with open(os.path.join(src, 'english-all.lex'), 'w', encoding='utf-8') as f:
        f.write(lex)
    with open(os.path.join(src, 'english-morph.txt'), 'w', encoding='utf-8') as f:
        f.write(morph_source(args.source, exc, wordnet_lemmas(args.wordnet, 'adj')))
    d = os.path.join(args.source, 'data')
    # No phrase table: a look-up answers the same either way, and reading
    # a table of 65,535 resident entries at every start-up took 25 ms and
    # more, against 10-13 ms for the pages alone, with no gain in speed.
    run([args.ejdata, 'dic', '--kind', 'common', '--phrases', 'none', '--lexver', '1',
         '--rules', os.path.join(d, 'ichie.rul'),
         '--lextbl', os.path.join(d, 'ejlextbl.txt'), '--schema', os.path.join(d, 'dictbl.sch'),
         '-o', os.path.join(tmp, 'ejcom.dic'), os.path.join(src, 'english-all.lex')])
    run([args.ejdata, 'morph', os.path.join(src, 'english-morph.txt'), os.path.join(tmp, 'morph.dic')])
    shutil.rmtree(args.out, ignore_errors=True)
    os.rename(tmp, args.out)
    print('mkenglish: %s: %d entries (%d sample, %d inventory, %d WordNet, %d of them translated)'
          % (args.out, stats['sample'] + stats['inventory'] + stats['wordnet'], stats['sample'],
             stats['inventory'], stats['wordnet'], stats['translated']))


if __name__ == '__main__':
    main()
