"""A machine two people use at once, each with an agent of their own: two
local users made for the test, each running the agent and a headless Chromium
whose page finds its own agent and prints to its own printer, while the
other user's processes are refused. Needs root (to make users and run as
them)."""
import http.server
import json
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import threading
import urllib.parse
import uuid

import pytest

from agent import PORTS, WINDOWS, Agent
from printers import Emulator, wait_for

pytestmark = [
    pytest.mark.skipif(WINDOWS, reason="Linux users; under wine connections cannot be told apart"),
    pytest.mark.skipif(os.geteuid() != 0, reason="making users and running as them needs root"),
    pytest.mark.skipif(shutil.which("useradd") is None or shutil.which("chromium") is None,
                       reason="useradd and chromium are installed by scripts/setup-deps"),
]

# What the page does: the first port whose /status answers 200 is its own
# agent; another user's answers 403 and is passed over. It prints one line to
# the printer named in its address and reports the outcome to the test's server.
PAGE = """<!doctype html><meta charset="utf-8"><title>caja</title><script>
(async () => {
  const q = new URLSearchParams(location.search);
  const seen = [];
  const report = (what) => fetch('/done?' + new URLSearchParams({r: JSON.stringify(what)}));
  for (const port of %(ports)s) {
    let status;
    try { status = (await fetch('http://127.0.0.1:' + port + '/status')).status; }
    catch (e) { seen.push([port, 'none']); continue; }
    seen.push([port, status]);
    if (status !== 200) continue;
    const ws = new WebSocket('ws://127.0.0.1:' + port + '/');
    const answers = [];
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.event === 'challenge') {
        ws.send(JSON.stringify({id: 1, call: 'print', params: {printer: {host: '127.0.0.1',
          port: Number(q.get('printer'))}, data: [{data: q.get('text') + '\\n'}]}}));
      } else if (msg.id === 1) {
        report({seen, port, result: msg.result, error: msg.error});
        ws.close();
      }
    };
    ws.onerror = () => report({seen, port, error: 'websocket'});
    return;
  }
  report({seen, error: 'no agent'});
})();
</script>"""


class PageServer:
    """Serves PAGE on 127.0.0.2 and keeps what each page reports."""

    def __init__(self):
        reports = self.reports = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlparse(self.path)
                if url.path == "/done":
                    reports.append(json.loads(urllib.parse.parse_qs(url.query)["r"][0]))
                    body = b"ok"
                else:
                    body = (PAGE % {"ports": json.dumps(PORTS)}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.2", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def origin(self):
        return "http://127.0.0.2:%d" % self.port

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


@pytest.fixture(scope="module")
def users():
    """Two system users of the test's own, removed afterwards."""
    names = ["cvt%s-%s" % (uuid.uuid4().hex[:6], who) for who in ("a", "b")]
    made = []
    try:
        for name in names:
            subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", name], check=True, capture_output=True)
            made.append(name)
        yield [pwd.getpwnam(n) for n in names]
    finally:
        for name in made:
            subprocess.run(["userdel", name], capture_output=True)


@pytest.fixture
def home():
    """A folder every user may enter, each user's own inside it."""
    folder = tempfile.mkdtemp(prefix="corvane-users-")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def as_user(user):
    def drop():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return drop


class UserAgent:
    """The agent installed for one user, run as that user."""

    def __init__(self, user, folder, page_origin):
        self.user = user
        self.agent = Agent(folder)
        self.agent.write_exe_file("config.json", json.dumps({"allowed_origins": [page_origin]}))
        self.agent.env.update({"HOME": folder, "USER": user.pw_name, "LOGNAME": user.pw_name})
        self.agent.preexec_fn = as_user(user)
        for dirpath, _, files in os.walk(folder):
            os.chown(dirpath, user.pw_uid, user.pw_gid)
            for f in files:
                os.chown(os.path.join(dirpath, f), user.pw_uid, user.pw_gid)

    def start(self):
        # Its /status answers only its own user, not this test: the log says when it listens.
        self.agent.start(wait=False)
        line = wait_for(lambda: [l for l in self.agent.log_lines() if "escuchando en" in l],
                        timeout=30, what="%s's agent to listen" % self.user.pw_name)[-1]
        self.port = int(line.rsplit(":", 1)[1])
        return self

    def stop(self):
        self.agent.kill()


def browse(user, folder, url, server, timeout=60):
    """Opens url in a headless Chromium run as user until its page reports."""
    profile = os.path.join(folder, "chromium")
    os.makedirs(profile, exist_ok=True)
    os.chown(profile, user.pw_uid, user.pw_gid)
    before = len(server.reports)
    proc = subprocess.Popen(
        ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--user-data-dir=" + profile, url],
        env={"PATH": os.environ["PATH"], "HOME": folder}, preexec_fn=as_user(user),
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: len(server.reports) > before, timeout=timeout, what="%s's page" % user.pw_name)
        return server.reports[before]
    finally:
        proc.kill()
        proc.wait()


def raw_exchange(port, request, user):
    """What a process of user gets for one raw HTTP request to port."""
    code = ("import socket,sys\n"
            "s=socket.create_connection(('127.0.0.1',%d),timeout=10)\n"
            "s.sendall(sys.stdin.buffer.read())\n"
            "out=b''\n"
            "while True:\n"
            "  d=s.recv(4096)\n"
            "  if not d: break\n"
            "  out+=d\n"
            "sys.stdout.buffer.write(out)\n" % port)
    return subprocess.run(["/usr/bin/python3", "-c", code], input=request, capture_output=True, timeout=30,
                          preexec_fn=as_user(user), check=True).stdout


def test_each_users_page_reaches_its_own_agent_and_printer(users, home):
    server = PageServer()
    a_user, b_user = users
    printers = {u.pw_name: Emulator(os.path.join(home, "printer-" + u.pw_name)) for u in users}
    agents = []
    try:
        a = UserAgent(a_user, os.path.join(home, "a"), server.origin).start()
        agents.append(a)
        b = UserAgent(b_user, os.path.join(home, "b"), server.origin).start()
        agents.append(b)
        # The guard is each user's own: both run, the second on the next port.
        assert (a.port, b.port) == (8765, 8766)

        for who, agent, other in ((a_user, a, b), (b_user, b, a)):
            url = "%s/?%s" % (server.origin, urllib.parse.urlencode(
                {"printer": printers[who.pw_name].port, "text": "VENTA DE " + who.pw_name}))
            report = browse(who, os.path.join(home, "a" if agent is a else "b"), url, server)
            assert report.get("port") == agent.port, report
            assert report["result"]["state"] == "printed", report
            # A's page found its own agent first; B's was told 403 by A's first.
            assert report["seen"][:2] == ([[8765, 200]] if agent is a else [[8765, 403], [8766, 200]]), report
        for u in users:
            assert printers[u.pw_name].received().endswith(("VENTA DE %s\n" % u.pw_name).encode())

        # A process of B's at A's port: 403 on /status, nothing else, nothing asked or printed.
        printed = printers[a_user.pw_name].received()
        status = raw_exchange(a.port, b"GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", b_user)
        assert status.startswith(b"HTTP/1.1 403 Forbidden\r\n"), status
        assert a_user.pw_name.encode() not in status and b"Corvane" not in status
        handshake = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     b"Origin: " + server.origin.encode() + b"\r\n"
                     b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        assert raw_exchange(a.port, handshake, b_user) == b""
        assert printers[a_user.pw_name].received() == printed
        assert a.agent.questions() == [] and b.agent.questions() == []
        # This test's own process is another user for both.
        with socket.create_connection(("127.0.0.1", b.port), timeout=10) as s:
            s.sendall(b"GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            assert s.recv(64).startswith(b"HTTP/1.1 403")
        assert [l for l in a.agent.log_lines() if "otro usuario" in l][:1], a.agent.log_lines()
    finally:
        for agent in agents:
            agent.stop()
        for p in printers.values():
            p.stop()
        server.stop()
