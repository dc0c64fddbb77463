"""Printer listing and status, through a private CUPS and network printer emulators."""
import subprocess

import pytest

from printers import wait_for
from wsclient import call, connect, run


def calls(agent, requests):
    """Sends (method, params) pairs one after another on one connection; returns the replies."""
    async def scenario():
        ws, _ = await connect(agent.port)
        out = [await call(ws, method, params, id=i) for i, (method, params) in enumerate(requests)]
        await ws.close()
        return out
    return run(scenario())


@pytest.mark.windows
def test_find_lists_the_queues_in_cups_order_and_get_default(agent, cupsd):
    for name in ("Zeta", "caja", "Alfa_2"):
        cupsd.file_queue(name)
    cupsd.default("caja")
    agent.start()
    found, default = calls(agent, [("printers.find", None), ("printers.getDefault", None)])
    listed = subprocess.run(["lpstat", "-e"], env={**agent.env}, capture_output=True, text=True,
                            check=True).stdout.split()
    assert sorted(listed) == sorted(["Zeta", "caja", "Alfa_2"])
    assert spooler_part(found) == {"id": 0, "result": listed}
    assert default == {"id": 1, "result": "caja"}


def spooler_part(found):
    """The spooler's printers of a printers.find result. The serial ports and
    USB printers this machine has follow them, each a target object."""
    result = found["result"]
    names = [p for p in result if isinstance(p, str)]
    wired = result[len(names):]
    assert all(isinstance(p, dict) and isinstance(p["name"], str) and
               sorted(p) in (["name", "serial"], ["name", "usb"]) for p in wired), result
    return {"id": found["id"], "result": names}


def test_without_queues_or_default(agent, cupsd):
    agent.start()
    found, default, status = calls(agent, [("printers.find", None), ("printers.getDefault", None),
                                           ("printers.status", {"printer": ""})])
    assert spooler_part(found)["result"] == []
    assert default == {"id": 1, "error": "no hay impresora predeterminada"}
    assert status["result"] == {"printer": "", "state": "not_found", "online": False, "warning": "",
                                "detail": "no hay impresora predeterminada", "key": "win:"}


def test_without_a_spooler_there_are_no_printers(agent, tmp_path):
    agent.env["CUPS_SERVER"] = str(tmp_path / "no-cupsd.sock")
    agent.start()
    found, default = calls(agent, [("printers.find", None), ("printers.getDefault", None)])
    assert spooler_part(found) == {"id": 0, "result": []}
    assert default == {"id": 1, "error": "no hay impresora predeterminada"}


def test_no_default_destination_among_queues(agent, cupsd):
    cupsd.file_queue("Caja")
    agent.start()
    (default,) = calls(agent, [("printers.getDefault", None)])
    assert default == {"id": 0, "error": "no hay impresora predeterminada"}


@pytest.mark.windows
def test_unknown_printer_is_not_found(agent, cupsd):
    cupsd.file_queue("Caja")
    agent.start()
    (status,) = calls(agent, [("printers.status", {"printer": "NoExiste"})])
    st = status["result"]
    assert (st["printer"], st["state"], st["online"]) == ("NoExiste", "not_found", False)
    assert st["detail"].startswith("impresora no encontrada: ")
    assert "raw" not in st


@pytest.mark.parametrize("reasons,state,detail,raw", [
    ("media-empty", "paper_out", "sin papel", 0x10),
    ("door-open", "cover_open", "tapa abierta", 0x400000),
    ("media-jam", "paper_jam", "atasco de papel", 0x08),
    ("offline-report", "offline", "impresora desconectada o apagada", 0x80),
])
def test_forced_state_reasons_map_to_states(agent, cupsd, reasons, state, detail, raw):
    cupsd.file_queue("Caja")
    agent.start()
    cupsd.reasons("Caja", reasons)
    (forced,) = calls(agent, [("printers.status", {"printer": "Caja"})])
    assert forced["result"] == {"printer": "Caja", "state": state, "online": False, "warning": "",
                                "detail": detail, "raw": raw, "key": "win:caja"}
    cupsd.reasons("Caja", "none")
    (cleared,) = calls(agent, [("printers.status", {"printer": "caja"})])
    assert cleared["result"]["state"] == "ok" and cleared["result"]["online"] is True


@pytest.mark.windows
@pytest.mark.parametrize("state,expected", [
    ("ok", {"state": "ok", "online": True, "warning": "", "detail": ""}),
    ("paper_out", {"state": "paper_out", "online": False, "warning": "", "detail": "sin papel"}),
])
def test_network_printer_status(agent, emulator, state, expected):
    emulator.set_state(state)
    agent.start()
    (status,) = calls(agent, [("printers.status", {"printer": emulator.target})])
    assert status["result"] == {"printer": "127.0.0.1:%d" % emulator.port, **expected,
                                "key": "net:127.0.0.1:%d" % emulator.port}
    wait_for(lambda: emulator.queries() == [1, 2, 4], what="one query each for 1, 2 and 4")


def test_printer_given_as_a_number_answers_the_default_printer(agent, cupsd):
    cupsd.file_queue("Caja")
    cupsd.file_queue("Otra")
    cupsd.default("Otra")
    cupsd.reasons("Otra", "media-jam")
    agent.start()
    (status,) = calls(agent, [("printers.status", {"printer": 42})])
    assert status == {"id": 0, "result": {"printer": "Otra", "state": "paper_jam", "online": False,
                                          "warning": "", "detail": "atasco de papel", "raw": 8,
                                          "key": "win:"}}
