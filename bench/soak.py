#!/usr/bin/env python3
"""A long run of the whole program (build/bin/wavelark) in a virtual X server, driven with
xdotool as a person would: first CYCLES rounds of listen, switch, pause and stop across the
stand-in's stations and stations whose servers misbehave (streams that drop, hang, send a
playlist that is none, stop after some bytes, a host that does not resolve, a portal
channel the portal does not know), then MINUTES of continuous play of one live channel.
Resident memory, open file descriptors and threads are sampled every minute and at the
phase boundaries; the table shows them with their trend over the play (least squares, per
hour). Raw samples are appended to bench/results/soak.csv.

    bench/soak.py [--build build] [--cycles 1000] [--minutes 60] [--seed 1]
    bench/soak.py --valgrind [--cycles 40] [--minutes 2]   # memcheck: leaks our code allocated
"""

import csv
import datetime
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from standin import Standin  # noqa: E402
from window_bench import (COMBO_AT, LISTEN_AT, VirtualDisplay, program_env,  # noqa: E402
                          wait_window, xdotool)

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
# Client coordinates of the pause and stop buttons (the window's fixed layout).
PAUSE_AT = (33, 52)
STOP_AT = (100, 52)
SAMPLE_EVERY = 60.0
# The sections whose stations the list shows.
LISTED = ("Radio", "OtherRadio", "YouTubeLive", "YouTube", "4gTvFree", "LiTV", "AppleHLS")

# Stand-ins that misbehave, each serving its streams with one set of faults.
FAULTY = {
    "drop": ["drop=4"],
    "hang": ["hang"],
    "garbage": ["garbage"],
    "cut": ["cut=40000"],
    "hold": ["hold=40000"],
}


def utf16_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-16").replace("\r\n", "\n")


def write_utf16(path, text):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))


def soak_ini(path, standin, faulty):
    """The stand-in's sample stations, with the misbehaving ones added to their sections."""
    text = utf16_text(standin.ini_sample)
    plain, hls = [], []
    for name, other in faulty.items():
        plain.append(f"故障 {name} MP3={other.http}/stream/tone.mp3")
        hls.append(f"故障 {name} HLS={other.http}/hls/88/live.m3u8")
    plain.append("無法解析的主機=http://wavelark-soak.invalid/stream.mp3")
    text = text.replace("[OtherRadio]\n", "[OtherRadio]\n" + "\n".join(plain) + "\n", 1)
    text = text.replace("[AppleHLS]\n", "[AppleHLS]\n" + "\n".join(hls) + "\n", 1)
    text = text.replace("[Radio]\n", "[Radio]\n入口網站不認得的頻道=soak-unknown-channel\n", 1)
    write_utf16(path, text)
    return sum(len(keys) for name, keys in sections(text).items() if name in LISTED)


# The list's first entry is the unknown channel added above; the next is the stand-in's first
# portal channel, live, which the hour of play listens to.
PLAY_INDEX = 1


def sections(text):
    """{section: [keys]} of an INI text."""
    found, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = found.setdefault(line[1:-1], [])
        elif current is not None and "=" in line:
            current.append(line.split("=", 1)[0])
    return found


def sample(pid, phase, started):
    rss, _ = measure.process_memory_kib(pid)
    return {"phase": phase, "seconds": round(time.monotonic() - started, 1), "rss_kib": rss,
            "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": len(os.listdir(f"/proc/{pid}/task"))}


class Driver:
    """Clicks and keys into the window, as a person would."""

    def __init__(self, env, window, stations, rng):
        self.env, self.window, self.stations, self.rng = env, window, stations, rng

    def click(self, at):
        xdotool(self.env, "mousemove", "--window", self.window, *map(str, at), "click", "1")

    def listen(self, index):
        xdotool(self.env, "windowfocus", "--sync", self.window)
        self.click(COMBO_AT)
        time.sleep(0.15)
        xdotool(self.env, "key", "Home", *(["Down"] * index), "Return")
        time.sleep(0.15)
        self.click(LISTEN_AT)

    def one_cycle(self):
        """Listen to a station picked at random, then now and then pause, resume or stop."""
        self.listen(self.rng.randrange(self.stations))
        time.sleep(self.rng.uniform(0.2, 2.0))
        action = self.rng.random()
        if action < 0.25:
            self.click(STOP_AT)
        elif action < 0.4:
            self.click(PAUSE_AT)
            time.sleep(self.rng.uniform(0.1, 0.5))
            self.click(PAUSE_AT)


def start_program(args, standin, display, work):
    ini = os.path.join(work, "wavelark.ini")
    capture = os.path.join(work, "sound.raw")
    env = program_env(standin, display, work, ini, capture)
    command = [os.path.abspath(os.path.join(args.build, "bin", "wavelark"))]
    if args.valgrind:
        command = ["valgrind", "--tool=memcheck", "--leak-check=full",
                   "--show-leak-kinds=definite,indirect", "--xml=yes",
                   # A child the program forks would write into the same report.
                   "--child-silent-after-fork=yes",
                   f"--xml-file={os.path.join(work, 'memcheck.%p.xml')}"] + command
    log = open(os.path.join(work, "wavelark.log"), "wb")
    process = subprocess.Popen(command, cwd=work, env=env, stdout=log, stderr=log,
                               stdin=subprocess.DEVNULL)
    return process, env, capture, log


def leaks_of_our_own(xml_path, program):
    """Definitely and indirectly lost blocks from memcheck's report, split into those our
    program allocated (the first frame past memcheck's allocator is in the program) and
    those a library allocated, whoever called it."""
    ours, theirs = [], []
    for error in ElementTree.parse(xml_path).getroot().iter("error"):
        kind = error.findtext("kind", "")
        if not kind.startswith("Leak_"):
            continue
        frames = [(f.findtext("obj", ""), f.findtext("fn", "?"), f.findtext("file", ""),
                   f.findtext("line", "")) for f in error.iter("frame")]
        size = int(error.findtext("xwhat/leakedbytes") or 0)
        allocator = next((obj for obj, *_ in frames if "vgpreload" not in obj), "")
        (ours if allocator == program else theirs).append((kind, size, frames))
    return ours, theirs


def trend_per_hour(rows, key):
    """Least-squares slope of a sampled figure over time, per hour."""
    if len(rows) < 3:
        return None
    xs = [r["seconds"] / 3600.0 for r in rows]
    ys = [r[key] for r in rows]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else None


def run(args, stamp):
    rng = random.Random(args.seed)
    samples = []
    # The folder stays when the run fails, with the program's log and the files it wrote.
    work = tempfile.mkdtemp(prefix="wl-soak-")
    with Standin(args.build) as standin, VirtualDisplay() as display:
        faulty = {}
        try:
            for name, faults in FAULTY.items():
                faulty[name] = Standin(args.build, faults).__enter__()
            stations = soak_ini(os.path.join(work, "wavelark.ini"), standin, faulty)
            process, env, capture, log = start_program(args, standin, display.display, work)
            started = time.monotonic()
            try:
                # Looked for twice a second: a program starting under memcheck takes a while,
                # and a hundred xdotool clients a second meanwhile have seen its own
                # connection to the X server refused.
                window, _ = wait_window(env, process.pid,
                                        started + (300 if args.valgrind else 60), poll=0.5)
                if window is None:
                    log.flush()
                    with open(os.path.join(work, "wavelark.log"), errors="replace") as f:
                        raise SystemExit("the window did not show; its log:\n" + f.read())
                time.sleep(5 if args.valgrind else 2)
                samples.append(sample(process.pid, "start", started))
                print(f"start: {samples[-1]}", file=sys.stderr, flush=True)
                driver = Driver(env, window, stations, rng)
                next_sample = time.monotonic() + SAMPLE_EVERY
                for cycle in range(args.cycles):
                    driver.one_cycle()
                    if not measure.running(process.pid):
                        raise SystemExit(f"the program ended in cycle {cycle + 1} with status "
                                         f"{process.wait()}; see {work}")
                    if time.monotonic() >= next_sample:
                        samples.append(sample(process.pid, "cycles", started))
                        next_sample += SAMPLE_EVERY
                        print(f"cycle {cycle + 1}: {samples[-1]}", file=sys.stderr, flush=True)
                samples.append(sample(process.pid, "cycles-end", started))
                print(f"cycles end: {samples[-1]}", file=sys.stderr, flush=True)

                driver.listen(PLAY_INDEX)
                size_before = measure.file_size(capture)
                play_end = time.monotonic() + args.minutes * 60
                while time.monotonic() < play_end:
                    time.sleep(min(SAMPLE_EVERY, max(0.0, play_end - time.monotonic())))
                    if not measure.running(process.pid):
                        raise SystemExit(f"the program ended while playing with status "
                                         f"{process.wait()}; see {work}")
                    samples.append(sample(process.pid, "play", started))
                    print(f"play: {samples[-1]}", file=sys.stderr, flush=True)
                played_bytes = measure.file_size(capture) - size_before
            finally:
                xdotool(env, "key", "--clearmodifiers", "ctrl+x")
                try:
                    process.wait(300 if args.valgrind else 20)
                except subprocess.TimeoutExpired:
                    process.send_signal(signal.SIGKILL)
                    process.wait()
                log.close()
            exit_status = process.returncode
            leaks = None
            if args.valgrind:
                program = os.path.abspath(os.path.join(args.build, "bin", "wavelark"))
                # valgrind runs the program in its own process, so the pid is the program's.
                leaks = leaks_of_our_own(
                    os.path.join(work, f"memcheck.{process.pid}.xml"), program)
                kept = os.path.join(RESULTS, f"memcheck-{stamp}.xml")
                shutil.copyfile(os.path.join(work, f"memcheck.{process.pid}.xml"), kept)
                leaks = leaks + (kept,)
        finally:
            for other in faulty.values():
                other.__exit__(None, None, None)
    shutil.rmtree(work, ignore_errors=True)
    return samples, played_bytes, exit_status, leaks


def report(args, stamp, samples, played_bytes, exit_status, leaks):
    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, "soak.csv")
    fields = ["run", "valgrind", "phase", "seconds", "rss_kib", "fds", "threads"]
    new = not os.path.exists(path)
    with open(path, "a", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields)
        if new:
            writer.writeheader()
        for row in samples:
            writer.writerow(dict(row, run=stamp, valgrind=int(args.valgrind)))

    play = [r for r in samples if r["phase"] in ("cycles-end", "play")]
    first, after_cycles, last = samples[0], samples[next(
        i for i, r in enumerate(samples) if r["phase"] == "cycles-end")], samples[-1]
    print(f"Soak {stamp}: {args.cycles} cycles, then {args.minutes:g} min of play"
          f"{' under memcheck' if args.valgrind else ''}\n")
    print("| figure | at start | after the cycles | at the end | trend over the play, per hour |")
    print("| --- | --- | --- | --- | --- |")
    for key, label in (("rss_kib", "resident memory, KiB"), ("fds", "open file descriptors"),
                       ("threads", "threads")):
        slope = trend_per_hour(play, key)
        shown = "n/a" if slope is None else f"{slope:+.1f}"
        print(f"| {label} | {first[key]} | {after_cycles[key]} | {last[key]} | {shown} |")
    print(f"\nsound captured while playing: {played_bytes / 1e6:.1f} MB; "
          f"exit status {exit_status}")
    if leaks is not None:
        ours, theirs, kept = leaks
        print(f"memcheck: {len(ours)} leak records allocated by our code "
              f"({sum(size for _, size, _ in ours)} bytes), {len(theirs)} allocated inside "
              f"libraries ({sum(size for _, size, _ in theirs)} bytes); log in "
              f"{os.path.relpath(kept)}")
        for kind, size, frames in ours + theirs:
            print(f"\n{kind} {size} bytes{' (ours)' if (kind, size, frames) in ours else ''}:")
            for obj, fn, file, line in frames[:14]:
                print(f"  {fn} ({file or os.path.basename(obj)}{':' + line if line else ''})")
    print(f"\nraw samples appended to {os.path.relpath(path)}")
    return 0 if exit_status == 0 and not (leaks and leaks[0]) else 1


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--cycles", type=int)
    parser.add_argument("--minutes", type=float)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--valgrind", action="store_true",
                        help="run the program under memcheck (a short run by default)")
    args = parser.parse_args()
    if args.cycles is None:
        args.cycles = 40 if args.valgrind else 1000
    if args.minutes is None:
        args.minutes = 2 if args.valgrind else 60
    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")
    sys.exit(report(args, stamp, *run(args, stamp)))


if __name__ == "__main__":
    main()
