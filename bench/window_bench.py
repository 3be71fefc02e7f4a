#!/usr/bin/env python3
"""The whole program (build/bin/wavelark) in a virtual X server with the stand-in behind it:
time from start to the window shown; CPU, wake-ups and memory while it sits idle with
nothing playing, once the start-up pass has loaded the media libraries (or, when it has not
after 10 s, the window alone); then a station picked in the list and "收聽" clicked with
xdotool, the time to the first sound and CPU and memory over the play. Sound goes through
SDL's disk driver. Each round also shows wavelark-qtfloor (the same kind of widgets and
nothing else) in the same X server and takes its resident memory: the floor any Qt 6 Widgets
window sets under the program's figure. Prints a table and appends the raw figures to
bench/results/window.csv.

    bench/window_bench.py [--build build] [--rounds 3] [--idle 30] [--seconds 60]
"""

import argparse
import csv
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from standin import Standin  # noqa: E402

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
TITLE = r"^Wavelark U6\.00$"
# Client coordinates of the station list and of "收聽" (the window's fixed layout).
COMBO_AT = (168, 17)
LISTEN_AT = (334, 17)
LIBRARY_WAIT = 10.0
SOUND_WAIT = 20.0


class VirtualDisplay:
    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout


def program_env(standin, display, work, ini, capture):
    """The program's environment: the X server, the stand-in's services, the configuration
    file and the sound capture, with its own settings folder in work."""
    return dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", WAVELARK_INI=ini,
                XDG_CONFIG_HOME=os.path.join(work, "config"),
                WAVELARK_PORTAL=standin.https, WAVELARK_SONGPAGE=standin.http,
                WAVELARK_VERSIONCHECK=standin.http,
                WAVELARK_DOWNLOADPAGE=standin.http + "/download",
                WAVELARK_CA_FILE=standin.ca_file,
                SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)


def wait_window(env, pid, deadline, poll=0.01, title=TITLE):
    """The window and the time it was found, or (None, None) at the deadline or when the
    program ends."""
    while time.monotonic() < deadline and measure.running(pid):
        found = xdotool(env, "search", "--onlyvisible", "--name", title).split()
        if found:
            return found[0], time.monotonic()
        time.sleep(poll)
    return None, None


def observe(pid, seconds):
    """CPU seconds, wake-ups per minute of the threads alive at the end (a thread that ends
    in between takes its count with it) and (current, peak) RSS over the next seconds."""
    cpu0, threads0, t0 = (measure.process_cpu_seconds(pid), measure.thread_switches(pid),
                          time.monotonic())
    time.sleep(seconds)
    cpu1, threads1, t1 = (measure.process_cpu_seconds(pid), measure.thread_switches(pid),
                          time.monotonic())
    rss, peak = measure.process_memory_kib(pid)
    by_thread = measure.wakeups_by_thread(threads0, threads1, t1 - t0)
    return {"cpu_s": cpu1 - cpu0,
            "wakeups_per_min": sum(rate for _, rate in by_thread.values()),
            "wakeups_by_thread": {name: round(rate, 1) for name, (_, rate) in by_thread.items()},
            "rss_kib": rss, "peak_rss_kib": peak}


def qt_floor_rss(args, display):
    """Resident KiB of wavelark-qtfloor 5 s after its window showed, or None."""
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory(prefix="wl-floor-") as work:
        env["XDG_CONFIG_HOME"] = work
        process = subprocess.Popen([os.path.join(args.build, "bin", "wavelark-qtfloor")],
                                   env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            window, _ = wait_window(env, process.pid, time.monotonic() + 30,
                                    title="^Qt floor$")
            if window is None:
                return None
            time.sleep(5)
            return measure.process_memory_kib(process.pid)[0]
        finally:
            process.terminate()
            process.wait(15)


def one_round(args, standin, display, station):
    with tempfile.TemporaryDirectory(prefix="wl-window-") as work:
        ini = os.path.join(work, "wavelark.ini")
        shutil.copyfile(standin.ini_sample, ini)
        capture = os.path.join(work, "sound.raw")
        env = program_env(standin, display, work, ini, capture)
        log = open(os.path.join(work, "wavelark.log"), "wb")
        start = time.monotonic()
        process = subprocess.Popen([os.path.abspath(os.path.join(args.build, "bin", "wavelark"))],
                                   cwd=work, env=env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL)
        row = {"window_s": None, "libraries_loaded": False, "click_to_sound_s": None}
        try:
            window, shown = wait_window(env, process.pid, start + 30)
            if window is None:
                raise SystemExit("the window did not show; see its log in " + work)
            row["window_s"] = shown - start

            deadline = shown + LIBRARY_WAIT
            while time.monotonic() < deadline and not measure.maps_library(process.pid,
                                                                           "libavformat"):
                time.sleep(0.05)
            row["libraries_loaded"] = measure.maps_library(process.pid, "libavformat")
            # Whatever start-up work follows the window settles before the idle figures.
            time.sleep(2)
            row.update({f"idle_{k}": v for k, v in observe(process.pid, args.idle).items()})

            # Pick the station with the keyboard in the list's popup, then click "收聽".
            xdotool(env, "windowfocus", "--sync", window)
            xdotool(env, "mousemove", "--window", window, *map(str, COMBO_AT), "click", "1")
            time.sleep(0.3)
            xdotool(env, "key", "Home", *(["Down"] * station), "Return")
            time.sleep(0.3)
            xdotool(env, "mousemove", "--window", window, *map(str, LISTEN_AT))
            clicked = time.monotonic()
            xdotool(env, "click", "1")
            sound = measure.wait_first_sound(capture, clicked + SOUND_WAIT, process.pid)
            if args.screenshot:
                # What the click left on the screen, to check the driving by eye.
                subprocess.run(["import", "-window", "root", args.screenshot], env=env,
                               check=False)
            if sound is not None:
                row["click_to_sound_s"] = sound - clicked
                row.update({f"play_{k}": v
                            for k, v in observe(process.pid, args.seconds).items()})
        finally:
            # Ctrl+X is the window's exit; a program that does not go is ended.
            xdotool(env, "key", "--clearmodifiers", "ctrl+x")
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGKILL)
                process.wait()
            log.close()
        return row


def main():
    # A SIGTERM unwinds like an error, so the program, Xvfb and the stand-in are stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle", type=float, default=30, help="seconds of idle measured")
    parser.add_argument("--seconds", type=float, default=60, help="seconds of play measured")
    parser.add_argument("--station", type=int, default=0,
                        help="index in the station list (0: the first portal channel)")
    parser.add_argument("--screenshot", help="save the screen after the click to this file")
    args = parser.parse_args()

    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")
    rows = []
    with Standin(args.build) as standin, VirtualDisplay() as display:
        for round_index in range(args.rounds):
            row = one_round(args, standin, display.display, args.station)
            row["qtfloor_rss_kib"] = qt_floor_rss(args, display.display)
            row.update(run=stamp, round=round_index + 1, idle_seconds=args.idle,
                       play_seconds=args.seconds)
            rows.append(row)
            print(f"round {round_index + 1}: {row}", file=sys.stderr, flush=True)

    os.makedirs(RESULTS, exist_ok=True)
    path = os.path.join(RESULTS, "window.csv")
    fields = ["run", "round", "window_s", "libraries_loaded", "idle_seconds", "idle_cpu_s",
              "idle_wakeups_per_min", "idle_wakeups_by_thread", "idle_rss_kib",
              "idle_peak_rss_kib", "click_to_sound_s", "play_seconds", "play_cpu_s",
              "play_wakeups_per_min", "play_wakeups_by_thread", "play_rss_kib",
              "play_peak_rss_kib", "qtfloor_rss_kib"]
    new = not os.path.exists(path)
    if not new:
        with open(path, newline="") as f:
            old = list(csv.DictReader(f))
        if old and list(old[0].keys()) != fields:
            # A column was added since the file was begun: rewrite it under the new header.
            with open(path, "w", newline="") as f:
                writer = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
                writer.writeheader()
                writer.writerows(old)
    with open(path, "a", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
        if new:
            writer.writeheader()
        for row in rows:
            writer.writerow({k: json.dumps(v, ensure_ascii=False) if isinstance(v, dict) else v
                             for k, v in row.items()})

    def cell(key, scale=1.0):
        return measure.spread([None if r.get(key) is None else r[key] * scale for r in rows])[1]

    loaded = sum(1 for r in rows if r["libraries_loaded"])
    print(f"Whole program {stamp}: {args.rounds} rounds, median [min–max]\n")
    print("| figure | wavelark |\n| --- | --- |")
    print(f"| start to window shown, s | {cell('window_s')} |")
    print(f"| media libraries loaded {LIBRARY_WAIT:g} s after the window | "
          f"{loaded} of {len(rows)} rounds |")
    print(f"| idle CPU over {args.idle:g} s, % of one core | "
          f"{cell('idle_cpu_s', 100.0 / args.idle)} |")
    print(f"| idle wake-ups per minute (all threads) | {cell('idle_wakeups_per_min')} |")
    print(f"| idle RSS, KiB | {cell('idle_rss_kib')} |")
    print(f"| click on 收聽 to first sound, s | {cell('click_to_sound_s')} |")
    print(f"| CPU over {args.seconds:g} s of play, s | {cell('play_cpu_s')} |")
    print(f"| wake-ups per minute while playing | {cell('play_wakeups_per_min')} |")
    print(f"| peak RSS after {args.seconds:g} s of play, KiB | {cell('play_peak_rss_kib')} |")
    print(f"| wavelark-qtfloor (the widgets alone) RSS, KiB | {cell('qtfloor_rss_kib')} |")
    for phase in ("idle", "play"):
        threads = rows[-1].get(f"{phase}_wakeups_by_thread")
        if threads:
            print(f"\n{phase} wake-ups per minute by thread, last round: " + ", ".join(
                f"{name} {rate:g}" for name, rate in sorted(threads.items(), key=lambda t: -t[1])))
    print(f"\nraw figures appended to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
