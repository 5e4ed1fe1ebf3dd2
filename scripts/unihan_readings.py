"""The one reader of Debian's Unihan readings file shared by the pinyin generators.

`read_readings` yields, per code point in a range, the readings of the fields asked for, each list in
the file's order with the dictionary indexes ("0442.080:") and frequencies ("(2943)") taken off, and
comma-separated alternatives split out. `toneless` turns one reading into the plain-letter form the
app's syllables use (ü as v, tone marks dropped).
"""
import bz2
import unicodedata


def _split(value):
    readings = []
    for item in value.split(" "):
        item = item.split(":")[-1]
        if "(" in item:
            item = item[: item.index("(")]
        readings.extend(r for r in item.split(",") if r)
    return readings


def read_readings(path, fields, first, last):
    """{code point: {field: [reading, ...]}} for first <= code point <= last."""
    wanted = set(fields)
    result = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\t" not in line:
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            if field not in wanted:
                continue
            code = int(cp[2:], 16)
            if first <= code <= last:
                result.setdefault(code, {})[field] = _split(value)
    return result


def toneless(reading):
    """Lower-case letters only: ü (and u with a diaeresis under a tone) becomes v."""
    out = []
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == "\u0308" and out and out[-1] == "u":
            out[-1] = "v"
        elif "a" <= ch <= "z":
            out.append(ch)
    return "".join(out)
