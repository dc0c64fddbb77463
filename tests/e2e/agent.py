"""The real agent binary, started as an installed copy in a folder of its own."""
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import time

BUILD = os.environ.get("CORVANE_BUILD") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build")
PORTS = [8765, 8766, 8767, 8768, 8769]
# "windows": the agent under test is corvane.exe, run under wine on the prefix
# that scripts/wine-session prepared (its environment is this process's own).
WINDOWS = os.environ.get("CORVANE_TARGET") == "windows"
# The Linux build whose tools (the printer emulator) serve as the agent's peers.
PEERS_BUILD = os.environ.get("CORVANE_PEERS_BUILD") or (
    os.path.join(os.path.dirname(__file__), "..", "..", "build") if WINDOWS else BUILD)
# Wine starts a program in a fraction of a second on an idle machine, and in
# many seconds on a loaded one.
READY_TIMEOUT = 120 if WINDOWS else 10


def http_get(port, path="/status", method="GET", timeout=2):
    """Returns (status, headers dict with lower-case names, body text)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request(method, path)
        res = conn.getresponse()
        headers = {k.lower(): v for k, v in res.getheaders()}
        return res.status, headers, res.read().decode()
    finally:
        conn.close()


class Agent:
    """One agent installation: exe_dir holds the binary (and any config.json or
    trusted_keys.json a test puts beside it), APPDATA points into root, and a
    fake zenity leads PATH."""

    def __init__(self, root, keep_data=False):
        """keep_data: under wine, leave the data folder as it is (for a second
        installation beside a running agent)."""
        self.root = str(root)
        self.exe_dir = os.path.join(self.root, "app")
        self.appdata = os.path.join(self.root, "appdata")
        if WINDOWS:
            # Wine gives every program the prefix's own APPDATA: one data folder
            # per run, emptied for each installation unless it is to be shared
            # with one already running (keep_data).
            self.appdata = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users",
                                        os.environ.get("USER") or "root", "AppData", "Roaming")
            if not keep_data:
                shutil.rmtree(os.path.join(self.appdata, "Corvane"), ignore_errors=True)
        self.data_dir = os.path.join(self.appdata, "Corvane")
        self.bin_dir = os.path.join(self.root, "bin")
        for d in (self.exe_dir, self.appdata, self.bin_dir):
            os.makedirs(d, exist_ok=True)
        name = "corvane.exe" if WINDOWS else "corvane"
        self.exe = os.path.join(self.exe_dir, name)
        shutil.copy2(os.path.join(BUILD, name), self.exe)
        # What the Windows agent ships beside it: the fonts previews are drawn with.
        if os.path.isdir(os.path.join(BUILD, "fonts")):
            shutil.copytree(os.path.join(BUILD, "fonts"), os.path.join(self.exe_dir, "fonts"), dirs_exist_ok=True)
        self.command = ["wine", self.exe] if WINDOWS else [self.exe]
        zenity = os.path.join(self.bin_dir, "zenity")
        shutil.copy2(os.path.join(os.path.dirname(__file__), "fake_zenity.py"), zenity)
        os.chmod(zenity, 0o755)
        self.env = dict(os.environ)
        self.env["APPDATA"] = self.appdata
        self.env["PATH"] = self.bin_dir + os.pathsep + self.env.get("PATH", "")
        # Under wine the run's own display stays: every program on one wine
        # server must draw on the same one (scripts/wine-session).
        for name in ("PRINTER", "LPDEST", "WAYLAND_DISPLAY") + (() if WINDOWS else ("DISPLAY",)):
            self.env.pop(name, None)
        self.proc = None
        self.port = None
        self.runs = 0
        # Run in the agent's process before it starts (limits a benchmark sets).
        self.preexec_fn = None

    # -- life cycle -------------------------------------------------------

    def start(self, *args, wait=True):
        self.runs += 1
        self.stdout_path = os.path.join(self.root, "stdout-%d.txt" % self.runs)
        self.stderr_path = os.path.join(self.root, "stderr-%d.txt" % self.runs)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([*self.command, *args], env=self.env, cwd=self.root,
                                         stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                         preexec_fn=self.preexec_fn)
        if wait:
            self.wait_ready()
        return self

    def wait_ready(self, timeout=READY_TIMEOUT):
        """Waits until /status answers on one of the agent's ports."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc is not None and self.proc.poll() is not None:
                raise AssertionError("agent ended with %s; stderr: %s; its log: %s"
                                     % (self.proc.returncode, self.stderr(), self.log_lines()))
            for port in PORTS:
                try:
                    status, _, body = http_get(port, timeout=0.5)
                except OSError:
                    continue
                if status == 200 and json.loads(body).get("name") == "Corvane" \
                        and self._start_line_written():
                    self.port = port
                    return port
            time.sleep(0.02)
        raise AssertionError("agent did not answer /status in %ss" % timeout)

    def _start_line_written(self):
        # The agent serves a moment before it logs its start line.
        return any("escuchando en" in l for l in self.log_lines()[-1:]) or \
            "escuchando en" in self.stderr()

    def wait_exit(self, timeout=READY_TIMEOUT):
        return self.proc.wait(timeout=timeout)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Ends the agent with sig and returns its exit status."""
        if self.proc is None or self.proc.poll() is not None:
            return None if self.proc is None else self.proc.returncode
        self.proc.send_signal(sig)
        status = self.proc.wait(timeout=timeout)
        if WINDOWS:
            self._check_not_crashed()
            self._wait_port_released()
        return status

    def _check_not_crashed(self):
        """Wine reports a program's unhandled exception on its standard error,
        and its debugger then keeps the program's sockets open."""
        crashes = [l for l in self.stderr().splitlines() if l.startswith("wine: Unhandled")]
        assert not crashes, "corvane.exe crashed: %s" % crashes[0]

    def _wait_port_released(self):
        """Under wine the server holds a program's sockets and closes them once
        it sees the program gone; until then its port still takes connections,
        and the next agent would move on to another port."""
        if self.port is None:
            return
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.5).close()
            except OSError:
                return
            time.sleep(0.02)
        raise AssertionError("port %d still open after the agent ended" % self.port)

    def kill(self):
        # Under wine SIGTERM ends the program at once, as TerminateProcess
        # does; after a SIGKILL wine's server now and then keeps the dead
        # program's listening socket open for good.
        return self.stop(signal.SIGTERM if WINDOWS else signal.SIGKILL)

    def restart(self, *args):
        self.stop()
        return self.start(*args)

    # -- what it left behind ---------------------------------------------

    def data_path(self, *parts):
        return os.path.join(self.data_dir, *parts)

    def log_lines(self):
        try:
            with open(self.data_path("agent.log"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stderr(self):
        try:
            with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except (AttributeError, FileNotFoundError):
            return ""

    # -- the fake zenity -----------------------------------------------------

    def set_answers(self, answers):
        with open(os.path.join(self.bin_dir, "answers"), "w") as f:
            f.write("".join(a + "\n" for a in answers))

    def _zenity_records(self, name):
        try:
            with open(os.path.join(self.bin_dir, name)) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def zenity_calls(self):
        return self._zenity_records("calls.jsonl")

    def zenity_descriptors(self):
        """For each box shown so far, the targets of the descriptors it held."""
        return self._zenity_records("fds.jsonl")

    def questions(self):
        """The texts of the yes/no boxes shown so far."""
        return [c[c.index("--text") + 1] for c in self.zenity_calls() if "--question" in c]

    def infos(self):
        """The texts of the information boxes shown so far."""
        return [c[c.index("--text") + 1] for c in self.zenity_calls() if "--info" in c]

    # -- files beside the executable or in the data folder ----------------

    def write_exe_file(self, name, text):
        with open(os.path.join(self.exe_dir, name), "w", encoding="utf-8") as f:
            f.write(text)

    def write_data_file(self, name, text):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(self.data_path(name), "w", encoding="utf-8") as f:
            f.write(text)
