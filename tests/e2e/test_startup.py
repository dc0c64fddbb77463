"""Start-up, the single-instance guard, the log, the configuration files and /status."""
import json
import os
import re
import socket
import subprocess
import time

import pytest

from agent import BUILD, PORTS, READY_TIMEOUT, WINDOWS, http_get
from message_boxes import answer_box

DEFAULT_CONFIG = """{
  "allowed_origins": [],
  "logo": null,
  "width_dots": null,
  "retry_every_seconds": null,
  "max_age_hours": null,
  "browser_path": null,
  "html_browser_idle_seconds": null,
  "log_timings": null,
  "ports": null
}"""

STAMP = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "
# Wine names no owner for any connection: the agent says so once, first, and
# serves every local connection.
CANNOT_TELL = ("este sistema no dice de qué usuario es cada conexión local: "
               "se atienden todas, de cualquier usuario")


def own_lines(agent):
    """The log, less the line that says, under wine, that connections cannot be told apart."""
    lines = agent.log_lines()
    if WINDOWS:
        assert lines and lines[0].endswith(CANNOT_TELL), lines
        return lines[1:]
    assert not any(CANNOT_TELL in l for l in lines), lines
    return lines


def hold_ports(ports):
    """Binds 127.0.0.1 on each port, as another program would."""
    held = []
    for p in ports:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", p))
        s.listen(1)
        held.append(s)
    return held


@pytest.mark.windows
def test_status_document_and_start_line(agent):
    agent.start()
    assert agent.port == 8765
    status, headers, body = http_get(8765)
    assert status == 200
    assert body == '{"name":"Corvane","port":8765,"version":"2.0.0"}\n'
    assert headers["access-control-allow-origin"] == "*"
    assert headers["content-type"] == "application/json"
    lines = own_lines(agent)
    assert len(lines) == 1
    assert re.fullmatch(STAMP + "Corvane 2.0.0 escuchando en 127.0.0.1:8765", lines[0])


@pytest.mark.windows
@pytest.mark.parametrize("method,path", [
    ("GET", "/status?x=1"),
    ("POST", "/status"),
    ("OPTIONS", "/status"),
    ("DELETE", "/status?"),
])
def test_status_answers_any_method_and_query(agent, method, path):
    agent.start()
    status, headers, body = http_get(agent.port, path, method)
    assert (status, json.loads(body)["port"]) == (200, 8765)
    assert headers["access-control-allow-origin"] == "*"


@pytest.mark.windows
@pytest.mark.parametrize("path", ["/status/", "/statusx", "/", "/anything"])
def test_other_paths_refuse_plain_http_at_once(agent, path):
    agent.start()
    start = time.monotonic()
    status, _, _ = http_get(agent.port, path, timeout=3)
    assert 400 <= status < 500
    assert time.monotonic() - start < 2


@pytest.mark.windows
def test_taken_port_moves_to_the_next(agent):
    held = hold_ports([8765])
    try:
        agent.start()
        assert agent.port == 8766
        _, _, body = http_get(8766)
        assert json.loads(body)["port"] == 8766
        assert agent.log_lines()[-1].endswith("escuchando en 127.0.0.1:8766")
    finally:
        for s in held:
            s.close()


@pytest.mark.windows
def test_the_ports_setting_names_the_ports_tried(agent):
    agent.write_exe_file("config.json", json.dumps({"ports": "8790-8792"}))
    held = hold_ports([8790])
    try:
        agent.start(wait=False)
        # Not among the default ports: found by its own answer.
        _, _, body = wait_status(8791)
        assert json.loads(body)["port"] == 8791
    finally:
        for s in held:
            s.close()


def wait_status(port, timeout=READY_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return http_get(port, timeout=0.5)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


@pytest.mark.windows
def test_no_free_port_shows_a_box_and_exits_zero(agent):
    held = hold_ports(PORTS)
    try:
        agent.start(wait=False)
        # Under wine the box is read on the screen and closed with Return.
        boxes = answer_box(agent, "Return") if WINDOWS else None
        assert agent.wait_exit() == 0
    finally:
        for s in held:
            s.close()
    text = "No se pudo iniciar: no hay puertos libres en [8765 8766 8767 8768 8769]"
    if WINDOWS:
        assert len(boxes) == 1 and text in boxes[0], boxes
    else:
        assert agent.infos() == [text]
        info = next(c for c in agent.zenity_calls() if "--info" in c)
        assert info[info.index("--title") + 1] == "Corvane"
        assert "--no-markup" in info
    # The data folder was set up before the listener was tried.
    with open(agent.data_path("config.json")) as f:
        assert f.read() == DEFAULT_CONFIG
    assert own_lines(agent) == []


def command_output(agent, *args):
    """Runs the agent with args and returns what it showed: on Linux its
    standard output, under wine the texts of its box (closed with Return)."""
    agent.start(*args, wait=False)
    boxes = answer_box(agent, "Return") if WINDOWS else None
    assert agent.wait_exit() == 0
    if WINDOWS:
        assert len(boxes) == 1, boxes
        [message] = [t for t in boxes[0] if t != "OK"]  # the box's texts, its button's too
        return message.replace("\r\n", "\n")
    with open(agent.stdout_path, encoding="utf-8") as f:
        return f.read()


@pytest.mark.windows
@pytest.mark.parametrize("option", ["--help", "-h"])
def test_help_shows_the_usage_and_the_data_folder_and_starts_nothing(agent, option):
    text = command_output(agent, option)
    assert text.startswith("Uso: corvane [opción]\n"), text
    for line in ["  --genkey [carpeta]", "  -h, --help", "  -v, --version"]:
        assert ("\n" + line) in text, text
    folder = text.rsplit("Carpeta de datos: ", 1)[1].strip()
    if WINDOWS:
        assert folder.lower().endswith("\\corvane"), folder
    else:
        assert folder == agent.data_dir
    # Nothing listens and nothing is logged; the boxes are the only ones.
    for port in PORTS:
        with pytest.raises(OSError):
            http_get(port, timeout=0.5)
    assert agent.log_lines() == []
    assert agent.questions() == [] and agent.infos() == []


@pytest.mark.windows
@pytest.mark.parametrize("option", ["--version", "-v"])
def test_version_shows_what_status_says(agent, option):
    assert command_output(agent, option).strip() == "Corvane 2.0.0"
    assert agent.log_lines() == []


def test_a_terminal_on_standard_error_shows_the_port_too(agent):
    import pty
    master, slave = pty.openpty()
    try:
        proc = subprocess.Popen(agent.command, env=agent.env, cwd=agent.root, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + READY_TIMEOUT
        while not (b"escuchando en" in seen and seen.endswith(b"\n")) and time.monotonic() < deadline:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
        proc.terminate()
        assert proc.wait(timeout=10) == 0
    finally:
        os.close(master)
    assert re.fullmatch(STAMP + r"Corvane 2\.0\.0 escuchando en 127\.0\.0\.1:8765\r?\n", seen.decode()), seen
    # And in the log as always.
    assert re.fullmatch(STAMP + "Corvane 2.0.0 escuchando en 127.0.0.1:8765", agent.log_lines()[0])


def program_start_seconds(agent):
    """What starting any program costs before it runs code of its own: nothing
    to speak of on Linux; under wine a process and its user32 take from a
    fraction of a second to several on a loaded machine, so a Windows program
    that loads user32 and exits at once is timed."""
    if not WINDOWS:
        return 0.0
    start = time.monotonic()
    subprocess.run(["wine", os.path.join(BUILD, "corvane-window-texts.exe"), "no such window"],
                   env=agent.env, capture_output=True, timeout=READY_TIMEOUT)
    return time.monotonic() - start


@pytest.mark.windows
def test_second_instance_exits_at_once_and_writes_nothing(agent):
    agent.start()
    before = agent.log_lines()
    second = type(agent)(os.path.join(agent.root, "second"), keep_data=True)
    second.env = dict(agent.env)  # same APPDATA, so the same log
    before_run = program_start_seconds(second)
    start = time.monotonic()
    second.start(wait=False)
    assert second.wait_exit() == 0
    took = time.monotonic() - start
    # The agent's own part is what it takes beyond starting a program at all,
    # timed just before and just after, as the machine's load comes and goes.
    baseline = max(before_run, program_start_seconds(second))
    assert took < baseline + 2, "took %.2f s, starting a program %.2f s" % (took, baseline)
    assert agent.log_lines() == before
    assert second.zenity_calls() == [] and agent.zenity_calls() == []
    assert agent.proc.poll() is None
    http_get(agent.port)


@pytest.mark.parametrize("sig", ["SIGTERM", "SIGINT"])
def test_stop_signal_ends_with_status_zero(agent, sig):
    import signal
    agent.start()
    assert agent.stop(getattr(signal, sig)) == 0


def test_default_config_file_is_written_byte_for_byte(agent):
    agent.start()
    with open(agent.data_path("config.json"), "rb") as f:
        assert f.read().decode() == DEFAULT_CONFIG
    assert oct(os.stat(agent.data_path("config.json")).st_mode & 0o777) == "0o644"
    assert oct(os.stat(agent.data_path("agent.log")).st_mode & 0o777) == "0o644"


@pytest.mark.windows
def test_installer_values_are_not_pinned_in_the_created_data_file(agent):
    """The file the agent creates sets nothing, so a later roll-out of the
    file beside the executable takes effect on this till too."""
    agent.write_exe_file("config.json", json.dumps({
        "allowed_origins": ["https://*.example.com"], "width_dots": 384,
        "retry_every_seconds": 30, "max_age_hours": 48, "logo": "logo.png",
        "browser_path": "/opt/browser"}))
    agent.start()
    with open(agent.data_path("config.json"), encoding="utf-8") as f:
        assert f.read() == DEFAULT_CONFIG


@pytest.mark.windows
@pytest.mark.parametrize("content", ["", "{", "not json", '{"width_dots": "576"}', "[1,2]"])
def test_damaged_config_files_are_ignored_and_left_untouched(agent, content):
    agent.write_exe_file("config.json", content)
    agent.write_data_file("config.json", content)
    agent.start()
    assert http_get(agent.port)[0] == 200
    for path in (os.path.join(agent.exe_dir, "config.json"), agent.data_path("config.json")):
        with open(path) as f:
            assert f.read() == content


def test_unwritable_data_folder_logs_to_standard_error(agent):
    blocker = os.path.join(agent.root, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("x")
    agent.env["APPDATA"] = blocker  # Corvane cannot be created below a file
    agent.start()
    assert http_get(agent.port)[0] == 200
    assert re.search(STAMP + "Corvane 2.0.0 escuchando en 127.0.0.1:8765", agent.stderr())


def test_listener_is_not_reachable_over_ipv6_loopback(agent):
    agent.start()
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    s.settimeout(1)
    try:
        with pytest.raises(OSError):
            s.connect(("::1", 8765))
    finally:
        s.close()
