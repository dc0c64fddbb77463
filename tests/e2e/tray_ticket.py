"""The tray's test ticket as the printer receives it, written out here from
the rules of each of its ten operations rather than taken from the agent."""


def expected_test_ticket():
    """The test ticket at 48 columns (576 dots)."""
    h = bytes.fromhex
    reset = h("1D2100 1B4500 1B2D00 1B6100")
    centre = h("1B6101 1D2100 1B4500 1B2D00")
    cols = h("1B6100 1D2100 1B4500 1B2D00")
    rule = h("1B6100") + b"-" * 48 + b"\n"
    url = b"https://corvane.example/"
    return b"".join([
        h("1B40 1B7413"),
        h("1B6101 1D2111 1B4501 1B2D00"), b"CORVANE\n", reset,
        centre, b"Prueba de impresi\xa2n\n", reset,
        rule,
        cols, b"1x Caf\x82 con leche" + b" " * 25 + b"1,80 \xd5\n", reset,
        cols, b"2x \xa5oquis a la crema" + b" " * 22 + b"9,50 \xd5\n", reset,
        rule,
        h("1B6100 1D2111 1B4501 1B2D00"), b"TOTAL" + b" " * 12 + b"11,30 \xd5\n", reset,
        h("1B6401"),
        h("1B6100 1B6101 1D286B 0400 314132 00 1D286B 0300 3143 06 1D286B 0300 3145 31"),
        h("1D286B") + bytes([len(url) + 3, 0]) + h("315030") + url, h("1D286B 0300 315130"), reset,
        centre, b"\xadGracias por su visita!\n", reset,
        h("1B6403 1D564203"),
    ])
