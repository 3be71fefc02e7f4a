#!/usr/bin/env python3
"""Where wavelark-play's CPU and wake-ups go while it plays one of the stand-in's streams
(--stream: hls, the default, mp3 or https-hls).

1. wake-ups: the engine at full speed for --seconds; voluntary context switches of each
   thread over the first half of the play, then strace with stacks (strace -k) over
   --trace-seconds: each thread's waits, which of them ended by their own timeout with
   nothing to do, and where in our code they wait.
2. callgrind: the engine under valgrind --tool=callgrind for --callgrind-seconds, dumped
   once after --callgrind-startup seconds, so start-up and play are profiled apart; the
   functions with the largest inclusive and self costs (instructions), all threads.

Writes the report to bench/results/profile-<time>.md and prints it.

    bench/engine_profile.py [--build build] [--seconds 60] [--callgrind-seconds 40]
"""

import collections
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from standin import Standin  # noqa: E402

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
WAITS = "futex,clock_nanosleep,nanosleep,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait"
# A wait that returns with nothing done: the futex or sleep timed out, or poll found nothing.
TIMED_OUT = re.compile(r"ETIMEDOUT|= 0 \(Timeout\)|^0$")


def disk_env(work):
    return dict(os.environ, SDL_AUDIODRIVER="disk",
                SDL_DISKAUDIOFILE=os.path.join(work, "sound.raw"))


def play_command(build, source, seconds):
    """source: the address, after the options that trust the stand-in's authority if any."""
    return [os.path.join(build, "bin", "wavelark-play"), "--seconds", f"{seconds:g}", *source]


# Frames that only carry a thread or a call along: left out of the cost lists.
PLUMBING = re.compile(r"clone|start_thread|_State_impl|_Function_handler|_M_invoke|"
                      r"0x00000000000d4490|libc_start|__libc_start_main|^\(below main\)")


# Loops that run for the whole play: in the part after a dump callgrind charges them their
# whole cost as self, so they are left out of the self list.
ACTIVE_AT_DUMP = re.compile(r"ThreadBody|Loop\(|_M_run|Execute\(")


def callgrind(build, source, seconds, startup, work, top):
    """Two profiles of one run: the start-up (until `startup` seconds, when callgrind is told
    to dump) and the play after it, to the end of the stop."""
    out = os.path.join(work, "callgrind.out")
    process = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                *play_command(build, source, seconds)], env=disk_env(work),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(startup)
    subprocess.run(["callgrind_control", "--dump=start-up", str(process.pid)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    process.wait()
    sections = [annotate(f"{out}.1", "start-up, inclusive", True, 12),
                annotate(out, "play, inclusive", True, top),
                annotate(out, "play, self", False, top)]
    return "\n".join(sections)


def annotate(path, title, inclusive, top):
    text = subprocess.run(["callgrind_annotate", "--threshold=100",
                           f"--inclusive={'yes' if inclusive else 'no'}", path],
                          capture_output=True, text=True).stdout
    rows = []
    total = "?"
    for line in text.splitlines():
        match = re.match(r"^\s*([\d,]+) \(\s*([\d.]+)%\)\s+(.*)$", line)
        if not match:
            continue
        count, share, where = match.groups()
        if where.startswith("PROGRAM TOTALS"):
            total = count
            continue
        function, library = where, ""
        if where.endswith("]") and " [" in where:
            function, library = where[:-1].rsplit(" [", 1)
        function = function.split(":", 1)[1] if ":" in function else function
        function = re.sub(r"\(.*\)", "()", function)
        # A header's inlined copy repeats its function without a library: once is enough.
        if PLUMBING.search(function) or not library:
            continue
        if not inclusive and ACTIVE_AT_DUMP.search(function):
            continue
        rows.append(f"{count:>14} {share:>6}%  {function}  [{os.path.basename(library)}]")
    return (f"#### {title} (instructions; total {total}), top {top}\n\n```\n" +
            "\n".join(rows[:top]) + "\n```\n")


def wakeups(build, source, stream, seconds, trace_seconds, work):
    """Switch counts of each thread over the first half of the play, then strace with stacks
    over trace_seconds after it (strace's stops would inflate the counts)."""
    process = subprocess.Popen(play_command(build, source, seconds), env=disk_env(work),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    time.sleep(5)
    before, before_at = measure.thread_switches(process.pid), time.monotonic()
    time.sleep(max(1.0, (seconds - 5 - trace_seconds) / 2))
    after, after_at = measure.thread_switches(process.pid), time.monotonic()
    trace = os.path.join(work, "strace.txt")
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-k", "-e", f"trace={WAITS}", "-o", trace,
                               "-p", str(process.pid)], stderr=subprocess.DEVNULL)
    time.sleep(trace_seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    process.wait()
    waits = parse_strace(trace)

    lines = [f"#### threads of wavelark-play on {stream}", "",
             f"Wake-ups: voluntary context switches per minute of each thread over "
             f"{after_at - before_at:.0f} s of play after the first 5 s. Waits: strace over the "
             f"{trace_seconds:g} s after that, per second; \"timed out\" waits ended by their own "
             "timeout (or a sleep ran out) with nothing to do. The role is the outermost "
             "function of ours (or of SDL) on the thread's stacks.", "",
             "| thread | role | wake-ups/min | waits/s | timed out/s | where it waits (per s) |",
             "| --- | --- | --- | --- | --- | --- |"]
    seconds_between = after_at - before_at
    for tid, (name, vol, _) in sorted(after.items(),
                                      key=lambda item: -(item[1][1] - before.get(item[0],
                                                                                 ("", 0))[1])):
        rate = (vol - before.get(tid, (name, 0))[1]) * 60.0 / seconds_between
        w = waits.get(tid)
        if w is None:
            lines.append(f"| {name} | | {rate:.0f} | 0 | 0 | |")
            continue
        sites = ", ".join(f"{site} {n / trace_seconds:.1f}" for site, n in w["sites"].most_common(3))
        lines.append(f"| {name} | {w['role'] or name} | {rate:.0f} | "
                     f"{w['total'] / trace_seconds:.1f} | {w['timed_out'] / trace_seconds:.1f} | "
                     f"{sites} |")
    return "\n".join(lines) + "\n"


def parse_strace(path):
    """Per thread id: waits in total, those that timed out, where they wait (innermost frame
    of ours, or the call) and the thread's role (outermost frame of ours)."""
    per = {}
    sleeps = {}  # the last sleep asked for by each thread, in ms
    current = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(" > "):
                if current is not None:
                    entry, site = current
                    frame = re.search(r"\(([A-Za-z_][^()+]*)[(+]", line)
                    if "wavelark-play(" in line and frame and not frame.group(1).startswith("std::"):
                        entry["role"] = frame.group(1)  # the last one seen is the outermost
                        if site[0] is None:
                            site[0] = frame.group(1)
                    elif "libSDL2" in line and site[0] is None:
                        site[0] = "SDL"  # Debian's SDL has no symbols for its own functions
                continue
            if current is not None:
                finish(*current)
                current = None
            sleep = re.match(r"^(\d+)\s+clock_nanosleep\(.*tv_sec=(\d+), tv_nsec=(\d+)", line)
            if sleep:
                sleeps[sleep.group(1)] = int(sleep.group(2)) * 1000 + int(sleep.group(3)) // 10**6
            match = re.match(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>.*|(\w+)\(.*)\)\s+=\s+(.*)$",
                             line.strip())
            if not match or "<unfinished ...>" in line:
                continue
            tid, call, result = match.group(1), match.group(2) or match.group(3), match.group(4)
            entry = per.setdefault(tid, {"total": 0, "timed_out": 0, "role": None,
                                         "sites": collections.Counter()})
            if call == "futex" and "FUTEX_WAKE" in line:
                continue  # a wake given, not a wait
            timed_out = call in ("clock_nanosleep", "nanosleep") or bool(TIMED_OUT.search(result))
            if call == "clock_nanosleep" and tid in sleeps:
                call = f"sleep {sleeps[tid]} ms"
            current = (entry, [None, call, timed_out])
    if current is not None:
        finish(*current)
    return per


def finish(entry, site):
    where, call, timed_out = site
    entry["total"] += 1
    label = f"{where or call}" + (" (timeout)" if timed_out else "")
    entry["sites"][label] += 1
    if timed_out:
        entry["timed_out"] += 1


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--callgrind-seconds", type=float, default=40)
    parser.add_argument("--callgrind-startup", type=float, default=10,
                        help="seconds under valgrind counted as start-up")
    parser.add_argument("--trace-seconds", type=float, default=10)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--stream", default="hls", choices=["hls", "mp3", "https-hls"])
    args = parser.parse_args()

    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H-%M-%S")
    with Standin(args.build) as standin, tempfile.TemporaryDirectory(prefix="wl-prof-") as work:
        address, tls = standin.streams()[args.stream]
        source = [address]
        if tls:
            source = ["--ff-option", f"ca_file={standin.ca_file}", "--ff-option", "tls_verify=1",
                      address]
        threads = wakeups(args.build, source, args.stream, args.seconds, args.trace_seconds, work)
        costs = callgrind(args.build, source, args.callgrind_seconds, args.callgrind_startup,
                          work, args.top)
    report = (f"### Engine profile {stamp}: wavelark-play on {args.stream}\n\n{threads}\n"
              f"Callgrind: one run of {args.callgrind_seconds:g} s under valgrind, dumped after "
              f"{args.callgrind_startup:g} s (start-up) and at the end (play and stop).\n\n"
              f"{costs}")
    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, f"profile-{stamp}.md")
    with open(path, "w") as f:
        f.write(report)
    print(report)
    print(f"report written to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
