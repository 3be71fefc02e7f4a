#!/usr/bin/env python3
"""The whole program (build/bin/wavelark) in a virtual X server with the stand-in behind it:
time from start to the window shown; CPU, wake-ups and memory while it sits idle with
nothing playing, once the start-up pass has loaded the media libraries (or, when it has not
after 10 s, the window alone); then a station picked in the list and "收聽" clicked with
xdotool, the time to the first sound and CPU and memory over the play. Sound goes through
SDL's disk driver. Then it switches between two portal channels with the list and "收聽"
and times each switch from the click to the other station's tone in the capture; mpv plays
the same two streams through SDL's disk driver and is switched with playlist-next over its
IPC socket, timed the same way. Each round also shows wavelark-qtfloor (the same kind of
widgets and nothing else) in the same X server and takes its resident memory: the floor any
Qt 6 Widgets window sets under the program's figure. Prints a table and appends the raw
figures to bench/results/window.csv.

    bench/window_bench.py [--build build] [--rounds 3] [--idle 30] [--seconds 60]
                          [--switches 4]
"""

import array
import csv
import datetime
import json
import os
import shutil
import signal
import socket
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
# The stand-in's portal channels in the list's order: channel id and tone in Hz (its station
# catalogue). The switches go between --station and --switch-station.
PORTAL_CHANNELS = [("98", 440), ("99", 494), ("100", 523), ("88", 392), ("156", 330),
                   ("232", 587)]
# How long a station plays before the next switch.
SWITCH_SETTLE = 3.0
# Both players write 16-bit stereo at 48 kHz, the live HLS's own rate.
CAPTURE_RATE = 48000
# The first bytes of a capture, compared at each look to see a device opened anew (SDL's
# disk driver truncates the file at each open).
HEAD_BYTES = 65536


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


def close_program(env, process):
    """Ctrl+X is the window's exit; a program that does not go within 15 s is ended."""
    xdotool(env, "key", "--clearmodifiers", "ctrl+x")
    try:
        process.wait(15)
    except subprocess.TimeoutExpired:
        process.send_signal(signal.SIGKILL)
        process.wait()


def wait_window(env, pid, deadline, poll=0.01, title=TITLE):
    """The window and the time it was found, or (None, None) at the deadline or when the
    program ends."""
    while time.monotonic() < deadline and measure.running(pid):
        found = xdotool(env, "search", "--onlyvisible", "--name", title).split()
        if found:
            return found[0], time.monotonic()
        time.sleep(poll)
    return None, None


class ToneOnset:
    """Where a tone begins in interleaved 16-bit stereo fed in order: four periods in a row
    (upward zero crossings of the left channel) within 3 % of the tone's. The stand-in's
    channels are 40 Hz or more apart, and their beeps are two or three times the tone."""

    def __init__(self, hz):
        self.period = CAPTURE_RATE / hz
        self.previous = 0
        self.since_crossing = None
        self.run = 0

    def feed(self, data):
        if not data.strip(b"\0"):
            # Silence is no tone: a tone after it starts counting afresh.
            self.previous, self.since_crossing, self.run = 0, None, 0
            return False
        samples = array.array("h")
        samples.frombytes(data)
        for sample in samples[0::2]:
            if self.since_crossing is not None:
                self.since_crossing += 1
            if self.previous < 0 <= sample:
                if (self.since_crossing is not None
                        and abs(self.since_crossing - self.period) <= 0.03 * self.period):
                    self.run += 1
                    if self.run >= 4:
                        return True
                else:
                    self.run = 0
                self.since_crossing = 0
            self.previous = sample
        return False


def wait_tone(path, hz, deadline, pid, offset):
    """Reads the capture from offset every 2 ms until the tone begins; the monotonic time
    it was seen, or None at the deadline or when the process ends. A device opened anew
    (the start of the file changed, or it shrank) is read from its start."""
    onset = ToneOnset(hz)
    head = b""
    while time.monotonic() < deadline:
        data = b""
        try:
            with open(path, "rb") as f:
                first = f.read(HEAD_BYTES)
                common = min(len(first), len(head))
                if os.fstat(f.fileno()).st_size < offset or first[:common] != head[:common]:
                    offset, onset = 0, ToneOnset(hz)
                head = first
                f.seek(offset)
                data = f.read()
        except FileNotFoundError:
            pass
        data = data[:len(data) // 4 * 4]
        offset += len(data)
        if onset.feed(data):
            return time.monotonic()
        if pid is not None and not measure.running(pid):
            return None
        time.sleep(0.002)
    return None


def switch_plan(args):
    """The stations of each switch, alternating: [(list index, tone)]."""
    pair = [args.station, args.switch_station]
    return [(pair[(k + 1) % 2], PORTAL_CHANNELS[pair[(k + 1) % 2]][1])
            for k in range(args.switches)]


def pick_and_listen(env, window, station):
    """Picks the station with the keyboard in the list's popup, then clicks "收聽"; the
    monotonic time of the click."""
    xdotool(env, "windowfocus", "--sync", window)
    xdotool(env, "mousemove", "--window", window, *map(str, COMBO_AT), "click", "1")
    time.sleep(0.3)
    xdotool(env, "key", "Home", *(["Down"] * station), "Return")
    time.sleep(0.3)
    xdotool(env, "mousemove", "--window", window, *map(str, LISTEN_AT))
    clicked = time.monotonic()
    xdotool(env, "click", "1")
    return clicked


def program_switches(args, env, window, pid, capture):
    """Seconds from each click on "收聽" for the other station to its tone (None: not heard)."""
    times = []
    for station, hz in switch_plan(args):
        offset = measure.file_size(capture)
        clicked = pick_and_listen(env, window, station)
        heard = wait_tone(capture, hz, clicked + SOUND_WAIT, pid, offset)
        times.append(None if heard is None else heard - clicked)
        time.sleep(SWITCH_SETTLE)
    return times


def mpv_command(sock, urls):
    return ["mpv", "--no-config", "--no-video", "--ao=sdl", "--really-quiet",
            "--audio-format=s16", f"--audio-samplerate={CAPTURE_RATE}",
            "--audio-channels=stereo", "--loop-playlist=inf",
            f"--input-ipc-server={sock}", *urls]


def mpv_send(sock, command):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.connect(sock)
        client.sendall(json.dumps({"command": command}).encode() + b"\n")


def mpv_switches(args, standin):
    """mpv on the two stations' streams: seconds from each playlist-next to the other
    station's tone (None: not heard)."""
    first = PORTAL_CHANNELS[args.station]
    other = PORTAL_CHANNELS[args.switch_station]
    urls = [f"{standin.http}/hls/{channel}/live.m3u8" for channel, _ in (first, other)]
    with tempfile.TemporaryDirectory(prefix="wl-mpv-") as work:
        capture = os.path.join(work, "sound.raw")
        sock = os.path.join(work, "mpv.sock")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
        started = time.monotonic()
        process = subprocess.Popen(mpv_command(sock, urls), env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        times = []
        try:
            if wait_tone(capture, first[1], started + SOUND_WAIT, process.pid, 0) is None:
                return [None] * args.switches
            time.sleep(SWITCH_SETTLE)
            for _, hz in switch_plan(args):
                offset = measure.file_size(capture)
                sent = time.monotonic()
                mpv_send(sock, ["playlist-next", "force"])
                heard = wait_tone(capture, hz, sent + SOUND_WAIT, process.pid, offset)
                times.append(None if heard is None else heard - sent)
                time.sleep(SWITCH_SETTLE)
        finally:
            process.terminate()
            process.wait(15)
        return times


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

            clicked = pick_and_listen(env, window, station)
            sound = measure.wait_first_sound(capture, clicked + SOUND_WAIT, process.pid)
            if args.screenshot:
                # What the click left on the screen, to check the driving by eye.
                subprocess.run(["import", "-window", "root", args.screenshot], env=env,
                               check=False)
            if sound is not None:
                row["click_to_sound_s"] = sound - clicked
                row.update({f"play_{k}": v
                            for k, v in observe(process.pid, args.seconds).items()})
                row["switches_s"] = program_switches(args, env, window, process.pid, capture)
        finally:
            close_program(env, process)
            log.close()
        return row


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle", type=float, default=30, help="seconds of idle measured")
    parser.add_argument("--seconds", type=float, default=60, help="seconds of play measured")
    parser.add_argument("--station", type=int, default=0,
                        help="index in the station list (0: the first portal channel)")
    parser.add_argument("--switch-station", type=int, default=3,
                        help="index of the portal channel switched to and from (3: 392 Hz)")
    parser.add_argument("--switches", type=int, default=4,
                        help="switches a round, for the program and for mpv (0: none)")
    parser.add_argument("--screenshot", help="save the screen after the click to this file")
    args = parser.parse_args()

    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")
    rows = []
    with Standin(args.build) as standin, VirtualDisplay() as display:
        for round_index in range(args.rounds):
            row = one_round(args, standin, display.display, args.station)
            row["qtfloor_rss_kib"] = qt_floor_rss(args, display.display)
            row["mpv_switches_s"] = mpv_switches(args, standin) if args.switches else []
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
              "play_peak_rss_kib", "qtfloor_rss_kib", "switches_s", "mpv_switches_s"]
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
            writer.writerow({k: json.dumps(v, ensure_ascii=False) if isinstance(v, (dict, list))
                             else v for k, v in row.items()})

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
    if args.switches:
        ours = [t for r in rows for t in r.get("switches_s", [])]
        mpv = [t for r in rows for t in r.get("mpv_switches_s", [])]
        ours_median, ours_cell = measure.spread(ours)
        mpv_median, mpv_cell = measure.spread(mpv)
        ratio = (f"{ours_median / mpv_median:.2f}" if ours_median is not None and mpv_median
                 else "n/a")
        print(f"\nSwitch to the other station's first sound, s, median [min–max] of "
              f"{len(ours)} switches each ({sum(t is None for t in ours)} and "
              f"{sum(t is None for t in mpv)} not heard)\n")
        print("| wavelark (click on 收聽) | mpv (playlist-next) | ours / mpv |\n| --- | --- | --- |")
        print(f"| {ours_cell} | {mpv_cell} | {ratio} |")
    for phase in ("idle", "play"):
        threads = rows[-1].get(f"{phase}_wakeups_by_thread")
        if threads:
            print(f"\n{phase} wake-ups per minute by thread, last round: " + ", ".join(
                f"{name} {rate:g}" for name, rate in sorted(threads.items(), key=lambda t: -t[1])))
    print(f"\nraw figures appended to {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
