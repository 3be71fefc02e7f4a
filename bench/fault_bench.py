#!/usr/bin/env python3
"""Network faults beside ffplay and mpv: how long each player is silent when a live stream
drops, when its server's source restarts and when a live HLS segment stalls, and whether it
comes back at all. Each fault runs on a stand-in of its own; each player plays the faulty
stream for --seconds through SDL's disk driver while its capture is watched by the wall
clock (the tail of the capture, read every 50 ms, tells whether the device is being given
sound now; a device opened anew starts the file afresh, which this way of looking does not
mind).

Players: the whole program (build/bin/wavelark in a virtual X server, the station picked and
"收聽" clicked with xdotool, so its own reconnect is part of what is measured), ffplay as it
comes, ffplay with `-reconnect 1 -reconnect_streamed 1`, and mpv with its defaults.

    bench/fault_bench.py [--build build] [--seconds 40] [--faults drop,restart,stall]
                         [--players wavelark,ffplay,ffplay-reconnect,mpv]
"""

import codecs
import csv
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from standin import Standin  # noqa: E402
from window_bench import VirtualDisplay, close_program, pick_and_listen, program_env, wait_window  # noqa: E402

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
PLAYERS = ["wavelark", "ffplay", "ffplay-reconnect", "mpv"]
# fault -> (stand-in switch, stream path, section of the configuration file, what happens)
FAULTS = {
    "drop": ("drop=6", "/stream/tone.mp3", "OtherRadio",
             "every connection to the plain MP3 stream closes 6 s after it began"),
    "restart": ("restart=10", "/stream/tone.mp3", "OtherRadio",
                "every 10 s the source restarts: connections close, 1 s of 404"),
    "stall": ("holdonce=6", "/hls/88/live.m3u8", "AppleHLS",
              "one live HLS segment stops half-way, its connection held open"),
}
POLL = 0.05
# The newest bytes looked at: about 46 ms of 16-bit stereo at 44.1 kHz, so that sound just
# written counts and silence that follows it shows at once.
TAIL_BYTES = 8192
# A stretch without sound this long counts as a silence the listener hears.
LEAST_SILENCE = 0.3


class Capture:
    """What the device was given since the last look. A device opened anew starts the file
    afresh; a player whose device stopped writing gives nothing, which is silence too."""

    def __init__(self, path):
        # Only what is written from now on counts.
        self.path = path
        self.seen = measure.file_size(path) or 0

    def sounding(self):
        """Whether the bytes written since the last look hold anything but silence (zero
        bytes, in 16-bit and in float output alike)."""
        try:
            with open(self.path, "rb") as f:
                f.seek(0, os.SEEK_END)
                size = f.tell()
                if size < self.seen:
                    self.seen = 0
                f.seek(max(self.seen, size - TAIL_BYTES))
                fresh = f.read()
                self.seen = size
                return any(fresh)
        except OSError:
            return False


def watch(capture, pid, seconds):
    """First sound (seconds from the start of the watch) and the silences after it:
    [(length, ended)], the last one open when the player was still silent at the end."""
    capture = Capture(capture)
    start = time.monotonic()
    first, silent_since, silences = None, None, []
    while time.monotonic() - start < seconds and measure.running(pid):
        now = time.monotonic()
        if capture.sounding():
            if first is None:
                first = now - start
            elif silent_since is not None and now - silent_since >= LEAST_SILENCE:
                silences.append((now - silent_since, True))
            silent_since = None
        elif first is not None and silent_since is None:
            silent_since = now
        time.sleep(POLL)
    if silent_since is not None and time.monotonic() - silent_since >= LEAST_SILENCE:
        silences.append((time.monotonic() - silent_since, False))
    return first, silences


def peer_command(player, address):
    if player == "ffplay":
        return ["ffplay", "-nodisp", "-loglevel", "error", address]
    if player == "ffplay-reconnect":
        return ["ffplay", "-nodisp", "-loglevel", "error", "-reconnect", "1", "-reconnect_streamed", "1",
                address]
    return ["mpv", "--no-config", "--no-video", "--ao=sdl", "--really-quiet", "--audio-format=s16", address]


def run_peer(player, address, work, seconds):
    capture = os.path.join(work, f"{player}.raw")
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
    process = subprocess.Popen(peer_command(player, address), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        return watch(capture, process.pid, seconds)
    finally:
        process.kill()
        process.wait()


def write_ini(path, section, address):
    """A configuration file with the one station, as the program keeps it: UTF-16LE with a
    byte-order mark and CR LF."""
    lines = ["[Radio]", f"[{section}]", f"測試電台={address}", ""]
    with open(path, "wb") as f:
        f.write(codecs.BOM_UTF16_LE + "\r\n".join(lines).encode("utf-16-le"))


def run_program(args, standin, display, section, address, seconds):
    with tempfile.TemporaryDirectory(prefix="wl-faults-") as work:
        ini = os.path.join(work, "wavelark.ini")
        write_ini(ini, section, address)
        capture = os.path.join(work, "sound.raw")
        env = program_env(standin, display, work, ini, capture)
        with open(os.path.join(work, "wavelark.log"), "wb") as log:
            process = subprocess.Popen([os.path.abspath(os.path.join(args.build, "bin", "wavelark"))],
                                       cwd=work, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
            try:
                window, _ = wait_window(env, process.pid, time.monotonic() + 30)
                if window is None:
                    raise SystemExit("the window did not show")
                # The start-up pass loads the media libraries before a listen can play.
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and not measure.maps_library(process.pid, "libavformat"):
                    time.sleep(0.05)
                pick_and_listen(env, window, 0)
                return watch(capture, process.pid, seconds)
            finally:
                close_program(env, process)


def summary(first, silences, seconds):
    ended = [length for length, back in silences if back]
    still = next((length for length, back in silences if not back), None)
    return {
        "first_sound_s": first,
        "silences": len(silences),
        "median_silence_s": statistics.median(ended) if ended else None,
        "longest_silence_s": max((length for length, _ in silences), default=None),
        "silent_at_end_s": still,
        "comes_back": bool(ended) if silences else None,
        "seconds": seconds,
    }


def cell(row):
    if row["first_sound_s"] is None:
        return "no sound"
    if not row["silences"]:
        return "no silence"
    parts = []
    if row["median_silence_s"] is not None:
        parts.append(f"{row['silences'] - (row['silent_at_end_s'] is not None)} back, "
                     f"silent {row['median_silence_s']:.1f} s each (longest {row['longest_silence_s']:.1f} s)")
    if row["silent_at_end_s"] is not None:
        parts.append(f"then silent to the end ({row['silent_at_end_s']:.0f} s): not back")
    return "; ".join(parts)


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--faults", default=",".join(FAULTS))
    parser.add_argument("--players", default=",".join(PLAYERS))
    args = parser.parse_args()
    faults, players = args.faults.split(","), args.players.split(",")

    rows = []
    with VirtualDisplay() as display:
        for fault in faults:
            switch, path, section, _ = FAULTS[fault]
            for player in players:
                # A stand-in of its own per player: the fault's clock starts afresh.
                with Standin(args.build, [switch]) as standin, \
                        tempfile.TemporaryDirectory(prefix="wl-faults-peer-") as work:
                    address = standin.http + path
                    if player == "wavelark":
                        first, silences = run_program(args, standin, display.display, section, address,
                                                      args.seconds)
                    else:
                        first, silences = run_peer(player, address, work, args.seconds)
                row = dict(fault=fault, player=player, **summary(first, silences, args.seconds))
                rows.append(row)
                print(f"{fault:8} {player:17} {cell(row)}", file=sys.stderr, flush=True)

    print(f"\n| fault | {' | '.join(players)} |")
    print("| --- |" + " --- |" * len(players))
    for fault in faults:
        cells = [cell(r) for p in players for r in rows if r["fault"] == fault and r["player"] == p]
        print(f"| {fault}: {FAULTS[fault][3]} | {' | '.join(cells)} |")

    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, "faults.csv")
    new = not os.path.exists(path)
    stamp = datetime.datetime.now().isoformat(timespec="seconds")
    with open(path, "a", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=["time", *rows[0].keys()])
        if new:
            writer.writeheader()
        for row in rows:
            writer.writerow({"time": stamp, **row})
    print(f"\nraw figures appended to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
