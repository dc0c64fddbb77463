"""The tray as a desktop panel sees it: the real agent in a private D-Bus
session with a StatusNotifier watcher of the tests' own; the menu is read with
com.canonical.dbusmenu GetLayout and clicked through its Event method."""
import json
import os
import subprocess

import pytest

from desktop import Desktop
from printers import wait_for
from tray_ticket import expected_test_ticket
from wsclient import call, connect, run

TICKET_QUEUED = "El ticket de prueba quedó en cola: %s. Se reintentará automáticamente."
READY = "Corvane está listo para imprimir (puerto %d)"
RUNNING = "Corvane ya se está ejecutando"
REMOVE = "¿Quitar el permiso de:\n\n%s\n\nVolverá a preguntar la próxima vez que intente imprimir."
AUTOSTART = "Iniciar con la sesión"


@pytest.fixture(scope="module")
def desktop(tmp_path_factory):
    d = Desktop(tmp_path_factory.mktemp("desktop"))
    yield d
    d.stop()


@pytest.fixture
def tray(agent, desktop):
    """A client of the agent's tray; the agent is started by the test."""
    return desktop.install_tray(agent)


def start(agent, tray):
    agent.start()
    return tray.connect()


def sites(tray):
    return tray.layout().find("Sitios permitidos").shown()


def test_the_whole_menu_as_built(agent, tray):
    start(agent, tray)
    menu = tray.layout()
    assert menu.shown() == [
        "Corvane v2.0.0 · puerto %d" % agent.port, "Cola de impresión: vacía", "-",
        "Imprimir ticket de prueba", "Estado de las impresoras", "Sitios permitidos", AUTOSTART,
        "Abrir carpeta de datos", "-", "Salir"]
    # Panels show the title where other icons have a tooltip.
    assert tray.prop("Title") == "Corvane 2.0.0 — puerto %d" % agent.port
    enabled = {c.label: c.enabled for c in menu.children if c.type != "separator"}
    assert enabled == {"Corvane v2.0.0 · puerto %d" % agent.port: False, "Cola de impresión: vacía": False,
                       "Imprimir ticket de prueba": True, "Estado de las impresoras": True,
                       "Sitios permitidos": True, AUTOSTART: True, "Abrir carpeta de datos": True,
                       "Salir": True}
    placeholder = menu.find("Sitios permitidos").children
    assert [(c.label, c.enabled, c.visible) for c in placeholder] == [("(ninguno todavía)", False, True)]
    check = menu.find(AUTOSTART)
    assert (check.toggle_type, check.toggle_state) == ("checkmark", 0)


def test_queue_title_follows_new_and_stored_jobs(agent, tray):
    start(agent, tray)
    dead = {"host": "127.0.0.1", "port": 9}  # nothing listens: the jobs stay queued

    async def two_jobs():
        ws, _ = await connect(agent.port)
        for n in range(2):
            await call(ws, "print", {"printer": dead, "data": [{"data": "JOB %d\n" % n}]}, id=n, timeout=15)
        await ws.close()
    run(two_jobs())
    tray.wait_layout(lambda m: m.find("Cola de impresión: 2 pendiente(s)"), what="two pending")
    agent.restart()
    tray.connect()
    tray.wait_layout(lambda m: m.find("Cola de impresión: 2 pendiente(s)"), what="two stored jobs")


def test_test_ticket_prints_on_the_default_cups_queue(agent, cupsd, emulator, tray):
    cupsd.queue("Otra", "file:///dev/null")
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.default("Caja")
    start(agent, tray)
    tray.click("Imprimir ticket de prueba")
    expected = expected_test_ticket()
    assert emulator.wait_received(len(expected)).hex(" ") == expected.hex(" ")
    tray.wait_notification("Ticket de prueba impreso en Caja")
    tray.click("Salir")
    assert agent.wait_exit() == 0
    assert agent.infos() == []


def test_test_ticket_without_a_default_printer_says_why(agent, cupsd, tray):
    start(agent, tray)
    tray.click("Imprimir ticket de prueba")
    tray.wait_notification(TICKET_QUEUED % "no hay impresora predeterminada")
    tray.wait_layout(lambda m: m.find("Cola de impresión: 1 pendiente(s)"), what="the ticket in the queue")
    assert agent.infos() == []


def test_the_first_start_says_it_is_ready_and_a_later_start_says_it_runs(agent, tray, desktop):
    start(agent, tray)
    tray.wait_notification(READY % agent.port)
    (shown,) = [n for n in desktop.notifications() if n["pid"] == agent.proc.pid]
    assert (shown["app"], shown["summary"]) == ("Corvane", "Corvane")
    assert shown["icon"] == os.path.join(agent.exe_dir, "icons", "corvane.png")

    # Started again from the menu: the new process ends at once, the running one says so.
    again = subprocess.run(agent.command, env=agent.env, cwd=agent.root, timeout=10,
                           stdin=subprocess.DEVNULL, capture_output=True)
    assert again.returncode == 0, again.stderr
    tray.wait_notification(RUNNING)

    # The next start of the same version only answers later starts.
    agent.restart()
    tray.connect()
    assert subprocess.run(agent.command, env=agent.env, cwd=agent.root, timeout=10,
                          stdin=subprocess.DEVNULL).returncode == 0
    tray.wait_notification(RUNNING)
    assert tray.notifications() == [RUNNING]


def test_a_failing_job_marks_the_icon_and_can_be_cancelled_from_the_menu(agent, cupsd, emulator, tray):
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.reasons("Caja", "media-empty")
    start(agent, tray)
    assert tray.prop("IconName") == "corvane"

    async def job():
        ws, _ = await connect(agent.port)
        await call(ws, "print", {"printer": "Caja", "data": [{"data": "VENTA 1\n"}]}, timeout=15)
        await ws.close()
    run(job())
    wait_for(lambda: tray.prop("IconName") == "corvane-warning", what="the warning icon")
    assert tray.prop("Title") == "1 trabajo sin imprimir: Caja — sin papel"
    queue = tray.wait_layout(lambda m: m.find("Cola de impresión: 1 pendiente(s)"), what="the job in the queue")
    assert queue.enabled
    assert queue.shown() == ["Reintentar todos", "-", "Caja · hace menos de 1 min · sin papel"]
    assert queue.children[-1].shown() == ["Reintentar ahora", "Cancelar"]

    tray.click("Cancelar")
    wait_for(lambda: tray.prop("IconName") == "corvane", what="the plain icon again")
    assert tray.prop("Title") == "Corvane 2.0.0 — puerto %d" % agent.port
    queue = tray.wait_layout(lambda m: m.find("Cola de impresión: vacía"), what="the queue empty")
    assert not queue.enabled
    assert queue.shown() == ["Reintentar todos", "-"]
    assert emulator.received() == b""


def test_status_report_lists_the_cups_printers(agent, cupsd, emulator, tray):
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.queue("Cocina", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.queue("Barra", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.reasons("Cocina", "media-empty")
    cupsd.reasons("Barra", "media-low")
    start(agent, tray)
    tray.click("Estado de las impresoras")
    infos = wait_for(agent.infos, what="the report")
    assert len(infos) == 1
    lines = infos[0].split("\n")
    assert lines[-1] == ""
    assert sorted(lines[:-1]) == sorted(["✔  Caja", "✖  Cocina — sin papel", "✔  Barra  (poco papel)"])


def test_permission_answers_add_marked_sites_at_the_end(agent, tray):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://b.example": True,
                                                                  "https://a.example": False}}))
    agent.set_answers(["yes", "no"])
    start(agent, tray)
    assert sites(tray) == ["✖ https://a.example", "✔ https://b.example"]

    async def ask(origin):
        ws, _ = await connect(agent.port, origin=origin)
        await call(ws, "printers.subscribe", {"printers": []}, timeout=15)
        await ws.close()
    run(ask("https://z.example"))
    run(ask("https://c.example"))
    tray.wait_layout(lambda m: len(m.find("Sitios permitidos").shown()) == 4, what="two new sites")
    assert sites(tray) == ["✖ https://a.example", "✔ https://b.example", "✔ https://z.example",
                           "✖ https://c.example"]


def test_removing_a_site_asks_first(agent, tray):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://a.example": True}}))
    agent.set_answers(["no", "yes"])
    start(agent, tray)
    tray.click("✔ https://a.example")
    wait_for(lambda: len(agent.questions()) == 1, what="the first question")
    assert sites(tray) == ["✔ https://a.example"]
    with open(agent.data_path("origins.json")) as f:
        assert "https://a.example" in json.load(f)["allowed"]

    # No was answered: the watcher waits again for the next click.
    tray.click_until("✔ https://a.example", lambda: len(agent.questions()) == 2)
    tray.wait_layout(lambda m: m.find("Sitios permitidos").shown() == [], what="the site hidden")
    with open(agent.data_path("origins.json")) as f:
        assert json.load(f)["allowed"] == {}
    assert agent.questions() == [REMOVE % "https://a.example"] * 2


def test_autostart_on_and_off(agent, tray, desktop):
    entry = os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart", "Corvane.desktop")

    def mark():
        return tray.layout().find(AUTOSTART).toggle_state
    start(agent, tray)
    tray.click(AUTOSTART)
    tray.wait_layout(lambda m: m.find(AUTOSTART).toggle_state == 1, what="the mark")
    with open(wait_for(lambda: os.path.exists(entry) and entry, what="the entry")) as f:
        lines = f.read().splitlines()
    assert 'Exec="%s"' % agent.exe in lines
    tray.click_until(AUTOSTART, lambda: mark() == 0)
    wait_for(lambda: not os.path.exists(entry), what="the entry removed")
    # The next start reads the setting back.
    tray.click_until(AUTOSTART, lambda: mark() == 1)
    wait_for(lambda: os.path.exists(entry), what="the entry again")
    agent.restart()
    tray.connect()
    assert mark() == 1
    # A click before the restarted agent takes clicks is dropped, as above.
    tray.click_until(AUTOSTART, lambda: mark() == 0)
    wait_for(lambda: not os.path.exists(entry), what="the entry removed again")


def test_quit_ends_with_status_zero_but_not_while_a_box_is_open(agent, tray):
    hold = os.path.join(agent.bin_dir, "hold")
    open(hold, "w").close()
    start(agent, tray)
    tray.click("Estado de las impresoras")
    wait_for(lambda: len(agent.infos()) == 1, what="the open box")
    tray.click("Salir")  # dropped: the loop is busy with the box
    os.remove(hold)
    # The loop waits again; a new click opens a new box, so the earlier one did not quit.
    tray.click_until("Estado de las impresoras", lambda: len(agent.infos()) >= 2)
    assert agent.proc.poll() is None
    tray.click_until("Salir", lambda: agent.proc.poll() is not None)
    assert agent.wait_exit() == 0


def test_sigterm_with_a_tray_ends_with_status_zero(agent, tray):
    start(agent, tray)
    assert agent.stop() == 0
