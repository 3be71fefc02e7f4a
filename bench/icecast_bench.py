#!/usr/bin/env python3
"""First sound on a real Icecast 2 MP3 mount: Debian's icecast2 started on a free loopback
port with its own configuration in a temporary folder, fed by ffmpeg as a source client
(a 128 kbit/s MP3 tone), then build/bin/wavelark-play, ffplay and mpv each started
`--rounds` times through SDL's disk audio driver, timed from the start of the process to the
first non-silent byte of the capture.

    bench/icecast_bench.py [--build build] [--rounds 5] [--players wavelark-play,ffplay,mpv]
"""

import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

PLAYERS = ["wavelark-play", "ffplay", "mpv"]
MOUNT = "/live.mp3"
SOURCE_PASSWORD = "bench-source"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def icecast_config(folder, port):
    # Icecast will not run as root: it then changes to nobody, who must write the logs.
    owner = ("<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
             if os.getuid() == 0 else "")
    return f"""<icecast>
  <limits><sources>2</sources></limits>
  <authentication><source-password>{SOURCE_PASSWORD}</source-password>
    <admin-user>admin</admin-user><admin-password>bench-admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>{port}</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>{folder}</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>{owner}</security>
</icecast>
"""


def mount_live(port, deadline):
    """Waits until the mount answers with audio."""
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.sendall(f"GET {MOUNT} HTTP/1.0\r\n\r\n".encode())
                if s.recv(64).startswith(b"HTTP/1.0 200"):
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def command(player, build, address):
    if player == "wavelark-play":
        return [os.path.join(build, "bin", "wavelark-play"), "--seconds", "86400", address]
    if player == "ffplay":
        return ["ffplay", "-nodisp", "-autoexit", "-loglevel", "error", address]
    return ["mpv", "--no-config", "--no-video", "--ao=sdl", "--really-quiet", address]


def first_sound(player, build, address, work):
    capture = os.path.join(work, f"{player}.raw")
    if os.path.exists(capture):
        os.remove(capture)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
    start = time.monotonic()
    process = subprocess.Popen(command(player, build, address), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    try:
        first = measure.wait_first_sound(capture, start + 15, process.pid)
        return None if first is None else first - start
    finally:
        process.kill()
        process.wait()


def main():
    parser = measure.bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--players", default=",".join(PLAYERS))
    args = parser.parse_args()
    players = args.players.split(",")

    with tempfile.TemporaryDirectory(prefix="wl-icecast-") as work:
        os.chmod(work, 0o777)
        port = free_port()
        config = os.path.join(work, "icecast.xml")
        with open(config, "w") as f:
            f.write(icecast_config(work, port))
        server = subprocess.Popen(["icecast2", "-c", config], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, cwd=work)
        source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100", "-ac", "2", "-c:a", "libmp3lame",
             "-b:a", "128k", "-f", "mp3", "-content_type", "audio/mpeg",
             f"icecast://source:{SOURCE_PASSWORD}@127.0.0.1:{port}{MOUNT}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not mount_live(port, time.monotonic() + 10):
                raise SystemExit("the Icecast mount did not come up")
            # The server's burst is full once the source has run a few seconds.
            time.sleep(3)
            address = f"http://127.0.0.1:{port}{MOUNT}"
            results = {p: [] for p in players}
            for round_index in range(args.rounds):
                for player in players[round_index % len(players):] + players[:round_index % len(players)]:
                    value = first_sound(player, args.build, address, work)
                    results[player].append(value)
                    print(f"round {round_index + 1} {player:13} first sound {value}",
                          file=sys.stderr, flush=True)
        finally:
            for process in (source, server):
                process.terminate()
                process.wait()

    print("| player | first sound on the Icecast MP3 mount, s (median [min–max]) |")
    print("| --- | --- |")
    for player in players:
        values = [v for v in results[player] if v is not None]
        missing = len(results[player]) - len(values)
        cell = (f"{statistics.median(values):.2f} [{min(values):.2f}–{max(values):.2f}]"
                if values else "no sound")
        if missing:
            cell += f", {missing} of {len(results[player])} without sound"
        print(f"| {player} | {cell} |")


if __name__ == "__main__":
    main()
