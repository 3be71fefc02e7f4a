#!/usr/bin/env python3
"""The engine against its peers: build/bin/wavelark-play, `ffplay -nodisp -autoexit` and
`mpv --no-video --ao=sdl`, each through SDL's disk audio driver, on the stand-in's live HLS,
plain MP3 and live HLS over HTTPS. The players alternate within each round (their order
turns by one every round). Prints a table per stream and appends every run's raw figures
to bench/results/engine.csv.

--before DIR adds DIR/bin/wavelark-play as a fourth player, wavelark-play-before, so an
engine change is measured against the build before it in the same rounds. Its wavelark-play
must take --log-level: each of ours logs at error, as ffplay is told to.

    bench/engine_bench.py [--build build] [--before DIR] [--seconds 60] [--rounds 3] [--streams ...]
"""

import csv
import datetime
import json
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

PLAYERS = ["wavelark-play", "ffplay", "mpv"]
BEFORE = "wavelark-play-before"
PEERS = ["ffplay", "mpv"]
# Our players, each set against the better peer in a column of its own.
RATIO_HEADS = {"wavelark-play": "ours / better peer", BEFORE: "before / better peer"}
RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
# Seconds after the start when the per-thread sample is taken: start-up is over by then.
THREAD_SAMPLE_AFTER = 5.0


def command(player, builds, address, ca_file):
    """Each player trusts the stand-in's authority by its own means. builds: the build folder
    of each of our players."""
    if player in builds:
        # Stopped by SIGTERM like the others; --seconds only keeps it from ending first.
        # Its log at error, as ffplay's: each line printed wakes its logger's thread.
        cmd = [os.path.join(builds[player], "bin", "wavelark-play"), "--seconds", "86400",
               "--log-level", "error"]
        if ca_file:
            cmd += ["--ff-option", f"ca_file={ca_file}", "--ff-option", "tls_verify=1"]
        return cmd + [address]
    if player == "ffplay":
        cmd = ["ffplay", "-nodisp", "-autoexit", "-loglevel", "error"]
        if ca_file:
            cmd += ["-ca_file", ca_file, "-tls_verify", "1"]
        return cmd + [address]
    cmd = ["mpv", "--no-config", "--no-video", "--ao=sdl", "--really-quiet"]
    if ca_file:
        cmd += [f"--tls-ca-file={ca_file}", "--tls-verify=yes"]
    return cmd + [address]


def run_once(player, builds, address, ca_file, seconds, work):
    capture = os.path.join(work, f"{player}.raw")
    if os.path.exists(capture):
        os.remove(capture)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
    out = open(os.path.join(work, f"{player}.out"), "wb")
    start = time.monotonic()
    process = subprocess.Popen(command(player, builds, address, ca_file), env=env, stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        return measured(player, player in builds, process, capture, start, seconds, work, out)
    finally:
        if measure.running(process.pid):
            process.kill()
            process.wait()


def measured(player, ours, process, capture, start, seconds, work, out):
    first = measure.wait_first_sound(capture, start + seconds, process.pid)
    first_size = measure.file_size(capture)

    # Threads once start-up is over, and again just before the stop.
    while time.monotonic() < start + THREAD_SAMPLE_AFTER and measure.running(process.pid):
        time.sleep(0.05)
    threads_before, before_at = measure.thread_switches(process.pid), time.monotonic()
    while time.monotonic() < start + seconds and measure.running(process.pid):
        time.sleep(min(0.5, max(0.0, start + seconds - time.monotonic())))
    threads_after, after_at = measure.thread_switches(process.pid), time.monotonic()
    end_size = measure.file_size(capture)
    # The peak of the process's own memory since its exec: the rusage of a child also counts
    # the memory of this script, which it began as.
    peak_kib = measure.process_memory_kib(process.pid)[1] if measure.running(process.pid) else None

    asked = time.monotonic()
    ended_early = not measure.running(process.pid)
    if not ended_early:
        process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    process.returncode = os.waitstatus_to_exitcode(status)
    out.close()

    row = {
        "player": player,
        "cpu_s": usage.ru_utime + usage.ru_stime,
        "peak_rss_kib": peak_kib,
        "vcsw_per_min": usage.ru_nvcsw * 60.0 / (ended - start),
        "ivcsw_per_min": usage.ru_nivcsw * 60.0 / (ended - start),
        "first_sound_s": None if first is None else first - start,
        "gaps": None,
        "gap_ms": None,
        "stop_ms": None if ended_early else 1000.0 * (ended - asked),
        "engine_stop_ms": None,
        "ended_early": ended_early,
        "wakeups_by_thread": {},
    }
    if first is not None and end_size > first_size and after_at > first:
        rate = measure.nearest_byte_rate((end_size - first_size) / (after_at - first))
        row["gaps"], row["gap_ms"] = measure.gaps(capture, rate)
        row["byte_rate"] = rate
    if after_at > before_at:
        row["wakeups_by_thread"] = {
            name: round(rate, 1) for name, (_, rate)
            in measure.wakeups_by_thread(threads_before, threads_after, after_at - before_at).items()}
    if ours:
        with open(os.path.join(work, f"{player}.out"), errors="replace") as f:
            found = re.findall(r"^stopped ms=(\d+)", f.read(), re.M)
        row["engine_stop_ms"] = float(found[-1]) if found else None
    if os.path.exists(capture):
        os.remove(capture)
    return row


METRICS = [  # key, label, lower is better
    ("cpu_s", "CPU s", True),
    ("peak_rss_kib", "peak RSS KiB", True),
    ("vcsw_per_min", "voluntary cs/min", True),
    ("ivcsw_per_min", "involuntary cs/min", True),
    ("first_sound_s", "first sound s", True),
    ("gaps", "gaps ≥20 ms", True),
    ("stop_ms", "stop ms (SIGTERM→exit)", True),
]


def lineup(before):
    """The players of a run in the tables' order: the build before beside ours."""
    return PLAYERS[:1] + [BEFORE] + PLAYERS[1:] if before else PLAYERS


def ratio_to_better_peer(medians, player, key):
    # The stop of ffplay skips its teardown (see README): ours is set against mpv's alone.
    peers = ["mpv"] if key == "stop_ms" else PEERS
    peer_values = [medians[p] for p in peers if medians[p] is not None]
    if medians[player] is None or not peer_values:
        return "n/a"
    best = min(peer_values)
    if not best:
        return "1.00" if medians[player] == 0 else "∞"
    return f"{medians[player] / best:.2f}"


def table(stream, rows, columns):
    ours = [p for p in columns if p in RATIO_HEADS]
    heads = columns + [RATIO_HEADS[p] for p in ours]
    lines = [f"### {stream}", "",
             "| figure | " + " | ".join(heads) + " |",
             "|" + " --- |" * (1 + len(heads))]
    for key, label, _ in METRICS:
        cells, medians = [], {}
        for player in columns:
            medians[player], text = measure.spread([r[key] for r in rows if r["player"] == player])
            cells.append(text)
        cells += [ratio_to_better_peer(medians, player, key) for player in ours]
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    lines.append("")
    for player in ours:
        _, engine_stop = measure.spread(
            [r["engine_stop_ms"] for r in rows if r["player"] == player])
        lines.append(f"{player}'s own Stop(true): {engine_stop} ms")
    lines.append("")
    return "\n".join(lines)


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--streams", default="hls,mp3,https-hls")
    parser.add_argument("--before", metavar="DIR",
                        help="a build folder whose bin/wavelark-play runs as " + BEFORE)
    parser.add_argument("--players", help="a comma-separated subset (default: all)")
    args = parser.parse_args()
    columns = lineup(args.before)
    players = args.players.split(",") if args.players else columns
    unknown = [p for p in players if p not in columns]
    if unknown:
        raise SystemExit(f"--players: {','.join(unknown)} not among {','.join(columns)}")
    builds = {PLAYERS[0]: args.build}
    if args.before:
        builds[BEFORE] = args.before
    for player, build in builds.items():
        binary = os.path.join(build, "bin", "wavelark-play")
        if player in players and not os.access(binary, os.X_OK):
            raise SystemExit(f"missing {binary}: build its wavelark-play target first")
    for tool in PEERS:
        if tool in players and subprocess.run(["which", tool], capture_output=True).returncode:
            raise SystemExit(f"{tool} is not installed: run scripts/setup.sh")

    width = max(map(len, columns))
    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")
    rows = []
    with Standin(args.build) as standin, tempfile.TemporaryDirectory(prefix="wl-engine-") as work:
        streams = standin.streams()
        for round_index in range(args.rounds):
            order = players[round_index % len(players):] + players[:round_index % len(players)]
            for stream in args.streams.split(","):
                address, tls = streams[stream]
                for player in order:
                    row = run_once(player, builds, address, standin.ca_file if tls else None,
                                   args.seconds, work)
                    row.update(run=stamp, round=round_index + 1, stream=stream,
                               seconds=args.seconds)
                    rows.append(row)
                    print(f"round {round_index + 1} {stream:9} {player:{width}} "
                          f"cpu={row['cpu_s']:.2f}s rss={row['peak_rss_kib']}KiB "
                          f"first={row['first_sound_s']} gaps={row['gaps']} "
                          f"stop={row['stop_ms']}", file=sys.stderr, flush=True)

    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, "engine.csv")
    fields = ["run", "round", "stream", "player", "seconds", "cpu_s", "peak_rss_kib",
              "vcsw_per_min", "ivcsw_per_min", "first_sound_s", "gaps", "gap_ms", "byte_rate",
              "stop_ms", "engine_stop_ms", "ended_early", "wakeups_by_thread"]
    new = not os.path.exists(path)
    with open(path, "a", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
        if new:
            writer.writeheader()
        for row in rows:
            writer.writerow(dict(row, wakeups_by_thread=json.dumps(row["wakeups_by_thread"],
                                                                   ensure_ascii=False)))

    print(f"Engine benchmark {stamp}: {args.rounds} rounds of {args.seconds:g} s, "
          "median [min–max]\n")
    for stream in args.streams.split(","):
        print(table(stream, [r for r in rows if r["stream"] == stream], columns))
    print(f"raw figures appended to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
