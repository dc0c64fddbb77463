"""The tray's icon as a person sees it at 16 pixels on a dark and on a light
taskbar (Windows 11's #202020 and #f3f3f3): most of it must stand apart from
either, for the plain icon and for its warning variant. The picture of all four
is kept in CORVANE_ARTIFACTS (when set) for people to look at."""
import os

import pytest
from PIL import Image

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "icon")
TASKBARS = {"dark": (0x20, 0x20, 0x20), "light": (0xf3, 0xf3, 0xf3)}
# WCAG's contrast for large graphics, and the share of the icon that must reach it.
CONTRAST = 3.0
READABLE = 0.5


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def icon(name):
    return Image.open(os.path.join(ICONS, name + "-16.png")).convert("RGBA")


def on(picture, background):
    flat = Image.new("RGBA", picture.size, background + (255,))
    flat.alpha_composite(picture)
    return flat.convert("RGB")


def readable_share(picture, background):
    """The share of the icon's opaque pixels that contrast with background."""
    alpha = picture.getchannel("A").getdata()
    shown = [p for p, a in zip(on(picture, background).getdata(), alpha) if a >= 128]
    return sum(1 for p in shown if contrast(p, background) >= CONTRAST) / len(shown)


@pytest.fixture(scope="module", autouse=True)
def picture_for_people():
    yield
    folder = os.environ.get("CORVANE_ARTIFACTS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    scale, gap = 8, 12
    sheet = Image.new("RGB", (2 * 16 * scale + 3 * gap, 2 * 16 * scale + 3 * gap), (128, 128, 128))
    for row, background in enumerate(TASKBARS.values()):
        for column, name in enumerate(("corvane", "corvane-warning")):
            big = on(icon(name), background).resize((16 * scale, 16 * scale), Image.NEAREST)
            sheet.paste(big, (gap + column * (16 * scale + gap), gap + row * (16 * scale + gap)))
    sheet.save(os.path.join(folder, "icon-on-taskbars.png"))


@pytest.mark.parametrize("taskbar", TASKBARS)
@pytest.mark.parametrize("name", ["corvane", "corvane-warning"])
def test_the_16_pixel_icon_stands_apart_from_the_taskbar(name, taskbar):
    share = readable_share(icon(name), TASKBARS[taskbar])
    assert share >= READABLE, "%s on the %s taskbar: %.2f of it readable" % (name, taskbar, share)


def test_the_warning_variant_is_the_icon_with_a_red_mark():
    plain, warning = icon("corvane"), icon("corvane-warning")

    def red(picture):
        pixels = picture.load()
        return sum(1 for x in range(8, 16) for y in range(8, 16)
                   if pixels[x, y][3] >= 128 and pixels[x, y][0] > 150 and pixels[x, y][1] < 90)
    assert red(plain) == 0
    assert red(warning) >= 12
    # Above the mark the two are the same drawing.
    top = (0, 0, 16, 7)
    assert list(plain.crop(top).getdata()) == list(warning.crop(top).getdata())
