"""The loopback stand-in (build/bin/wavelark-standin) for the benchmark scripts: started on
free ports in a temporary folder, waited for until its streams are ready, stopped on exit."""

import os
import signal
import subprocess
import tempfile
import time


class Standin:
    def __init__(self, build_dir, faults=()):
        """faults: fault switches of wavelark-standin (see its --help), none by default."""
        self.faults = list(faults)
        self.binary = os.path.join(build_dir, "bin", "wavelark-standin")
        if not os.access(self.binary, os.X_OK):
            raise SystemExit(f"missing {self.binary}: run ./test.sh first")
        # The generated audio is kept beside the build and reused by later runs.
        self.media = os.path.join(build_dir, "standin-bench-media")
        self.work = tempfile.TemporaryDirectory(prefix="wl-bench-")
        self.dir = os.path.join(self.work.name, "svc")
        self.process = None
        self.portal_port = self.http_port = 0

    def __enter__(self):
        log = open(os.path.join(self.work.name, "standin.log"), "wb")
        self.process = subprocess.Popen(
            [self.binary, "--dir", self.dir, "--portal-port", "0", "--http-port", "0",
             "--media", self.media] + [a for f in self.faults for a in ("--faults", f)],
            stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        ready = os.path.join(self.dir, "ready")
        self._wait_for(ready, 30)
        with open(ready) as f:
            ports = dict(line.strip().split("=") for line in f if "=" in line)
        self.portal_port, self.http_port = int(ports["portal"]), int(ports["http"])
        # The first start of a build makes the audio; later ones find it made.
        self._wait_for(os.path.join(self.dir, "media-ready"), 300)
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(30)
        self.work.cleanup()

    def _wait_for(self, path, seconds):
        deadline = time.monotonic() + seconds
        while not os.path.exists(path):
            if self.process.poll() is not None:
                raise SystemExit(f"wavelark-standin ended; see {self.work.name}/standin.log")
            if time.monotonic() > deadline:
                raise SystemExit(f"wavelark-standin: no {os.path.basename(path)} after {seconds} s")
            time.sleep(0.05)

    @property
    def ca_file(self):
        return os.path.join(self.dir, "ca.pem")

    @property
    def ini_sample(self):
        return os.path.join(self.dir, "wavelark.ini.sample")

    @property
    def http(self):
        return f"http://127.0.0.1:{self.http_port}"

    @property
    def https(self):
        return f"https://127.0.0.1:{self.portal_port}"

    def streams(self):
        """The three streams of the engine benchmark: name -> (address, over TLS)."""
        return {
            "hls": (f"{self.http}/hls/88/live.m3u8", False),
            "mp3": (f"{self.http}/stream/tone.mp3", False),
            "https-hls": (f"{self.https}/hls/88/live.m3u8", True),
        }
