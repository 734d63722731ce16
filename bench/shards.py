#!/usr/bin/env python3
"""Several ejmt processes on one machine sharing one data folder, as the
mappers of a sharded corpus run (docs/distributed.md).

  shards.py --ejmt EJMT --dic DIR [--text FILE]... [--words N] [--procs 1,2,4,8]
            [--cpus 8,9,10,11,...|idle] [--rounds N]

The text (default: every licence text in /usr/share/common-licenses) is cut
into paragraphs, each joined into one line as a mapper gets its records,
and repeated up to about N words (default 400,000).  For each process count
P the lines are dealt into P shards of equal size, and P processes of
`ejmt --lines --format tokens --user-dir none --dic DIR SHARD` run at once;
printed per P: the words analysed (the token lines written), the wall time
from the first start to the last exit, the words per second of all of them
together and of one, the words per CPU-second (user and system time of all
of them), and per process the private memory it keeps
(Private_Clean + Private_Dirty of /proc/PID/smaps_rollup, the highest seen
while it ran, the median over the processes) beside its resident size.
With --cpus, process i of a run is pinned to the i-th CPU of the list (as
`taskset -c CPU` does), so that each has a CPU of its own; --cpus idle takes
before each run the CPUs least busy in the second before it.  Before each run
the script prints the load average and, with --cpus, how busy those CPUs
were in the second before it started.  Figures of a machine shared with
other work move with that work: --rounds N runs each process count N times,
the counts in turn, and ends with the best and the median words per second
of each count and their ratio to one process's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def paragraphs(paths):
    out = []
    for p in paths:
        with open(p, encoding='utf-8', errors='replace') as f:
            cur = []
            for line in f:
                line = line.strip()
                if line:
                    cur.append(line)
                elif cur:
                    out.append(' '.join(cur))
                    cur = []
            if cur:
                out.append(' '.join(cur))
    return out


def memory(pid):
    """(private kB, resident kB) of a running process, or None."""
    try:
        with open('/proc/%d/smaps_rollup' % pid) as f:
            v = {}
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(':'):
                    v[parts[0][:-1]] = int(parts[1]) if parts[1].isdigit() else 0
        return v.get('Private_Clean', 0) + v.get('Private_Dirty', 0), v.get('Rss', 0)
    except OSError:
        return None


def cpu_times():
    """{cpu: (busy, total)} jiffies of each CPU, from /proc/stat."""
    times = {}
    with open('/proc/stat') as f:
        for line in f:
            parts = line.split()
            if parts[0].startswith('cpu') and parts[0] != 'cpu':
                v = [int(x) for x in parts[1:]]
                idle = v[3] + (v[4] if len(v) > 4 else 0)   # idle and iowait
                times[int(parts[0][3:])] = (sum(v) - idle, sum(v))
    return times


def busy(cpus, seconds=1.0):
    """The share of each CPU of the list that was busy over the next seconds."""
    a = cpu_times()
    time.sleep(seconds)
    b = cpu_times()
    return [(b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in cpus]


def run(ejmt, dic, shards, work, cpus=None):
    procs = []
    start = time.monotonic()
    for i, shard in enumerate(shards):
        out = open(os.path.join(work, 'out-%d' % i), 'wb')
        pin = None
        if cpus:
            pin = lambda cpu=cpus[i % len(cpus)]: os.sched_setaffinity(0, {cpu})
        p = subprocess.Popen([ejmt, '--lines', '--format', 'tokens', '--user-dir', 'none', '--dic', dic, shard],
                             stdout=out, stderr=subprocess.DEVNULL, preexec_fn=pin)
        procs.append((p, out, [0, 0]))
    live = len(procs)
    cpu = 0.0
    while live:
        live = 0
        for p, _, peak in procs:
            if p.returncode is not None:
                continue
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid == p.pid:
                p.returncode = os.waitstatus_to_exitcode(status)
                cpu += usage.ru_utime + usage.ru_stime
                continue
            live += 1
            m = memory(p.pid)
            if m:
                peak[0] = max(peak[0], m[0])
                peak[1] = max(peak[1], m[1])
        time.sleep(0.02)
    wall = time.monotonic() - start
    words = 0
    for i, (p, out, _) in enumerate(procs):
        out.close()
        if p.returncode != 0:
            sys.exit('shards: ejmt failed (%d) on shard %d' % (p.returncode, i))
        with open(os.path.join(work, 'out-%d' % i), 'rb') as f:
            words += sum(1 for line in f if line.strip())
    return words, wall, cpu, [peak for _, _, peak in procs]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--ejmt', required=True)
    ap.add_argument('--dic', required=True)
    ap.add_argument('--text', action='append')
    ap.add_argument('--words', type=int, default=400000)
    ap.add_argument('--procs', default='1,2,4,8')
    ap.add_argument('--rounds', type=int, default=1, help='runs of each process count, taken in turn')
    ap.add_argument('--cpus', help='CPUs to pin the processes of a run to, one each (comma-separated), '
                    'or "idle": the least busy ones')
    args = ap.parse_args()
    most = max(int(c) for c in args.procs.split(','))
    cpus = None
    if args.cpus and args.cpus != 'idle':
        cpus = [int(c) for c in args.cpus.split(',')]
    if cpus and most > len(cpus):
        sys.exit('shards: --cpus names fewer CPUs than the largest process count')
    texts = args.text or sorted(os.path.join('/usr/share/common-licenses', n)
                                for n in os.listdir('/usr/share/common-licenses'))
    paras = paragraphs(t for t in texts if os.path.isfile(t))
    lines, n = [], 0
    while n < args.words and paras:
        for p in paras:
            lines.append(p)
            n += len(p.split())
            if n >= args.words:
                break
    print('text: %d lines, %d words (by blanks)' % (len(lines), n))
    print('procs\twords\twall s\twords/s\twords/s/proc\twords/CPU-s\tprivate MB\tresident MB')
    counts = [int(c) for c in args.procs.split(',')]
    speeds = {count: [] for count in counts}
    with tempfile.TemporaryDirectory() as work:
        for _ in range(args.rounds):
            for count in counts:
                shards = []
                per = (len(lines) + count - 1) // count
                for i in range(count):
                    path = os.path.join(work, 'shard-%d' % i)
                    with open(path, 'w', encoding='utf-8') as f:
                        f.write('\n'.join(lines[i * per:(i + 1) * per]) + '\n')
                    shards.append(path)
                note = '# %d: load average %.1f' % (count, os.getloadavg()[0])
                shares = None
                if args.cpus == 'idle':
                    every = sorted(os.sched_getaffinity(0))
                    shares, cpus = zip(*sorted(zip(busy(every), every))[:count])
                elif cpus:
                    shares = busy(cpus[:count])
                if cpus:
                    note += '; CPUs %s busy before the run: %s' % (
                        ','.join(str(c) for c in cpus[:count]), ' '.join('%.0f%%' % (100 * b) for b in shares))
                print(note)
                words, wall, cpu, peaks = run(args.ejmt, args.dic, shards, work, cpus)
                private = statistics.median(p[0] for p in peaks) / 1024
                resident = statistics.median(p[1] for p in peaks) / 1024
                print('%d\t%d\t%.2f\t%.0f\t%.0f\t%.0f\t%.1f\t%.1f' % (count, words, wall, words / wall,
                                                                   words / wall / count, words / cpu, private,
                                                                   resident))
                sys.stdout.flush()
                speeds[count].append(words / wall)
    if args.rounds > 1:
        one = speeds.get(1)
        print('procs\tbest words/s\ttimes one\tmedian words/s\ttimes one')
        for count in counts:
            best, median = max(speeds[count]), statistics.median(speeds[count])
            print('%d\t%.0f\t%s\t%.0f\t%s' % (count, best, '%.2f' % (best / max(one)) if one else '-', median,
                                              '%.2f' % (median / statistics.median(one)) if one else '-'))


if __name__ == '__main__':
    main()
