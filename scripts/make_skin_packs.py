#!/usr/bin/env python3
"""Makes the skin files voxlin-service offers: theme packs (zip files of a themecfg.txt and images named
like the app's own), their thumbnails, keypad backgrounds, the faulty packs the tests need, and a
manifest.json that lists them; with the melody scramble byte, keytone packs too: key sound packs of twelve
real MP3s (sox, then lame) and melody packs with a scrambled music.txt.
Usage: make_skin_packs.py OUTPUT_FOLDER [KEYTONE_XOR_BYTE]"""
import base64
import subprocess
import tempfile
import json
import os
import random
import struct
import sys
import zipfile
import zlib

COLOUR_KEYS = [
    "header_font_color", "button_top_navigation_item_text_default_color",
    "button_top_navigation_item_text_highlight_color", "top_tap_font_color", "top_tap_font_color_actived",
    "sub_slider_font_color", "sub_slider_first_font_color", "contact_column_font_color",
    "public_search_bar_text_cancel_color", "public_search_bar_text_placehold_color", "t9_highlight_color",
    "dial_callrec_cellbgc", "dial_call_operate_textColor", "call_font_color", "call_font_color_h",
    "calling_font_color", "make_a_calling_on_line_text_color", "button_more_list_text_default_color",
    "button_more_list_text_highlight_color",
]



def png(width, height, rgb, noise=0, seed=0):
    rnd = random.Random(seed)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            if noise:
                rows += bytes(max(0, min(255, c + rnd.randint(-noise, noise))) for c in rgb)
            else:
                shade = (y * 40) // max(1, height)
                rows += bytes(max(0, c - shade) for c in rgb)
    return encode_png(width, height, bytes(rows), 2)


def encode_png(width, height, rows, colour_type):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def mix(a, b, t):
    """a moved towards b by t (0..1)."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def luminance(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def readable_on(background, colour, ratio=4.5):
    """colour darkened (or lightened, on a dark background) until it reads on the background."""
    target = (0, 0, 0) if luminance(background) > 0.3 else (255, 255, 255)
    for step in range(0, 101, 5):
        candidate = mix(colour, target, step / 100.0)
        if contrast(candidate, background) >= ratio:
            return candidate
    return target


class Canvas:
    """RGBA pixels with anti-aliased shapes: enough to draw the pictures a theme replaces."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(fill) for _ in range(width * height)]

    def blend(self, x, y, rgb, coverage):
        if coverage <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        coverage = min(1.0, coverage)
        p = self.px[y * self.w + x]
        a = p[3] / 255.0
        out_a = coverage + a * (1 - coverage)
        for i in range(3):
            p[i] = int(round((rgb[i] * coverage + p[i] * a * (1 - coverage)) / out_a)) if out_a else 0
        p[3] = int(round(out_a * 255))

    def rounded_rect(self, x0, y0, x1, y1, radius, colour_at, corners=(True, True, True, True)):
        """Fills [x0, x1) x [y0, y1); colour_at(y) gives the row's colour; corners: tl, tr, br, bl."""
        for y in range(int(y0), int(y1)):
            rgb = colour_at(y)
            for x in range(int(x0), int(x1)):
                cx, cy = x + 0.5, y + 0.5
                coverage = 1.0
                for (kx, ky, on) in ((x0 + radius, y0 + radius, corners[0]), (x1 - radius, y0 + radius, corners[1]),
                                     (x1 - radius, y1 - radius, corners[2]), (x0 + radius, y1 - radius, corners[3])):
                    inside_x = cx < kx if kx == x0 + radius else cx > kx
                    inside_y = cy < ky if ky == y0 + radius else cy > ky
                    if on and inside_x and inside_y:
                        d = ((cx - kx) ** 2 + (cy - ky) ** 2) ** 0.5
                        coverage = max(0.0, min(1.0, radius - d + 0.5))
                self.blend(x, y, rgb, coverage)

    def stroke(self, points, width, rgb):
        """A polyline of the given width with round joins and ends."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        half = width / 2.0
        for y in range(max(0, int(min(ys) - half - 1)), min(self.h, int(max(ys) + half + 2))):
            for x in range(max(0, int(min(xs) - half - 1)), min(self.w, int(max(xs) + half + 2))):
                cx, cy = x + 0.5, y + 0.5
                d = min(segment_distance(cx, cy, a, b) for a, b in zip(points, points[1:]))
                self.blend(x, y, rgb, half - d + 0.5)

    def png(self):
        rows = bytearray()
        for y in range(self.h):
            rows.append(0)
            for p in self.px[y * self.w:(y + 1) * self.w]:
                rows += bytes(p)
        return encode_png(self.w, self.h, bytes(rows), 6)


def segment_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


class Palette:
    """The colours of one theme, each chosen for the background it is drawn on."""

    def __init__(self, bar, bar_text):
        self.bar = bar
        # Text on the bar reads at least as well as large text must.
        self.bar_text = readable_on(bar, bar_text, 3.0)
        self.tint = mix(bar, (255, 255, 255), 0.88)  # pale pages and cells
        self.dark = readable_on(self.tint, bar, 5.0)  # the pack's colour as text on its pages and on white
        # Button faces white titles read on, with room for the light top of their gradient.
        self.button = readable_on((255, 255, 255), mix(bar, (0, 0, 0), 0.15), 5.5)
        self.accent = readable_on((255, 255, 255), mix((35, 153, 76), bar, 0.25), 5.5)  # "已启用"


def themecfg(palette):
    p = palette
    grey = (110, 110, 110)
    colours = {
        "header_font_color": p.bar_text,
        "button_top_navigation_item_text_default_color": p.bar_text,
        "button_top_navigation_item_text_highlight_color": readable_on(p.bar, mix(p.bar_text, p.bar, 0.3), 3.0),
        # The selected switch half is drawn in the pack's colour, the other one pale.
        "top_tap_font_color": (255, 255, 255),
        "top_tap_font_color_actived": p.dark,
        "sub_slider_font_color": p.dark, "sub_slider_first_font_color": p.dark,
        "contact_column_font_color": p.dark,
        "public_search_bar_text_cancel_color": p.dark, "public_search_bar_text_placehold_color": grey,
        "t9_highlight_color": p.dark,
        "dial_callrec_cellbgc": p.tint,
        "dial_call_operate_textColor": readable_on(p.tint, p.dark),
        "call_font_color": (255, 255, 255), "call_font_color_h": (230, 230, 230),
        "calling_font_color": (255, 255, 255), "make_a_calling_on_line_text_color": (255, 255, 255),
        # Titles on the list's buttons, which the pack draws in its own dark colours.
        "button_more_list_text_default_color": (255, 255, 255),
        "button_more_list_text_highlight_color": (255, 255, 255),
    }
    assert set(colours) == set(COLOUR_KEYS)
    text = {key: "#%02X%02X%02X" % rgb for key, rgb in colours.items()}
    return json.dumps({"theme": text, "version": 1}, indent=1)


def button(width, height, fill, border):
    c = Canvas(width, height)
    c.rounded_rect(0, 0, width, height, 5, lambda y: border)
    c.rounded_rect(1, 1, width - 1, height - 1, 4, lambda y: mix(fill, (255, 255, 255), 0.12 * (1 - y / height)))
    return c.png()


def switch_half(left, selected, palette):
    c = Canvas(100, 30)
    corners = (True, False, False, True) if left else (False, True, True, False)
    fill = palette.button if selected else palette.tint
    c.rounded_rect(0, 0, 100, 30, 6, lambda y: palette.button, corners)
    c.rounded_rect(1, 1, 99, 29, 5, lambda y: fill, corners)
    return c.png()


def back_button(colour):
    c = Canvas(53, 44)
    c.stroke([(25, 13), (16, 22), (25, 31)], 3.2, colour)
    return c.png()


def page_background(palette):
    # A pale page with faint diagonal lines: text in the pack's dark colour reads on it.
    line = mix(palette.tint, palette.bar, 0.08)
    c = Canvas(320, 480, palette.tint + (255,))
    for y in range(480):
        for x in range(320):
            if (x + y) % 16 == 15:
                c.blend(x, y, line, 1.0)
    return c.png()


def keypad_background(palette):
    c = Canvas(320, 260, (255, 255, 255, 255))
    top, bottom = mix(palette.tint, (255, 255, 255), 0.5), palette.tint
    c.rounded_rect(0, 0, 320, 260, 0, lambda y: mix(top, bottom, y / 259.0))
    return c.png()


def cell_background(palette):
    c = Canvas(320, 46, (255, 255, 255, 255))
    c.rounded_rect(0, 45, 320, 46, 0, lambda y: mix(palette.tint, palette.bar, 0.2))
    return c.png()


def theme_members(rgb, text_rgb, extra=0, seed=0):
    palette = Palette(rgb, text_rgb)
    members = [
        ("themecfg.txt", themecfg(palette)),
        ("public_bg.jpg", page_background(palette)),
        ("public_nav_bg_64.png", png(320, 64, rgb)),
        ("public_cell_bg_h46.png", cell_background(palette)),
        ("more_theme_btn1.png", button(60, 27, palette.accent, mix(palette.accent, (0, 0, 0), 0.25))),
        ("more_theme_disable_btn.png", button(60, 27, palette.button, mix(palette.button, (0, 0, 0), 0.25))),
        ("more_tab_left_h.png", switch_half(True, True, palette)),
        ("more_tab_left_n.png", switch_half(True, False, palette)),
        ("more_tab_right_h.png", switch_half(False, True, palette)),
        ("more_tab_right_n.png", switch_half(False, False, palette)),
        ("dial_number_big_bg.png", keypad_background(palette)),
        ("public_nav_back_bg_n.png", back_button(palette.bar_text)),
        ("public_nav_back_bg_h.png", back_button(mix(palette.bar_text, rgb, 0.4))),
    ]
    # A realistic pack carries many more pictures; noisy ones do not compress away.
    members += [("extra_%03d.png" % i, png(64, 64, rgb, noise=60, seed=seed * 1000 + i)) for i in range(extra)]
    return members


def write_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(name, data)


def theme_thumbnail(rgb, text_rgb):
    """The list's picture of a pack: its bar over its page, with two rows and a button."""
    palette = Palette(rgb, text_rgb)
    c = Canvas(115, 80, palette.tint + (255,))
    c.rounded_rect(0, 0, 115, 18, 0, lambda y: rgb)
    c.rounded_rect(36, 6, 79, 12, 3, lambda y: palette.bar_text)
    for top in (26, 42):
        c.rounded_rect(10, top, 105, top + 10, 2, lambda y: (255, 255, 255))
    c.rounded_rect(10, 60, 50, 72, 4, lambda y: palette.button)
    return c.png()


def key_sound_mp3(folder, index, base_hz):
    """One key of a key sound pack: a short plucked tone, higher for each key, as a real MP3."""
    wav = os.path.join(folder, "k_%d.wav" % index)
    mp3 = os.path.join(folder, "k_%d.mp3" % index)
    hz = base_hz * 2 ** ((index - 1) / 12)
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "-e", "signed-integer", wav,
                    "synth", "0.18", "pluck", "%.2f" % hz, "fade", "0", "0.18", "0.1", "vol", "0.8"], check=True)
    subprocess.run(["lame", "--quiet", "--preset", "cbr", "64", wav, mp3], check=True)
    with open(mp3, "rb") as f:
        return f.read()


def scramble(score, xor):
    data = bytes(b ^ xor for b in score.encode("utf-8"))
    text = base64.b64encode(data).decode("ascii")
    # Wrapped as the pack makers' tools write it; the app drops the line breaks.
    return "\r\n".join(text[i:i + 64] for i in range(0, len(text), 64))


def keytone_entries(out, xor):
    entries = []
    with tempfile.TemporaryDirectory() as tmp:
        # id, name, category, base pitch; one key sound pack comes without category_id.
        for sid, name, category, base in (("21", "清脆水滴", "3", 880.0), ("22", "木琴", None, 523.25)):
            folder = os.path.join(tmp, sid)
            os.makedirs(folder)
            members = [("k_%d.mp3" % k, key_sound_mp3(folder, k, base)) for k in range(1, 13)]
            write_zip(os.path.join(out, "keytone_%s.zip" % sid), members)
            entry = {"type": 3, "id": sid, "name": name, "author": "Voxlin", "file": "keytone_%s.zip" % sid,
                     "thumb": "keytone_%s_thumb.png" % sid, "hits": 10, "new": 1 if sid == "21" else 0}
            if category:
                entry["category_id"] = category
            entries.append(entry)
    melodies = (
        ("23", "小星星", "40:40:47:47:49:49:47:45:45:44:44:42:42:40"),
        ("24", "欢乐颂", "44:44:45:47:47:45:44:42:40:40:42:44:44.40:42:42"),
    )
    for sid, name, score in melodies:
        write_zip(os.path.join(out, "keytone_%s.zip" % sid), [("music.txt", scramble(score, xor))])
        entries.append({"type": 3, "id": sid, "name": name, "author": "Voxlin", "file": "keytone_%s.zip" % sid,
                        "thumb": "keytone_%s_thumb.png" % sid, "hits": 20, "new": 0, "category_id": "5"})
    for entry in entries:
        with open(os.path.join(out, entry["thumb"]), "wb") as f:
            f.write(png(40, 40, (60, 120, 160)))
    return entries


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    themes = [
        # id, name, pack colour, text colour, extra images, file
        ("1", "海洋蓝", (40, 110, 200), (255, 230, 0), 0),
        ("2", "森林绿", (40, 150, 80), (255, 255, 255), 0),
        ("3", "晚霞红", (200, 70, 60), (250, 240, 200), 150),
    ]
    entries = []
    for sid, name, rgb, text_rgb, extra in themes:
        write_zip(os.path.join(out, "theme_%s.zip" % sid), theme_members(rgb, text_rgb, extra, int(sid)))
        with open(os.path.join(out, "theme_%s_thumb.png" % sid), "wb") as f:
            f.write(theme_thumbnail(rgb, text_rgb))
        entries.append({"type": 1, "id": sid, "name": name, "author": "Voxlin", "file": "theme_%s.zip" % sid,
                        "thumb": "theme_%s_thumb.png" % sid, "hits": 100 * int(sid), "new": 1 if sid == "2" else 0})
    # The changed file of pack 1 that the control call switches to.
    write_zip(os.path.join(out, "theme_1_v2.zip"), theme_members((20, 60, 140), (0, 255, 255)))

    # Faulty packs: an entry that climbs out of the folder, a file that is no zip, a stated md5 that lies.
    # Marked hostile: the service lists them only when a test asks (POST /control/packs).
    write_zip(os.path.join(out, "theme_4.zip"),
              [("themecfg.txt", themecfg(Palette((255, 0, 0), (255, 255, 255)))), ("../escaped.txt", b"outside")])
    with open(os.path.join(out, "theme_5.zip"), "wb") as f:
        f.write(b"PK\x03\x04 this is not a zip archive" * 20)
    write_zip(os.path.join(out, "theme_6.zip"), theme_members((120, 120, 120), (0, 0, 0)))
    for sid, name, extra in (("4", "越界主题", {}), ("5", "损坏主题", {}),
                             ("6", "校验主题", {"file_md5": "00000000000000000000000000000000"})):
        with open(os.path.join(out, "theme_%s_thumb.png" % sid), "wb") as f:
            f.write(png(115, 80, (90, 90, 90)))
        entry = {"type": 1, "id": sid, "name": name, "author": "Voxlin", "file": "theme_%s.zip" % sid,
                 "thumb": "theme_%s_thumb.png" % sid, "hits": 1, "new": 0, "hostile": True}
        entry.update(extra)
        entries.append(entry)

    # Keypad backgrounds: the picture itself is the download.
    for sid, rgb in (("11", (30, 30, 60)), ("12", (80, 40, 90)), ("13", (20, 90, 90)), ("14", (90, 70, 30))):
        with open(os.path.join(out, "keypad_%s.png" % sid), "wb") as f:
            f.write(png(320, 260, rgb))
        with open(os.path.join(out, "keypad_%s_thumb.png" % sid), "wb") as f:
            f.write(png(90, 70, rgb))
        entries.append({"type": 2, "id": sid, "name": "背景%s" % sid, "author": "Voxlin",
                        "file": "keypad_%s.png" % sid, "thumb": "keypad_%s_thumb.png" % sid, "hits": 5,
                        "new": 1 if sid == "12" else 0})
    if len(sys.argv) > 2:
        entries += keytone_entries(out, int(sys.argv[2], 0) & 0xFF)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump({"entries": entries, "variants": {"1": "theme_1_v2.zip"}}, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
