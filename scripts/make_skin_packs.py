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

# Images the screens ask the theme for; a pack replaces them under the same names.
IMAGES = [
    ("public_bg.jpg", 320, 480), ("public_nav_bg_64.png", 320, 64), ("public_cell_bg_h46.png", 320, 46),
    ("more_theme_btn1.png", 60, 27), ("more_theme_disable_btn.png", 60, 27), ("more_tab_left_h.png", 100, 30),
    ("more_tab_left_n.png", 100, 30), ("more_tab_right_h.png", 100, 30), ("more_tab_right_n.png", 100, 30),
    ("dial_number_big_bg.png", 320, 260), ("public_nav_back_bg_n.png", 50, 30),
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

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def themecfg(rgb):
    text = "#%02X%02X%02X" % rgb
    return json.dumps({"theme": {key: text for key in COLOUR_KEYS}, "version": 1}, indent=1)


def write_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(name, data)


def theme_members(rgb, text_rgb, extra=0, seed=0):
    members = [("themecfg.txt", themecfg(text_rgb))]
    members += [(name, png(w, h, rgb)) for name, w, h in IMAGES]
    # A realistic pack carries many more pictures; noisy ones do not compress away.
    members += [("extra_%03d.png" % i, png(64, 64, rgb, noise=60, seed=seed * 1000 + i)) for i in range(extra)]
    return members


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
            f.write(png(115, 80, rgb))
        entries.append({"type": 1, "id": sid, "name": name, "author": "Voxlin", "file": "theme_%s.zip" % sid,
                        "thumb": "theme_%s_thumb.png" % sid, "hits": 100 * int(sid), "new": 1 if sid == "2" else 0})
    # The changed file of pack 1 that the control call switches to.
    write_zip(os.path.join(out, "theme_1_v2.zip"), theme_members((20, 60, 140), (0, 255, 255)))

    # Faulty packs: an entry that climbs out of the folder, a file that is no zip, a stated md5 that lies.
    write_zip(os.path.join(out, "theme_4.zip"),
              [("themecfg.txt", themecfg((255, 0, 0))), ("../escaped.txt", b"outside")])
    with open(os.path.join(out, "theme_5.zip"), "wb") as f:
        f.write(b"PK\x03\x04 this is not a zip archive" * 20)
    write_zip(os.path.join(out, "theme_6.zip"), theme_members((120, 120, 120), (0, 0, 0)))
    for sid, name, extra in (("4", "越界主题", {}), ("5", "损坏主题", {}),
                             ("6", "校验主题", {"file_md5": "00000000000000000000000000000000"})):
        with open(os.path.join(out, "theme_%s_thumb.png" % sid), "wb") as f:
            f.write(png(115, 80, (90, 90, 90)))
        entry = {"type": 1, "id": sid, "name": name, "author": "Voxlin", "file": "theme_%s.zip" % sid,
                 "thumb": "theme_%s_thumb.png" % sid, "hits": 1, "new": 0}
        entry.update(extra)
        entries.append(entry)

    # Keypad backgrounds: the picture itself is the download.
    for sid, rgb in (("11", (30, 30, 60)), ("12", (80, 40, 90)), ("13", (20, 90, 90)), ("14", (90, 70, 30))):
        with open(os.path.join(out, "keypad_%s.png" % sid), "wb") as f:
            f.write(png(320, 260, rgb))
        with open(os.path.join(out, "keypad_%s_thumb.png" % sid), "wb") as f:
            f.write(png(90, 70, rgb))
        entries.append({"type": 2, "id": sid, "name": "背景%s" % sid, "author": "Voxlin",
                        "file": "keypad_%s.png" % sid, "thumb": "keypad_%s_thumb.png" % sid, "hits": 5})
    if len(sys.argv) > 2:
        entries += keytone_entries(out, int(sys.argv[2], 0) & 0xFF)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump({"entries": entries, "variants": {"1": "theme_1_v2.zip"}}, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
