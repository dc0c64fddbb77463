"""The agent's peers in printing tests: the network printer emulator and a
private CUPS scheduler, each started by the test and stopped by its PID."""
import itertools
import os
import re
import shutil
import subprocess
import tempfile
import time

from agent import PEERS_BUILD, WINDOWS

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
PRIVATE_CUPSD = os.path.join(ROOT, "scripts", "private-cupsd")

# Answers to DLE EOT 1, 2 and 4 that the agent reads as these states.
STATES = {
    "ok": {1: "16", 2: "12", 4: "12"},
    "paper_out": {1: "1E", 2: "36", 4: "72"},
    "paper_low": {1: "16", 2: "12", 4: "0C"},
    "cover_open": {1: "16", 2: "04", 4: "00"},
}


# Under wine a serial printer is a COM port: wine opens whatever the prefix's
# link dosdevices/comN leads to. The tests' ports are numbered from 5 up:
# wine's mount manager points com1 onwards at the machine's own ports
# whenever the prefix's services start.
_COM_NUMBERS = itertools.count(5)


def wait_for(check, timeout=10, step=0.05, what="condition"):
    """Polls check() until it returns something true; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %ss waiting for %s" % (timeout, what))
        time.sleep(step)


class Emulator:
    """build/corvane-printer-emulator on a free port. Its status answers come
    from a file that it reads again at each query, so tests change the
    printer's state while it runs."""

    def __init__(self, folder, state="ok", mode=None, fixed=False, preview=False, serial=False, baud=None):
        """fixed: the answers are given once on the command line and queries
        are not recorded, as for a benchmark; set_state then has no effect.
        preview: every job is also drawn into the folder `preview_path`.
        serial: a printer on a serial port (a pseudo-terminal) instead of a
        TCP port, reached through the link `port_path` in the folder (see
        replug), held and released with hold(); the agent names it
        `port_name`: port_path itself, or under wine a COM port that leads
        to port_path. baud: its line's speed, which it reads no faster than."""
        os.makedirs(folder, exist_ok=True)
        self.serial = serial
        self.port_path = os.path.join(folder, "port")
        self.port_name = self.port_path
        self.com_link = None
        self.hold_path = os.path.join(folder, "hold")
        self.preview_path = os.path.join(folder, "preview")
        self.answers_path = os.path.join(folder, "answers")
        self.record_path = os.path.join(folder, "record.bin")
        self.queries_path = os.path.join(folder, "queries")
        args = [os.path.join(PEERS_BUILD, "corvane-printer-emulator"), "--record", self.record_path]
        if fixed:
            for n, hex_ in sorted(STATES[state].items()):
                args += ["--status", "%d=%s" % (n, hex_)]
        else:
            self.set_state(state)
            args += ["--answers", self.answers_path, "--queries", self.queries_path]
        if mode:
            args += ["--mode", mode]
        if preview:
            args += ["--preview", self.preview_path]
        if serial:
            args += ["--serial", "--hold-file", self.hold_path] + (["--baud", str(baud)] if baud else [])
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode().strip()
        if serial and line.startswith("/dev/"):
            self.pty = line
            self.replug()
            if WINDOWS:
                self._link_com_port()
        elif not serial and line.isdigit():
            self.port = int(line)
        else:
            self.stop()
            raise AssertionError("emulator did not print its port: %r" % line)

    @property
    def target(self):
        if self.serial:
            return {"serial": self.port_name, "flow": "xonxoff", "baud": 115200}
        return {"host": "127.0.0.1", "port": self.port}

    @property
    def key(self):
        if self.serial:
            return "serial:" + (self.port_name.lower() if WINDOWS else self.port_name)
        return "net:127.0.0.1:%d" % self.port

    def replug(self, other=None):
        """Points port_path at this printer's pseudo-terminal, or at other's:
        the same port name, now leading to another printer."""
        tmp = self.port_path + ".tmp"
        os.symlink((other or self).pty, tmp)
        os.replace(tmp, self.port_path)

    def _link_com_port(self):
        """Makes COMn lead to port_path, and so to whichever printer replug
        points it at."""
        number = next(_COM_NUMBERS)
        self.port_name = "COM%d" % number
        self.com_link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % number)
        tmp = self.com_link + ".tmp"
        os.symlink(self.port_path, tmp)
        os.replace(tmp, self.com_link)

    def hold(self, held=True):
        """Has the printer send XOFF (held) or XON; returns once it has."""
        word = "xoff" if held else "xon"
        with open(self.hold_path + ".tmp", "w") as f:
            f.write(word)
        os.replace(self.hold_path + ".tmp", self.hold_path)

        def sent():
            try:
                with open(self.hold_path + ".sent") as f:
                    return f.read().strip() == word
            except FileNotFoundError:
                return False
        wait_for(sent, 5, what="the emulator's " + word)

    def set_answers(self, answers):
        """answers: {n: "HEX"}; written whole and renamed into place, so a
        query never reads half a file."""
        tmp = self.answers_path + ".tmp"
        with open(tmp, "w") as f:
            f.write("".join("%d=%s\n" % (n, hex_) for n, hex_ in sorted(answers.items())))
        os.replace(tmp, self.answers_path)

    def set_state(self, state):
        self.set_answers(STATES[state])

    def received(self):
        """Every byte printed so far (status queries excluded)."""
        try:
            with open(self.record_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def wait_received(self, length, timeout=10):
        """Waits until at least length bytes were printed; returns them."""
        return wait_for(lambda: len(self.received()) >= length and self.received(), timeout,
                        what="%d bytes at the emulator" % length)

    def wait_receipts(self, count, timeout=20):
        """Waits until the preview's index lists count drawn receipts (it is
        written after the pictures of each job); returns their paths, oldest
        first."""
        index = os.path.join(self.preview_path, "index.html")

        def listed():
            try:
                with open(index) as f:
                    names = re.findall(r'<img src="([^"]+)"', f.read())
            except FileNotFoundError:
                return None
            return len(names) >= count and names
        names = wait_for(listed, timeout, what="%d drawn receipts" % count)
        return [os.path.join(self.preview_path, n) for n in sorted(names, key=lambda n: (len(n), n))]

    def preview_notes(self):
        """What the drawing could not follow, every job's notes together."""
        notes = []
        for name in sorted(os.listdir(self.preview_path)):
            if name.endswith(".txt"):
                with open(os.path.join(self.preview_path, name)) as f:
                    notes += f.read().splitlines()
        return notes

    def queries(self):
        try:
            with open(self.queries_path) as f:
                return [int(l) for l in f if l.strip()]
        except FileNotFoundError:
            return []

    def stop(self):
        """Ends the emulator; a serial port goes with it, as a USB serial
        adapter pulled out does, while its name stays for replug."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()

    def close(self):
        """Stops the emulator and, under wine, frees its COM port's name."""
        self.stop()
        if self.com_link and os.path.islink(self.com_link):
            os.unlink(self.com_link)


class Cupsd:
    """A private CUPS scheduler through scripts/private-cupsd. Its folder is
    short-named under the system's temporary folder: the socket path must fit
    a Unix socket address."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="cups")
        self.socket = os.path.join(self.dir, "cups.sock")
        self.env = {"CUPS_SERVER": self.socket}
        self.pid = int(self._run("start"))

    def _run(self, *args):
        env = dict(os.environ)
        for name in ("PRINTER", "LPDEST"):
            env.pop(name, None)
        out = subprocess.run([PRIVATE_CUPSD, args[0], self.dir, *args[1:]], env=env,
                             capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError("private-cupsd %s failed: %s" % (" ".join(args), out.stderr))
        return out.stdout.strip()

    def queue(self, name, uri):
        self._run("queue", name, uri)

    def file_queue(self, name):
        """A raw queue printing into a file of its own; returns the file's path."""
        path = os.path.join(self.dir, "out-" + name)
        self.queue(name, "file://" + path)
        return path

    def default(self, name):
        self._run("default", name)

    def reasons(self, name, reasons):
        self._run("reasons", name, reasons)

    def stop(self):
        self._run("stop")
        shutil.rmtree(self.dir, ignore_errors=True)
