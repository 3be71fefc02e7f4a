"""What the benchmark scripts read off a running process and its captured sound, and the
command line they start from."""

import argparse
import os
import re
import signal
import statistics
import sys
import time

# A stretch of digital silence at least this long, between the first and the last sound of
# a capture, counts as a gap (the stand-in's tones never fall silent).
GAP_MS = 20

# Sample rates, channel counts and sample sizes a player may open SDL's device with.
_FORMATS = [rate * channels * size for rate in (22050, 44100, 48000)
            for channels in (1, 2) for size in (2, 4)]


def running(pid):
    """Whether the child runs on; it is not reaped, so its resource usage stays to be had."""
    try:
        return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None
    except ChildProcessError:  # already reaped
        return False


def wait_first_sound(path, deadline, pid=None):
    """Polls the capture every 2 ms until it holds a non-zero byte; returns the monotonic
    time it was seen, or None at the deadline or when the process ends."""
    offset = 0
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        if data.strip(b"\0"):
            return time.monotonic()
        offset += len(data)
        if pid is not None and not running(pid):
            return None
        time.sleep(0.002)
    return None


def file_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


def nearest_byte_rate(measured):
    """SDL's disk driver writes at about the device's pace: the nearest plausible format."""
    return min(_FORMATS, key=lambda rate: abs(rate - measured))


def gaps(path, bytes_per_second):
    """Runs of zero bytes of GAP_MS or more between the first and the last sound: (count,
    total milliseconds)."""
    with open(path, "rb") as f:
        data = f.read()
    start = len(data) - len(data.lstrip(b"\0"))
    end = len(data.rstrip(b"\0"))
    least = max(4, int(bytes_per_second * GAP_MS / 1000))
    count, total = 0, 0
    for run in re.finditer(rb"\0{%d,}" % least, data[start:end]):
        count += 1
        total += run.end() - run.start()
    return count, 1000.0 * total / bytes_per_second


def thread_switches(pid):
    """Voluntary and involuntary context switches of each live thread: {tid: (name, vol,
    invol)}. Threads that end in between are missed."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            threads[tid] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]),
                            int(fields["nonvoluntary_ctxt_switches"]))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return threads


def wakeups_by_thread(before, after, seconds):
    """Voluntary switches per minute of each thread seen at the end, summed by thread name
    (a thread born in between counts from zero): {name: (threads, per minute)}."""
    by_name = {}
    for tid, (name, vol, _) in after.items():
        earlier = before.get(tid, (name, 0, 0))[1]
        count, rate = by_name.get(name, (0, 0.0))
        by_name[name] = (count + 1, rate + (vol - earlier) * 60.0 / seconds)
    return by_name


def process_cpu_seconds(pid):
    """User plus system CPU seconds of a live process, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def process_memory_kib(pid):
    """(current, peak) resident set size in KiB."""
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def maps_library(pid, name):
    """Whether a shared library whose file name starts with name is mapped."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any(f"/{name}" in line for line in f)
    except FileNotFoundError:
        return False


def spread(values):
    """'median [min–max]' of the numbers present, or 'n/a'."""
    present = [v for v in values if v is not None]
    if not present:
        return None, "n/a"
    median = statistics.median(present)
    if len(present) == 1:
        return median, _fmt(median)
    return median, f"{_fmt(median)} [{_fmt(min(present))}–{_fmt(max(present))}]"


def _fmt(value):
    if isinstance(value, int) or abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def bench_arguments(doc):
    """The command line every benchmark starts from (its --help is its doc string, --build the
    build folder). A SIGTERM from here on unwinds like an error, so the players, Xvfb and the
    stand-in a benchmark started are stopped."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    return parser
