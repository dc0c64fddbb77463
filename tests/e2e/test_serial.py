"""Printers on a serial port, through the real agent: the printer emulator on a
pseudo-terminal stands for the printer, with its status answers, its flow
control and its cable. Under wine the agent reaches the emulator as a COM
port (printers.Emulator.port_name)."""
import json

import pytest

from agent import WINDOWS
from printers import STATES, wait_for
from test_queue import fast_retries, next_event, text_job
from wsclient import call, connect, run

pytestmark = pytest.mark.windows


def status_of(ws, target):
    return call(ws, "printers.status", {"printer": target})


def test_a_ticket_and_its_status_go_over_the_serial_line(agent, emulator_factory):
    printer = emulator_factory(serial=True, baud=115200)
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        status = (await status_of(ws, printer.target))["result"]
        assert status == {"printer": printer.port_name, "state": "ok", "online": True, "warning": "",
                          "detail": "", "key": printer.key}
        job = (await call(ws, "print", text_job(printer.target, "Año 2027 · 12,50 €\n", "mesa 4"), timeout=15))
        assert (job["result"]["state"], job["result"]["printer"]) == ("printed", printer.key)
        printer.set_state("paper_out")
        status = (await status_of(ws, printer.target))["result"]
        assert (status["state"], status["detail"]) == ("paper_out", "sin papel")
        await ws.close()
    run(scenario())
    # Code page 858 for the accents and the euro sign, every byte as sent.
    assert printer.wait_received(19) == "Año 2027 · 12,50 €\n".encode("cp858")


def test_a_printer_holding_its_line_fails_the_attempt_and_prints_once_it_lets_go(agent, emulator_factory):
    fast_retries(agent)
    printer = emulator_factory(serial=True)
    printer.hold(True)
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        first = (await call(ws, "print", text_job(printer.target, "TICKET-1\n"), timeout=15))["result"]
        assert (first["state"], first["attempts"], first["error"]) == \
            ("queued", 1, "la impresora no acepta datos (apagada o detenida)")
        assert printer.received() == b""
        printer.hold(False)
        ev = await next_event(ws, lambda ev: ev["state"] == "printed", timeout=20)
        assert ev["id"] == first["id"] and ev["printer"] == printer.key
        await ws.close()
    run(scenario())
    assert printer.wait_received(9) == b"TICKET-1\n"


def test_a_printer_that_never_answers_status_still_prints(agent, emulator_factory):
    printer = emulator_factory(serial=True)
    printer.set_answers({})
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        status = (await status_of(ws, printer.target))["result"]
        assert (status["state"], status["detail"]) == ("ok", "conectada (sin información de estado)")
        job = (await call(ws, "print", text_job(printer.target, "SIN ESTADO\n"), timeout=15))["result"]
        assert job["state"] == "printed"
        await ws.close()
    run(scenario())
    assert printer.wait_received(11) == b"SIN ESTADO\n"
    assert printer.queries() == [1, 1]  # asked once per probe, nothing more


def test_a_port_removed_mid_job_keeps_the_job_for_the_printer_plugged_back(agent, emulator_factory):
    fast_retries(agent)
    slow = emulator_factory(serial=True, baud=19200)
    agent.start()
    # More than the pseudo-terminal holds, so the job is still going when
    # the cable goes: about 15 s at this speed.
    job = bytes(range(32, 127)) * 330

    async def scenario():
        ws, _ = await connect(agent.port)
        await ws.send(json.dumps({"id": 1, "call": "print", "params": {
            "printer": slow.target, "data": [{"format": "hex", "data": job.hex()}]}}))
        wait_for(lambda: len(slow.received()) > 1000, 10, what="the job under way")
        slow.stop()
        reply = None
        while reply is None:
            msg = json.loads(await ws.recv())
            reply = msg.get("result")
        assert (reply["state"], reply["attempts"], reply["error"]) == \
            ("queued", 1, "el puerto serie %s se desconectó" % slow.port_name)
        # The same port name leads to a printer again.
        back = emulator_factory(serial=True)
        slow.replug(back)
        ev = await next_event(ws, lambda ev: ev["state"] == "printed", timeout=20)
        assert ev["id"] == reply["id"]
        await ws.close()
        return back
    back = run(scenario())
    assert 1000 < len(slow.received()) < len(job)
    assert back.wait_received(len(job)) == job


def test_what_cannot_be_a_serial_printer_is_refused_or_waits_with_its_reason(agent, tmp_path):
    agent.start()
    note = tmp_path / "notes.txt"
    note.write_text("keep me")

    async def scenario():
        ws, _ = await connect(agent.port)
        bad = await call(ws, "print", text_job({"serial": "/dev/ttyS0", "baud": 12345}, "x"))
        assert bad["error"].startswith("velocidad de puerto serie no admitida: 12345 baudios (se admiten 1200,")
        bad = await call(ws, "print", text_job({"serial": "/dev/ttyS0", "flow": "dtr"}, "x"))
        assert bad["error"] == "control de flujo desconocido: dtr (se admiten none, rtscts y xonxoff)"
        if WINDOWS:
            # Only COM1..COM256 is ever opened: the note, even by the name
            # wine gives it, and a disk are no port.
            on_z = "Z:" + str(note).replace("/", "\\")
            cases = [("COM250", "not_found", "puerto serie no encontrado: COM250")] + [
                (port, "not_found", "puerto serie no encontrado: " + port)
                for port in (str(note), on_z, "\\\\.\\PhysicalDrive0")]
        else:
            cases = [("/dev/ttyNOPE9", "not_found", "puerto serie no encontrado: /dev/ttyNOPE9"),
                     (str(note), "error", "no es un puerto serie: %s" % note)]
        for port, state, detail in cases:
            status = (await status_of(ws, {"serial": port}))["result"]
            assert (status["state"], status["detail"], status["online"]) == (state, detail, False)
            job = (await call(ws, "print", text_job({"serial": port}, "x"), timeout=15))["result"]
            assert (job["state"], job["error"]) == ("queued", detail)
        await ws.close()
    run(scenario())
    assert note.read_text() == "keep me"
