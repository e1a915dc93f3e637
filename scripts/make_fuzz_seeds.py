#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from the inputs the tests use:
the node files of the fake and the real node directory, the screen-file cases, the RIPscrip answers and
the key scripts of whole sessions. Run it again after changing the tests' inputs."""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent / "fuzz" / "corpus"


def drop_file(changes=None, end="\r\n", count=35):
    lines = {i: "0" for i in range(1, max(count, 35) + 1)}
    lines.update({1: "COM1:", 2: "38400", 10: "Ada Quill", 15: "30", 19: "60", 20: "GR"})
    lines.update(changes or {})
    return "".join(lines[i] + end for i in range(1, count + 1))


def screen_list(end="\r\n", count=20, first=None):
    rows = []
    for k in range(1, count + 1):
        name = {1: "HARBOUR.RIP", 3: "CITY.RIP", 4: "MISSING.RIP"}.get(k, "" if k == 2 else f"SCREEN{k}.RIP")
        text = {1: "The harbour at dusk", 2: "", 3: "", 4: "A screen not yet drawn"}.get(k, f"Screen number {k}")
        rows.append(first if (k == 1 and first is not None) else name.ljust(14) + text)
    return "".join(row + end for row in rows)


def bursts(*pieces):
    """RIP answer input: for each burst a delay in 1/32 s, a length and the bytes."""
    out = b""
    for delay, data in pieces:
        out += bytes([delay, len(data)]) + data
    return out


def keys(*pieces):
    """Session input: caller bytes (kind 0) at a pace of eighths of a second."""
    out = b""
    for pace, data in pieces:
        out += bytes([0, pace, len(data) - 1]) + data
    return out


SEEDS = {
    "config_file": [
        "c:\\bbs\\node1\r\nunused\r\n", "/tmp/node/Drop\r\nunused\r\n", "c:\\door\r\n", "c:\\door\\\r\nx\r\n",
        "  d:  \r\n\r\nthird\r\n", "drop/\nsecond\n", "\r\n\r\n", "", "c:\\a\x1a\r\nb\r\n", "c:\\a\rb\n\r",
    ],
    "drop_file": [
        drop_file(), drop_file(end="\n"), drop_file(count=34), drop_file(count=52),
        drop_file({1: "COM0:", 2: "0"}), drop_file({20: "RIP"}), drop_file({20: "rip"}), drop_file({1: "com1:"}),
        drop_file({2: "Local"}), drop_file({15: "32767.5", 19: "-2.5"}), drop_file({19: "1"}),
        drop_file({10: "Ada\x07\x1b[2J Quill  "}), drop_file({2: " +2400.49e3"}),
    ],
    "screen_list": [
        screen_list(), screen_list(end="\n"), screen_list(count=19), screen_list(count=25),
        screen_list(first="LONG.RIP      " + "x" * 70), screen_list(first="  spaced name*desc  "),
        screen_list(first="SHORT"), screen_list(first="\x1b[31mRED.RIP\x07 \x0cbell\x00\x08"),
    ],
    "screen_file": [
        "a\r\nb\r\n", "no end", "lf\nonly\n", "n\0ul\r\n\0\0", "last\x1aSAUCE00 trailer", "", "\x1a",
        "!|*|c0F|L00001010|#|#|#\r\n", "!|*\r\n!|c04|R10102020\r\n|#|#|#\r\n", "a\r\r\n\n\rb",
    ],
    "rip_answer": [
        bursts((2, b"RIPSCRIP015400")), bursts((2, b"RIPS"), (6, b"CRIP015400")), bursts((2, b"ripscrip015400")),
        bursts((2, b"\r\nRIPSCRIP015400")), bursts((2, b"X"), (4, b"RIPSCRIP015400")), bursts((64, b"RIPSCRIP")),
        bursts((65, b"RIPSCRIP")), bursts((0, b"RIP"), (0, b"SCRIP")), bursts((3, b"\x1fRIPSCRIP")), b"",
    ],
    "command_input": [
        keys((4, b"S"), (4, b"a"), (4, b"\r"), (4, b"X"), (4, b"R"), (4, b"\r"), (4, b"Q")),
        keys((4, b"S"), (4, b"C"), (4, b"\r"), (4, b"B"), (4, b"D"), (4, b"x"), (4, b"q")),
        keys((0xff, b"Z")) + bytes([0, 0xbc, 0]) + b"q", keys((4, b"SAX\rQ")),
        bytes([5, 4]) + b"S" + bytes([7, 8]), bytes([0x87, 16, 0, 4, 0]) + b"S",
        bytes([15, 4, 23, 4, 31, 4]), bytes([6, 4, 72]) + keys((4, b"Q")),
    ],
}


def main():
    for target, seeds in SEEDS.items():
        folder = ROOT / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            old.unlink()
        for number, seed in enumerate(seeds, 1):
            data = seed if isinstance(seed, bytes) else seed.encode("latin-1")
            (folder / f"seed-{number:02d}").write_bytes(data)


if __name__ == "__main__":
    main()
