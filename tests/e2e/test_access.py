"""The origin gate with its remembered answers, signed authentication and --genkey."""
import asyncio
import base64
import glob
import json
import os
import re
import shutil
import subprocess
import time

import pytest

from agent import WINDOWS
from message_boxes import answer_box
from wsclient import call, connect, openssl_sign, reply, run

QUESTION = ("El sitio web:\n\n%s\n\nquiere imprimir a través de Corvane.\n\n"
            "¿Permitir siempre este sitio?")
GATED = ("printers.subscribe", {"printers": []})


async def gated_call(port, origin, id=1):
    ws, _ = await connect(port, origin=origin)
    try:
        return await call(ws, *GATED, id=id, timeout=30)
    finally:
        await ws.close()


async def question_shown(agent, origin):
    """Waits up to 10 s for the box asking about origin, the only one so far."""
    for _ in range(200):
        if agent.questions():
            break
        await asyncio.sleep(0.05)
    assert agent.questions() == [QUESTION % origin]


def test_two_connections_share_one_question(agent):
    agent.set_answers(["sleep:1:yes"])
    agent.start()

    async def scenario():
        return await asyncio.gather(gated_call(agent.port, "https://pos.example"),
                                    gated_call(agent.port, "https://pos.example"))
    assert [r.get("result") for r in run(scenario())] == [True, True]
    assert agent.questions() == [QUESTION % "https://pos.example"]
    call_args = agent.zenity_calls()[0]
    assert call_args[call_args.index("--title") + 1] == "Corvane"


def test_a_second_origin_waits_while_another_question_is_open(agent):
    agent.set_answers(["sleep:2:yes", "no"])
    agent.start()

    async def scenario():
        first = asyncio.ensure_future(gated_call(agent.port, "https://uno.example"))
        await question_shown(agent, "https://uno.example")
        second = asyncio.ensure_future(gated_call(agent.port, "https://dos.example", id=2))
        done, _ = await asyncio.wait([first, second], return_when=asyncio.FIRST_COMPLETED)
        # The second box opens only once the first is answered, so the first
        # reply is never behind the second.
        assert first in done
        return await first, await second
    one, two = run(scenario())
    assert one.get("result") is True
    assert two["error"] == "sitio no autorizado: https://dos.example"
    assert agent.questions() == [QUESTION % "https://uno.example", QUESTION % "https://dos.example"]


def test_a_stored_answer_does_not_wait_for_another_sites_box(agent):
    """While a new site's box is open (nobody answers it for 6 s), a site
    with a stored answer and one the configuration allows are answered at once."""
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://yes.example": True,
                                                                  "https://no.example": False}}))
    agent.write_exe_file("config.json", json.dumps({"allowed_origins": ["https://pos.example"]}))
    agent.set_answers(["sleep:6:yes"])
    agent.start()

    async def scenario():
        asking = asyncio.ensure_future(gated_call(agent.port, "https://new.example"))
        await question_shown(agent, "https://new.example")
        start = time.monotonic()
        answers = await asyncio.gather(*[gated_call(agent.port, o, id=2) for o in
                                         ("https://yes.example", "https://no.example", "https://pos.example")])
        took = time.monotonic() - start
        asking.cancel()
        return answers, took
    answers, took = run(scenario())
    assert [a.get("result", a.get("error")) for a in answers] == [
        True, "sitio no autorizado: https://no.example", True]
    assert took < 3, took


def test_a_permission_box_holds_nothing_of_the_agent(agent):
    agent.set_answers(["yes"])
    agent.start()
    assert run(gated_call(agent.port, "https://pos.example")) == {"id": 1, "result": True}
    # Neither the listening socket nor the page's connection: only its
    # standard input (nothing), output and error (a pipe to the agent).
    [held] = agent.zenity_descriptors()
    assert held[0] == "/dev/null", held
    assert len(held) == 3 and all(t.startswith("pipe:") for t in held[1:]), held


def test_answers_are_stored_and_honoured_after_a_restart(agent):
    agent.set_answers(["yes", "no"])
    agent.start()
    assert run(gated_call(agent.port, "https://yes.example")) == {"id": 1, "result": True}
    assert run(gated_call(agent.port, "https://no.example")) == {
        "id": 1, "error": "sitio no autorizado: https://no.example"}
    with open(agent.data_path("origins.json")) as f:
        stored = f.read()
    assert json.loads(stored) == {"allowed": {"https://no.example": False, "https://yes.example": True}}
    assert not stored.endswith("\n") and stored.startswith('{\n  "allowed": {\n    "')
    assert oct(os.stat(agent.data_path("origins.json")).st_mode & 0o777) == "0o644"

    agent.restart()
    agent.set_answers(["yes", "yes"])
    assert run(gated_call(agent.port, "https://yes.example"))["result"] is True
    assert run(gated_call(agent.port, "https://no.example"))["error"] == "sitio no autorizado: https://no.example"
    assert len(agent.questions()) == 2  # none since the restart


def test_a_question_no_box_can_show_refuses_only_that_request(agent):
    """The real zenity, with no display to show its box on: nobody was asked,
    so nothing is stored and the site is asked about again next time."""
    zenity = shutil.which("zenity", path="/usr/bin:/bin")
    if zenity is None:
        pytest.skip("zenity is not installed")
    os.remove(os.path.join(agent.bin_dir, "zenity"))
    os.symlink(zenity, os.path.join(agent.bin_dir, "zenity"))
    agent.start()
    for _ in range(2):
        assert run(gated_call(agent.port, "https://pos.example")) == {
            "id": 1, "error": "no se pudo preguntar al usuario: https://pos.example"}
    assert not os.path.exists(agent.data_path("origins.json"))
    agent.restart()
    assert run(gated_call(agent.port, "https://pos.example"))["error"] == \
        "no se pudo preguntar al usuario: https://pos.example"


def test_unknown_method_from_an_undecided_origin_asks_first(agent):
    agent.set_answers(["yes", "no"])
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port, origin="https://a.example")
        assert (await call(ws, "no.such"))["error"] == "método desconocido: no.such"
        other, _ = await connect(agent.port, origin="https://b.example")
        assert (await call(other, "no.such"))["error"] == "sitio no autorizado: https://b.example"
        # The refusal stands without a new question; the connection stays open.
        assert (await call(other, "no.such", id=2))["error"] == "sitio no autorizado: https://b.example"
        assert (await call(other, "getVersion", id=3))["result"]["name"] == "Corvane"
    run(scenario())
    assert agent.questions() == [QUESTION % "https://a.example", QUESTION % "https://b.example"]


@pytest.mark.windows
@pytest.mark.skipif(not WINDOWS, reason="zenity's boxes are checked through the fake zenity")
@pytest.mark.parametrize("key,allowed", [("Return", True), ("n", False)])
def test_a_real_question_box_answered_from_the_keyboard(agent, key, allowed):
    # The box shows on the run's X server (scripts/run-e2e).
    assert agent.env.get("DISPLAY"), "no X display for wine's windows"
    agent.start()
    origin = "https://pos.example"

    async def scenario():
        answer = asyncio.ensure_future(gated_call(agent.port, origin))
        texts = await asyncio.to_thread(answer_box, agent, key)
        return texts, await answer
    texts, answer = run(scenario())
    assert len(texts) == 1 and QUESTION % origin in texts[0], texts
    if allowed:
        assert answer == {"id": 1, "result": True}
    else:
        assert answer == {"id": 1, "error": "sitio no autorizado: %s" % origin}
    with open(agent.data_path("origins.json")) as f:
        assert json.load(f) == {"allowed": {origin: allowed}}


@pytest.mark.parametrize("origin", [None, "http://localhost:3000", "https://[::1]", "http://127.0.0.1"])
def test_local_and_absent_origins_pass_without_question(agent, origin):
    agent.start()
    assert run(gated_call(agent.port, origin))["result"] is True
    assert agent.zenity_calls() == []
    assert not os.path.exists(agent.data_path("origins.json"))


def test_configured_patterns(agent):
    agent.write_exe_file("config.json", json.dumps({"allowed_origins": ["https://[pos", "https://*.shop.example"]}))
    agent.start()
    assert run(gated_call(agent.port, "https://a.b.shop.example"))["result"] is True
    assert run(gated_call(agent.port, "https://shop.example"))["error"] == "sitio no autorizado: https://shop.example"
    assert agent.questions() == [QUESTION % "https://shop.example"]


@pytest.mark.windows
def test_unparsable_origin_is_refused_without_question(agent):
    agent.start()
    assert run(gated_call(agent.port, "https://pos.example:80x"))["error"] == \
        "sitio no autorizado: https://pos.example:80x"
    assert agent.zenity_calls() == []


# -- keys and signed authentication -------------------------------------------

def genkey(agent, folder=None):
    """Runs --genkey; returns the texts of the boxes it showed (under wine,
    each box's texts, its button's included: the box is read from the screen
    and closed with Return)."""
    args = ["--genkey"] + ([folder] if folder is not None else [])
    agent.start(*args, wait=False)
    boxes = answer_box(agent, "Return") if WINDOWS else None
    assert agent.wait_exit() == 0
    return boxes if WINDOWS else agent.infos()


def generated_key(agent):
    """Runs --genkey in the agent's working folder and returns (id, pem path, keys file path)."""
    boxes = genkey(agent)
    assert len(boxes) == 1
    texts = boxes[0] if WINDOWS else boxes
    [key_id] = [m.group(1) for t in texts for m in [re.search(r"ID de clave: ([0-9a-f]{8})\r?\n", t)] if m]
    pem = os.path.join(agent.root, "corvane-%s.private.pem" % key_id)
    keys = os.path.join(agent.root, "corvane-%s.trusted_keys.json" % key_id)
    return key_id, pem, keys


def test_genkey_writes_a_key_pair_openssl_reads(agent):
    key_id, pem, keys = generated_key(agent)
    assert agent.infos() == [
        "Claves generadas en:\n.\n\nID de clave: %s\n\n"
        "• corvane-%s.private.pem  → servidor del ERP (SECRETO)\n"
        "• corvane-%s.trusted_keys.json → copiar como trusted_keys.json junto a Corvane.exe"
        % (key_id, key_id, key_id)]
    assert oct(os.stat(pem).st_mode & 0o777) == "0o600"
    assert oct(os.stat(keys).st_mode & 0o777) == "0o644"
    with open(pem) as f:
        text = f.read()
    lines = text.split("\n")
    assert lines[0] == "-----BEGIN PRIVATE KEY-----" and lines[2] == "-----END PRIVATE KEY-----"
    assert len(lines[1]) == 64 and lines[3] == "" and len(lines) == 4
    assert len(base64.b64decode(lines[1])) == 48
    with open(keys) as f:
        keys_text = f.read()
    entries = json.loads(keys_text)
    assert list(entries[0]) == ["id", "name", "public_key"]
    assert entries[0]["id"] == key_id and entries[0]["name"] == "ERP"
    assert keys_text.startswith('[\n  {\n    "id": ') and not keys_text.endswith("\n")
    # openssl reads the key, and its public half is the trusted one.
    der = subprocess.run(["openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    assert base64.b64encode(der[-32:]).decode() == entries[0]["public_key"]
    # No data folder, no log: --genkey does nothing else.
    assert not os.path.exists(agent.data_dir)


def test_genkey_into_a_missing_folder_shows_the_error(agent):
    folder = os.path.join(agent.root, "no", "such")
    boxes = genkey(agent, folder)
    assert len(boxes) == 1
    assert boxes[0].startswith("Error generando claves: ")
    assert folder in boxes[0]
    assert not os.path.exists(os.path.join(agent.root, "no"))


def test_genkey_into_a_given_folder(agent):
    folder = os.path.join(agent.root, "keys")
    os.makedirs(folder)
    boxes = genkey(agent, folder)
    assert boxes[0].startswith("Claves generadas en:\n%s\n\nID de clave: " % folder)
    assert len(glob.glob(os.path.join(folder, "corvane-*.private.pem"))) == 1
    assert len(glob.glob(os.path.join(folder, "corvane-*.trusted_keys.json"))) == 1


@pytest.mark.windows
def test_auth_with_an_installed_key(agent):
    key_id, pem, keys = generated_key(agent)
    with open(keys) as f:
        agent.write_exe_file("trusted_keys.json", f.read())
    agent.start()
    origin = "https://erp.example"

    async def scenario():
        ws, challenge = await connect(agent.port, origin=origin)
        nonce = challenge["nonce"]
        good = openssl_sign(pem, ("%s|%s" % (nonce, origin)).encode())
        # Ids are 8 hex digits; one made only of decimal digits has no other case.
        wrong_ids = [k for k in (key_id.upper(), "%08x" % (int(key_id, 16) ^ 1)) if k != key_id]
        for params in [
            {"keyId": key_id, "signature": openssl_sign(pem, ("%s|https://other.example" % nonce).encode())},
            {"keyId": key_id, "signature": good.rstrip("=")},
            *[{"keyId": k, "signature": good} for k in wrong_ids],
            {"keyId": key_id, "signature": ""},
            None,
        ]:
            msg = await call(ws, "auth", params if params is not None else None)
            if params is None:
                assert msg["error"].startswith("json: ")
            else:
                assert msg["error"] == "firma no válida"
        await ws.send(json.dumps({"id": 2, "call": "auth", "params": None}))
        assert (await reply(ws))[1] == {"id": 2, "error": "firma no válida"}
        assert (await call(ws, "auth", {"keyId": key_id, "signature": good}, id=3)) == {"id": 3, "result": True}
        # Authorised: the gate asks nothing, and the same signature works again.
        assert (await call(ws, *GATED, id=4))["result"] is True
        assert (await call(ws, "auth", {"keyId": key_id, "signature": good}, id=5))["result"] is True

        # Another connection's challenge does not verify here.
        other, _ = await connect(agent.port, origin=origin)
        assert (await call(other, "auth", {"keyId": key_id, "signature": good}))["error"] == "firma no válida"
        await other.close()
        await ws.close()
    run(scenario())
    assert agent.questions() == []
    assert not os.path.exists(agent.data_path("origins.json"))


def test_auth_refuses_url_safe_base64(agent):
    key_id, pem, keys = generated_key(agent)
    with open(keys) as f:
        agent.write_data_file("trusted_keys.json", f.read())
    agent.start()

    async def scenario():
        # Signatures are random-looking: find a challenge whose signature text
        # holds a character that URL-safe Base64 writes differently.
        for _ in range(50):
            ws, challenge = await connect(agent.port)
            good = openssl_sign(pem, ("%s|" % challenge["nonce"]).encode())
            if "+" not in good and "/" not in good:
                await ws.close()
                continue
            url_safe = good.replace("+", "-").replace("/", "_")
            assert (await call(ws, "auth", {"keyId": key_id, "signature": url_safe}))["error"] == "firma no válida"
            assert (await call(ws, "auth", {"keyId": key_id, "signature": good}))["result"] is True
            await ws.close()
            return
        pytest.fail("no signature with + or /")
    run(scenario())


@pytest.mark.parametrize("args", [["--GENKEY"], ["other", "--genkey"]])
def test_genkey_only_as_first_argument_exactly(agent, args):
    agent.start(*args)
    assert agent.zenity_calls() == []
    assert glob.glob(os.path.join(agent.root, "corvane-*")) == []


def test_access_state_says_where_a_page_stands_without_asking(agent):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://no.example": False,
                                                                  "https://si.example": True}}))
    agent.set_answers(["yes"])
    agent.start()

    async def state(origin):
        ws, _ = await connect(agent.port, origin=origin)
        try:
            return (await call(ws, "access.state", None, timeout=10))["result"]
        finally:
            await ws.close()

    async def scenario():
        before = [await state(o) for o in ("https://no.example", "https://si.example", "https://nuevo.example")]
        assert agent.questions() == []
        # Asked and answered at its first gated request, it is allowed from then on.
        assert (await gated_call(agent.port, "https://nuevo.example")).get("result") is True
        return before + [await state("https://nuevo.example")]
    assert run(scenario()) == ["refused", "allowed", "ask", "allowed"]
    assert agent.questions() == [QUESTION % "https://nuevo.example"]
