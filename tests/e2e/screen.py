"""Looking at an X screen as a person would: screenshots (kept in the build
folder's test-artifacts for people to look at), window geometry, and what a
picture shows inside a rectangle."""
import os
import subprocess

from PIL import Image

from agent import BUILD

ARTIFACTS = os.path.join(BUILD, "test-artifacts")


def x(desktop, *args):
    env = dict(os.environ, **desktop.env)
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=30)


def screenshot(desktop, name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name)
    out = x(desktop, "import", "-window", "root", path)
    assert out.returncode == 0, out.stderr
    return path


def spread(path, geometry):
    """The standard deviation of the pixels inside geometry (0: one flat colour)."""
    out = subprocess.run(["convert", path, "-crop", geometry, "+repage", "-colorspace", "gray",
                          "-format", "%[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True, timeout=30, check=True)
    return float(out.stdout)


def changed_pixels(a, b, geometry):
    """How many pixels inside geometry differ between two screenshots."""
    crops = []
    for path in (a, b):
        crop = path + ".crop.png"
        subprocess.run(["convert", path, "-crop", geometry, "+repage", crop], check=True, timeout=30)
        crops.append(crop)
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", crops[0], crops[1], "null:"],
                         capture_output=True, text=True, timeout=30)
    for crop in crops:
        os.remove(crop)
    return int(float(out.stderr.split()[0]))


class WindowGone(Exception):
    """The window was destroyed before its geometry could be read."""


def window_geometry(desktop, wid):
    out = x(desktop, "xdotool", "getwindowgeometry", "--shell", wid)
    g = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
    if out.returncode != 0 or "X" not in g:
        raise WindowGone("window %s: %s" % (wid, out.stderr.strip()))
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])




def bands(path, geometry, border=1):
    """The horizontal bands of a menu's picture, top to bottom: runs of rows
    holding anything but the background, inside geometry less its border.
    Returns (kind, top, bottom) in screen coordinates, kind "rule" for a line of
    one or two rows across most of the width (a separator), "text" otherwise."""
    left, top, width, height = geometry
    picture = Image.open(path).convert("RGB").crop((left + border, top + border, left + width - border,
                                                    top + height - border))
    w, h = picture.size
    background = max(picture.getcolors(w * h))[1]  # the commonest colour
    pixels = picture.load()
    ink = [sum(1 for px in range(w) if pixels[px, py] != background) for py in range(h)]
    out = []
    py = 0
    while py < h:
        if ink[py] == 0:
            py += 1
            continue
        start = py
        while py < h and ink[py] > 0:
            py += 1
        rows = ink[start:py]
        kind = "rule" if len(rows) <= 2 and max(rows) > w * 0.8 else "text"
        out.append((kind, top + border + start, top + border + py - 1))
    return out


def find_picture(path, geometry, picture, background, opaque_only=False):
    """Where picture (an RGBA image, laid on background) shows inside
    geometry: (mean difference per channel, 0 to 255, and its top-left corner)
    at the best place. opaque_only: only the picture's opaque pixels count,
    whatever shows through the others."""
    left, top, width, height = geometry
    flat = Image.new("RGBA", picture.size, background + (255,))
    flat.alpha_composite(picture)
    want = list(flat.convert("RGB").getdata())
    counted = [not opaque_only or a == 255 for a in picture.getdata(band=3)]
    shot = Image.open(path).convert("RGB").crop((left, top, left + width, top + height))
    pw, ph = picture.size
    best = (256.0, None)
    for dy in range(height - ph + 1):
        for dx in range(width - pw + 1):
            got = shot.crop((dx, dy, dx + pw, dy + ph)).getdata()
            diff = sum(abs(a - b) for p, q, c in zip(got, want, counted) if c
                       for a, b in zip(p, q)) / (3.0 * sum(counted))
            if diff < best[0]:
                best = (diff, (left + dx, top + dy))
    return best
