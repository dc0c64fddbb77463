"""Runs a command beside a real agent installation for the JavaScript tests.

Starts, with the end-to-end fixtures: a private cupsd whose queue "Caja" (the
default) prints to a printer emulator, a second emulator reached directly over
TCP, a third on a serial port (a pseudo-terminal), a key pair from `corvane
--genkey` installed as the agent's trusted key, a config.json beside the agent
that lets in the web sites on ALLOWED_HOST without a question, and the agent
itself. The command gets the address of a small control server in
CORVANE_TEST_CONTROL, through which tests read what the fixtures saw, set the
printers' answers, and stop or start the agent. Everything is stopped by its
PID at the end.

Usage: harness.py BUILD_DIR COMMAND...
"""
import base64
import glob
import json
import os
import subprocess
import sys
import tempfile
import termios
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
os.environ["CORVANE_BUILD"] = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from agent import Agent  # noqa: E402
from printers import Cupsd, Emulator  # noqa: E402

# An address of 127.0.0.0/8 that the agent treats as any web site but for
# its configured pattern.
ALLOWED_HOST = "127.0.0.6"

# The baud rates a serial port's line is read back as (termios's B1200 to
# B230400).
BAUDS = (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)


def serial_line(path):
    """{"baud", "flow"} of the serial port at path, as the agent last set it."""
    deadline = time.monotonic() + 10
    while True:
        try:
            fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            break
        except OSError:
            # Held by the agent, which has the port for itself alone while
            # it prints (no one but root opens it then).
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)
    try:
        iflag, _, cflag, _, _, ospeed, _ = termios.tcgetattr(fd)
    finally:
        os.close(fd)
    baud = next((b for b in BAUDS if getattr(termios, "B%d" % b) == ospeed), None)
    if cflag & termios.CRTSCTS:
        flow = "rtscts"
    elif iflag & termios.IXON:
        flow = "xonxoff"
    else:
        flow = "none"
    return {"baud": baud, "flow": flow}


class Fixtures:
    def __init__(self, root):
        self.root = root
        self.agent = Agent(os.path.join(root, "agent"))
        self.cupsd = Cupsd()
        self.agent.env.update(self.cupsd.env)
        self.till = Emulator(os.path.join(root, "till"))
        self.net = Emulator(os.path.join(root, "net"))
        self.serial = Emulator(os.path.join(root, "serial"), serial=True)
        self.cupsd.queue("Caja", "socket://127.0.0.1:%d" % self.till.port)
        self.cupsd.default("Caja")
        self.keys_dir = os.path.join(root, "keys")
        os.makedirs(self.keys_dir)
        subprocess.run([self.agent.exe, "--genkey", self.keys_dir], env=self.agent.env,
                       check=True, timeout=30)
        trusted = glob.glob(os.path.join(self.keys_dir, "*.trusted_keys.json"))[0]
        with open(trusted) as f:
            self.key_id = json.load(f)[0]["id"]
            f.seek(0)
            self.agent.write_exe_file("trusted_keys.json", f.read())
        self.key_file = os.path.join(self.keys_dir, "corvane-%s.private.pem" % self.key_id)
        self.agent.write_exe_file("config.json", json.dumps(
            {"allowed_origins": ["http://%s:*" % ALLOWED_HOST]}))
        self.agent.start()

    def info(self):
        return {
            "port": self.agent.port,
            "keyId": self.key_id,
            "keyFile": self.key_file,
            "queue": "Caja",
            "net": {"host": "127.0.0.1", "port": self.net.port},
            "serial": self.serial.pty,
            "allowedHost": ALLOWED_HOST,
            "dataDir": self.agent.data_dir,
            "artifacts": os.environ.get("CORVANE_ARTIFACTS", ""),
        }

    def emulator(self, name):
        return {"till": self.till, "net": self.net, "serial": self.serial}[name]

    def stop(self):
        for stop in (self.agent.kill, self.till.stop, self.net.stop, self.serial.stop, self.cupsd.stop):
            try:
                stop()
            except Exception as e:  # noqa: BLE001 - clean up the rest regardless
                print("harness: clean-up: %s" % e, file=sys.stderr)


def control_handler(fx):
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, value, status=200):
            body = json.dumps(value).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def body(self):
            n = int(self.headers.get("Content-Length") or 0)
            return json.loads(self.rfile.read(n) or b"null")

        def do_GET(self):
            with lock:
                parts = self.path.strip("/").split("/")
                if parts == ["info"]:
                    return self.reply(fx.info())
                if parts == ["questions"]:
                    return self.reply(fx.agent.questions())
                if parts == ["serial", "line"]:
                    return self.reply(serial_line(fx.serial.pty))
                if len(parts) == 2 and parts[0] == "received":
                    data = fx.emulator(parts[1]).received()
                    return self.reply(base64.b64encode(data).decode())
                self.reply({"error": "unknown path"}, 404)

        def do_POST(self):
            with lock:
                parts = self.path.strip("/").split("/")
                if parts == ["answers"]:
                    fx.agent.set_answers(self.body())
                elif parts == ["agent", "stop"]:
                    fx.agent.stop()
                elif parts == ["agent", "start"]:
                    fx.agent.start()
                elif len(parts) == 2 and parts[0] == "state":
                    fx.emulator(parts[1]).set_state(self.body())
                elif len(parts) == 2 and parts[0] == "answers":
                    fx.emulator(parts[1]).set_answers({int(n): hex_ for n, hex_ in self.body().items()})
                elif parts == ["serial", "hold"]:
                    fx.serial.hold(self.body())
                else:
                    return self.reply({"error": "unknown path"}, 404)
                self.reply(fx.info())

    return Handler


def main():
    command = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="corvane-js-") as root:
        fx = Fixtures(root)
        server = ThreadingHTTPServer(("127.0.0.1", 0), control_handler(fx))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            env = dict(os.environ)
            env["CORVANE_TEST_CONTROL"] = "http://127.0.0.1:%d" % server.server_address[1]
            return subprocess.run(command, env=env).returncode
        finally:
            server.shutdown()
            fx.stop()


if __name__ == "__main__":
    sys.exit(main())
