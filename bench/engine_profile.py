#!/usr/bin/env python3
"""Where wavelark-play's CPU and wake-ups go while it plays the stand-in's live HLS.

1. callgrind: the engine under valgrind --tool=callgrind for --callgrind-seconds; the
   functions with the largest inclusive and self costs (instructions), across all threads.
2. wake-ups: the engine at full speed for --seconds; voluntary context switches of each
   thread between 5 s after the start and the end, and, for --trace-seconds in the middle,
   strace's record of each thread's waits: how many ended by their timeout (a timer wake-up)
   and how many by an event.

Writes the report to bench/results/profile-<time>.md and prints it.

    bench/engine_profile.py [--build build] [--seconds 60] [--callgrind-seconds 30]
"""

import argparse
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


def callgrind(build, address, seconds, work, top):
    out = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                    os.path.join(build, "bin", "wavelark-play"), "--seconds", str(seconds),
                    address], env=disk_env(work), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    sections = []
    for inclusive in ("yes", "no"):
        text = subprocess.run(["callgrind_annotate", f"--inclusive={inclusive}", out],
                              capture_output=True, text=True).stdout
        total = re.search(r"^\s*([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", text, re.M)
        lines = [ln for ln in text.splitlines() if re.match(r"^\s*[\d,]+ \(\s*[\d.]+%\)\s+\S", ln)
                 and "PROGRAM TOTALS" not in ln]
        title = "inclusive" if inclusive == "yes" else "self"
        sections.append(f"#### callgrind, {title} cost (instructions), top {top}\n\n```\n" +
                        (f"{total.group(1)} PROGRAM TOTALS\n" if total else "") +
                        "\n".join(shorten(ln) for ln in lines[:top]) + "\n```\n")
    return "\n".join(sections)


def shorten(line):
    # Drop argument lists and file paths: the function's name is enough to find it.
    count, rest = line.split(")", 1)
    name = rest.strip()
    file, _, function = name.partition(":") if ":" in name and not name.startswith("0x") else (
        "", "", name)
    function = re.sub(r"\(.*\)", "()", function or name)
    library = os.path.basename(file.split(" ")[0]) if file else ""
    return f"{count}) {function}" + (f"  [{library}]" if library else "")


def wakeups(build, address, seconds, trace_seconds, work):
    process = subprocess.Popen([os.path.join(build, "bin", "wavelark-play"), "--seconds",
                                str(seconds), address], env=disk_env(work),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    time.sleep(5)
    before, before_at = measure.thread_switches(process.pid), time.monotonic()
    # strace in the middle of the play, on every thread of the process.
    time.sleep(max(0.0, (seconds - 5 - trace_seconds) / 2))
    trace = os.path.join(work, "strace.txt")
    names = {tid: name for tid, (name, _, _) in measure.thread_switches(process.pid).items()}
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", f"trace={WAITS}", "-o", trace,
                               "-p", str(process.pid)], stderr=subprocess.DEVNULL)
    time.sleep(trace_seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    time.sleep(max(0.0, start + seconds - 1 - time.monotonic()))
    after, after_at = measure.thread_switches(process.pid), time.monotonic()
    process.wait()

    rates = measure.wakeups_by_thread(before, after, after_at - before_at)
    waits = parse_strace(trace, names)
    lines = ["#### threads of wavelark-play on live HLS", "",
             f"Voluntary context switches per minute from 5 s to {seconds - 1:g} s; waits per "
             f"second from strace over {trace_seconds:g} s in the middle of the play "
             "(\"timed out\": the wait ended by its own timeout with nothing to do).", "",
             "| thread | threads | wake-ups/min | waits/s | timed out/s | what it waits in |",
             "| --- | --- | --- | --- | --- | --- |"]
    for name, (count, rate) in sorted(rates.items(), key=lambda item: -item[1][1]):
        w = waits.get(name, {"total": 0, "timed_out": 0, "calls": collections.Counter()})
        calls = ", ".join(f"{call} {n / trace_seconds:.1f}/s"
                          for call, n in w["calls"].most_common(3))
        lines.append(f"| {name} | {count} | {rate:.0f} | {w['total'] / trace_seconds:.1f} | "
                     f"{w['timed_out'] / trace_seconds:.1f} | {calls} |")
    return "\n".join(lines) + "\n"


def parse_strace(path, names):
    """Per thread name: waits in total, waits that timed out, and calls by kind (a timed-out
    one is marked with '(timeout)')."""
    per = {}
    with open(path, errors="replace") as f:
        for line in f:
            match = re.match(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>.*|(\w+)\(.*)\)\s+=\s+(.*)$",
                             line.strip())
            if not match or "<unfinished ...>" in line:
                continue
            tid, call, result = match.group(1), match.group(2) or match.group(3), match.group(4)
            entry = per.setdefault(names.get(tid, "?"), {"total": 0, "timed_out": 0,
                                                         "calls": collections.Counter()})
            entry["total"] += 1
            sleeping = call in ("clock_nanosleep", "nanosleep")
            if sleeping or TIMED_OUT.search(result):
                entry["timed_out"] += 1
                entry["calls"][f"{call} (timeout)"] += 1
            else:
                entry["calls"][call] += 1
    return per


def main():
    # A SIGTERM unwinds like an error, so the stand-in is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--callgrind-seconds", type=float, default=30)
    parser.add_argument("--trace-seconds", type=float, default=10)
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args()

    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H-%M-%S")
    with Standin(args.build) as standin, tempfile.TemporaryDirectory(prefix="wl-prof-") as work:
        address = standin.streams()["hls"][0]
        threads = wakeups(args.build, address, args.seconds, args.trace_seconds, work)
        costs = callgrind(args.build, address, args.callgrind_seconds, work, args.top)
    report = (f"### Engine profile {stamp}: wavelark-play on live HLS\n\n{threads}\n"
              f"Callgrind run: {args.callgrind_seconds:g} s of play under valgrind.\n\n{costs}")
    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, f"profile-{stamp}.md")
    with open(path, "w") as f:
        f.write(report)
    print(report)
    print(f"report written to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
