#!/usr/bin/env python3
"""Measures how well the analyser chooses parts of speech on real English.

Three figures, printed side by side:
  - accuracy of the chosen path on the hand-tagged development set
    (devset.txt beside this script), token by token in coarse classes;
  - agreement with a standard HMM tagger (apertium-tagger over lt-proc with
    Debian's apertium-eng-spa data) on the licence texts of this machine,
    word tokens only, words the tagger does not know left out, the two
    readings of a word that the two tag sets class apart ("to": preposition
    or particle; "other", "such", "own": determiner or adjective) counted
    as one class;
  - coverage: the share of word tokens of that text for which the lattice
    holds a dictionary reading (not only an unknown-word guess).

The analyser's part-of-speech codes and the tagger's tags are both mapped to
the coarse classes of the development set by the tables in posmap.txt.
A benchmark, not a test: it needs a real-size data folder and prints
figures; the exit status is 0 unless something could not be run.

  quality.py --ejmt build/ejmt --dic DATA_DIR [--errors N] [--only dev|tagger]
"""
import argparse
import json
import os
import re
import subprocess
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
APERTIUM = '/usr/share/apertium/apertium-eng-spa'
TAGGER_TEXTS = ['/usr/share/common-licenses/GPL-3', '/usr/share/common-licenses/Apache-2.0']
# Part-of-speech codes that stand for a guess, not a dictionary reading.
UNKNOWN = {'nud', 'namu', 'ntd', 'x'}
AFFIX = {'pf', 'sf'}


def load_map(path):
    """Reads posmap.txt: {'engine': [(pattern, class)], 'tagger': [...]}."""
    tables = {'engine': [], 'tagger': []}
    cur = None
    for line in open(path, encoding='utf-8'):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        if line.startswith('[') and line.endswith(']'):
            cur = tables[line[1:-1]]
            continue
        pat, cls = line.split()
        cur.append((pat, cls))
    return tables


def classify(table, code, word=None):
    """The coarse class of the first row whose pattern matches the code
    (a '*' at the end matches any rest), or '?' when none does.  A row
    CODE/WORD matches only the word given (the engine's base form), so
    one code can be mapped word by word."""
    for pat, cls in table:
        if '/' in pat:
            pat, w = pat.split('/', 1)
            if w != word:
                continue
        if pat.endswith('*'):
            if code.startswith(pat[:-1]):
                return cls
        elif code == pat:
            return cls
    return '?'


def classify_tags(table, tags):
    """The class of the tagger's tags: a row naming the first two tags
    (TAG+TAG, as rel+adv for a relative adverb) before one naming the
    first tag alone."""
    if len(tags) > 1:
        cls = classify(table, tags[0] + '+' + tags[1])
        if cls != '?':
            return cls
    return classify(table, tags[0])


def read_devset(path):
    """[(text, [(token, class)])] in file order."""
    sents, cur, text = [], None, None
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('# text: '):
            text = line[8:]
            cur = []
            sents.append((text, cur))
        elif line.startswith('#') or not line.strip():
            continue
        else:
            tok, cls = line.split('\t')
            cur.append((tok, cls))
    return sents


def run_engine(ejmt, dic, text):
    """The analyser's sentences for a text: a list of JSON objects."""
    r = subprocess.run([ejmt, '--dic', dic, '--json', '-'], input=text.encode('utf-8'),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if r.returncode != 0:
        sys.exit('quality: ejmt failed: ' + r.stderr.decode('utf-8', 'replace')[:400])
    return [json.loads(l) for l in r.stdout.decode('utf-8').splitlines() if l.strip()]


SUW = re.compile(r'\(suw ([^()]*)\)')


def engine_units(sent, table):
    """The chosen path of one sentence as surface units: [(surface, [(class,
    node)])].  Nodes next to each other that come from the same sentence word
    (a contraction, a cut word, a divided word) form one unit; affix nodes of
    a divided word are left out beside its other parts."""
    nodes = sent['nodes']
    units = []
    for n in sent['path']:
        node = nodes[n]
        if not node['word'] and n != 0:
            break
        if n == 0:
            continue
        m = SUW.search(node['props'])
        surf = m.group(1) if m else node['word']
        cls = classify(table, node['pos'], node['word'])
        if units and m and units[-1][2] == surf and units[-1][3] != node['position']:
            units[-1][1].append((cls, node))
            units[-1][3] = node['position']
        else:
            units.append([surf, [(cls, node)], surf if m else None, node['position']])
    out = []
    for surf, parts, _, _ in units:
        kept = [p for p in parts if p[1]['pos'] not in AFFIX] or parts
        out.append((surf, kept))
    return out


def norm(s):
    return ''.join(ch for ch in s.lower() if not ch.isspace())


def match_chars(a, b, window=60, sync=6):
    """Pairs (i, j) of equal characters of two nearly equal texts, walking
    both in step; where they differ, the walk picks up again at the nearest
    place where the next `sync` characters agree (both texts come from the
    same input, so they differ only in a few normalised characters)."""
    i = j = 0
    out = []
    while i < len(a) and j < len(b):
        if a[i] == b[j]:
            out.append((i, j))
            i += 1
            j += 1
            continue
        best = None
        for d in range(1, window):
            for di in range(0, d + 1):
                dj = d - di
                ii, jj = i + di, j + dj
                if ii < len(a) and jj < len(b) and a[ii:ii + sync] == b[jj:jj + sync]:
                    best = (ii, jj)
                    break
            if best:
                break
        if not best:
            i += 1
            j += 1
            continue
        i, j = best
    return out


def assign(tokens, units):
    """For each token (surface, ...) the (class, node, sentence) it gets from
    the units it lines up with character by character, or None."""
    a_chars, a_owner = [], []
    for i, t in enumerate(tokens):
        for ch in norm(t[0]):
            a_chars.append(ch)
            a_owner.append(i)
    b_chars, b_owner = [], []
    for j, u in enumerate(units):
        for ch in norm(u[0]):
            b_chars.append(ch)
            b_owner.append(j)
    first = {}   # token -> unit of its first matched character
    for ai, bj in match_chars(''.join(a_chars), ''.join(b_chars)):
        ti = a_owner[ai]
        if ti not in first:
            first[ti] = b_owner[bj]
    # tokens per unit, in order, to share out a unit of several nodes
    per_unit = {}
    for ti in sorted(first):
        per_unit.setdefault(first[ti], []).append(ti)
    result = [None] * len(tokens)
    for uj, tis in per_unit.items():
        parts = units[uj][1]
        for k, ti in enumerate(tis):
            if len(parts) == 1:
                p = parts[0]
            elif len(tis) == len(parts):
                p = parts[k]
            else:
                p = parts[-1]
            result[ti] = (p[0], p[1], units[uj][2])
    return result


def covered(node, sent):
    """True when some node of the sentence covering the node's first position
    is a dictionary reading."""
    pos = node['position']
    for n in sent['nodes'][1:]:
        if n['word'] and n['span'] and n['position'] <= pos < n['position'] + n['span'] \
                and n['pos'] not in UNKNOWN:
            return True
    return False


def all_units(sents, table):
    units = []
    for s in sents:
        for surf, parts in engine_units(s, table):
            units.append((surf, parts, s))
    return units


def dev_accuracy(args, tables):
    sents = read_devset(os.path.join(HERE, 'devset.txt'))
    text = '\n\n'.join(t for t, _ in sents) + '\n'
    out = run_engine(args.ejmt, args.dic, text)
    units = all_units(out, tables['engine'])
    tokens = [(tok, cls, si) for si, (_, toks) in enumerate(sents) for tok, cls in toks]
    got = assign(tokens, units)
    right = 0
    confusion = Counter()
    errors = []
    for (tok, gold, si), g in zip(tokens, got):
        pred = g[0] if g else '-'
        if pred == gold:
            right += 1
        else:
            confusion[(gold, pred)] += 1
            errors.append((si, tok, gold, pred, g[1]['word'] + '/' + g[1]['pos'] if g else '-'))
    if args.errors:
        for gold_pred, n in confusion.most_common(args.errors):
            print('  dev confusion %-6s -> %-6s %d' % (gold_pred[0], gold_pred[1], n))
        for si, tok, gold, pred, what in errors[:args.errors]:
            print('  dev error: [%d] %s gold=%s got=%s (%s) in: %s' % (si + 1, tok, gold, pred, what,
                                                                      sents[si][0][:90]))
    return right, len(tokens), len(sents)


APOS = re.compile(r'\^([^/$^]*)/([^$^]*)\$')


def tagger_tokens(text):
    """[(surface, tags or None)] from apertium-tagger over lt-proc."""
    cmd = ('apertium-destxt | lt-proc %s/eng-spa.automorf.bin | apertium-tagger -g -p %s/eng-spa.prob'
           % (APERTIUM, APERTIUM))
    r = subprocess.run(cmd, shell=True, input=text.encode('utf-8'), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=False)
    if r.returncode != 0:
        return None
    toks = []
    for surf, ana in APOS.findall(r.stdout.decode('utf-8', 'replace')):
        if ana.startswith('*'):
            toks.append((surf, None))
            continue
        tags = re.findall(r'<([^>]*)>', ana)
        toks.append((surf, tags or None))
    return toks


# Words whose readings the two tag sets class apart.  The tagger's tag set
# has no infinitive particle: it tags the "to" of "to bind" as a
# preposition, as it does the "to" of "to the program".  It tags "other",
# "such" and "own" as determiners, where the development set's tag set has
# them as adjectives (its determiners are the articles, demonstratives,
# possessives and quantifiers).  For the agreement only, each of these
# words has one class for both of its readings on both sides, so that
# neither reading counts against the other; the development set, tagged by
# hand, keeps them apart.
SAME_CLASS = {'to': ('prep', 'part'), 'other': ('det', 'adj'), 'such': ('det', 'adj'),
              'own': ('det', 'adj')}


def common_class(surf, cls):
    both = SAME_CLASS.get(surf.lower())
    return '|'.join(both) if both and cls in both else cls


def tagger_agreement(args, tables):
    for tool in ('lt-proc', 'apertium-tagger', 'apertium-destxt'):
        if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ['PATH'].split(':')):
            return None
    if not os.path.exists(APERTIUM + '/eng-spa.prob'):
        return None
    text = ''
    for f in TAGGER_TEXTS:
        if os.path.exists(f):
            text += open(f, encoding='utf-8', errors='replace').read() + '\n\n'
    text = ''.join(ch for ch in text if ch == '\n' or ' ' <= ch <= '~')
    toks = tagger_tokens(text)
    if toks is None:
        return None
    out = run_engine(args.ejmt, args.dic, text)
    units = all_units(out, tables['engine'])
    got = assign(toks, units)
    agree = words = unknown = 0
    confusion = Counter()
    for (surf, tag), g in zip(toks, got):
        if tag is None:
            unknown += 1
            continue
        cls = classify_tags(tables['tagger'], tag)
        if cls in ('punct', 'skip'):
            continue
        words += 1
        pred = g[0] if g else '-'
        cls, pred = common_class(surf, cls), common_class(surf, pred)
        if pred == cls:
            agree += 1
        else:
            confusion[(cls, pred)] += 1
    if args.errors:
        for (a, b), n in confusion.most_common(args.errors):
            print('  tagger confusion %-6s -> %-6s %d' % (a, b, n))
    # coverage: word units of the analyser's path
    cov = allw = 0
    for surf, parts, s in units:
        node = parts[-1][1]
        if classify(tables['engine'], node['pos'], node['word']) == 'punct':
            continue
        allw += 1
        if covered(node, s):
            cov += 1
    return agree, words, unknown, cov, allw


def main():
    ap = argparse.ArgumentParser(description='Part-of-speech quality of the chosen path.')
    ap.add_argument('--ejmt', required=True)
    ap.add_argument('--dic', required=True)
    ap.add_argument('--errors', type=int, default=0, help='also print the N most frequent errors')
    ap.add_argument('--only', choices=['dev', 'tagger'])
    args = ap.parse_args()
    tables = load_map(os.path.join(HERE, 'posmap.txt'))
    print('quality: data %s' % args.dic)
    if args.only != 'tagger':
        right, n, ns = dev_accuracy(args, tables)
        dev = '%.1f%% (%d of %d tokens, %d sentences)' % (100.0 * right / n, right, n, ns)
    else:
        dev = 'not run'
    tag = None if args.only == 'dev' else tagger_agreement(args, tables)
    if tag is None:
        agreement = coverage = 'not run (install lttoolbox, apertium and apertium-eng-spa)'
        if args.only == 'dev':
            agreement = coverage = 'not run'
    else:
        agree, words, unknown, cov, allw = tag
        agreement = '%.1f%% (%d of %d words; %d words unknown to the tagger left out)' % (
            100.0 * agree / words, agree, words, unknown)
        coverage = '%.1f%% (%d of %d word tokens with a dictionary reading)' % (100.0 * cov / allw, cov, allw)
    print('%-28s %s' % ('development set accuracy', dev))
    print('%-28s %s' % ('agreement with the tagger', agreement))
    print('%-28s %s' % ('coverage', coverage))


if __name__ == '__main__':
    main()
