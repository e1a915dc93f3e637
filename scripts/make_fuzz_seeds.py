#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from the inputs the tests use:
the node files of the fake and the real node directory, the screen-file cases, the RIPscrip answers,
the key scripts of whole sessions, and for the targets of one reader the texts, names, lines and console
operations at the edges of its rules. Inputs that once found a fault are kept among them (FOUND below).
Run it again after changing the tests' inputs."""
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
    "attributes_answer": [
        bursts((2, b"\x1b[?62;4;22c")), bursts((2, b"\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28c")),
        bursts((2, b"\x1b[?1;2c")), bursts((2, b"\x1b[=67;84;101;114;109;1;324c")), bursts((2, b"\x1b[?1;0c")),
        bursts((2, b"\x1b[?62;"), (9, b"4;22c")), bursts((2, b"xy"), (3, b"\x1b[0c")), bursts((31, b"\x1b[?4c")),
        bursts((32, b"\x1b[?4c")), bursts((2, b"hello\x01\xff")), b"",
    ],
    "command_input": [
        keys((4, b"S"), (4, b"a"), (4, b"\r"), (4, b"X"), (4, b"R"), (4, b"\r"), (4, b"Q")),
        keys((4, b"S"), (4, b"C"), (4, b"\r"), (4, b"B"), (4, b"D"), (4, b"x"), (4, b"q")),
        keys((0xff, b"Z")) + bytes([0, 0xbc, 0]) + b"q", keys((4, b"SAX\rQ")),
        bytes([5, 4]) + b"S" + bytes([7, 8]), bytes([0x87, 16, 0, 4, 0]) + b"S",
        bytes([15, 4, 23, 4, 31, 4]), bytes([6, 4, 72]) + keys((4, b"Q")),
    ],
}


def console(*ops):
    """Console operations: (0 print, text) (1 print with line end, text) (2 tab, column + 10)
    (3 colours, foreground + 1, background + 1) (4 view port, top - 1, extra rows) (5 clear)
    (6 cursor, row offset, column - 1, hidden) (7 paint or flush)."""
    out = b""
    for op in ops:
        kind, *args = op
        if kind in (0, 1):
            text = args[0].encode("latin-1")
            out += bytes([kind, len(text)]) + text
        else:
            out += bytes([kind, *args])
    return out


SCREEN_LINES = [
    "!|*|c0F|L00001010|#|#|#", "!|1U0A0B2C2D000000<>Label<>S^M", "!|@0A0Bx\\!\\|y", "!|p0300001010002000",
    "!|1C00001010|1P2020000", "!|w00002Z1800|v00002Z1Q", "!|Z0000111122223333444405", "!|1K|1B0A0A00000001000F07080F07000000000000",
    "!|T\\\\", "!|=00000001|S010F", "!|o1010AA0A|C20200A|A1010000Z0A",
]

# Inputs that once found a fault, kept as seeds (a test shows each fault).
FOUND = {
    "rip_checker": ["ZZZZZZ\r\n!|c0F\r\n"],  # six MegaNum digits overflowed an int in meganum_value
    # a fraction read digit by digit lost its value hundreds of places out
    "number": ["\x00" + "0." + "0" * 310 + "18446744073709551615"],
}

def node_dir(flags=7, config="c:\\bbs\\node1\r\nunused\r\n", drop=None, listing=None, screens=(), endless=b"\x00",
             failing=0):
    """Node check input: flags (1 config, 2 DOOR.SYS, 4 FILELIST.DAT, 8 and 16 those two endless, 32 a long
    line in the first screen, 64 the second a directory, 128 the third hidden), the endless byte, the
    failing file and error, then each text after its length (a byte times 16 plus a byte below 16)."""
    out = bytes([flags]) + endless + bytes([failing])
    for text in (config, drop_file() if drop is None else drop, screen_list() if listing is None else listing,
                 *screens):
        data = text.encode("latin-1")[:4095]
        out += bytes([len(data) // 16, len(data) % 16]) + data
    return out


SEEDS.update({
    "number": [
        "\x00" + t for t in ["2400", "  +2400.49", "-32768.5", "32767.5", "32768", "-0", ".5", "-.5e3", "1.5",
                              "2.5", "0.49999999999999999", "x12", "   ", "", "1" * 400, "0." + "0" * 300 + "1",
                              "12.34.56", "+-5", "\t7"]
    ] + [b"\x01" + bytes.fromhex(h) for h in ["000000000000e040", "0000000000ffdfc0", "000000e0ffffdf40",
                                                 "000000000000f07f", "000000000000f8ff", "0000000000000000"]],
    "dos_name": [
        "BBS\\NODE1\\DOOR.SYS", "bbs\\node1\\door.sys", "FILELIST.DAT", "filelist.dat", "screens\\harbour.rip",
        "Screens\\CAF\xc9.RIP", "ALIAS\\..\\link.dat", "gone.dat", ".hidden", "BBS", "BBS\\Node1\\",
        "C:\\BBS\\NODE1\\DOOR.SYS", "\\x", "c:", "FILELIST.DAT\\x", "missing\\door.sys",
        "BBS/Node1/DOOR.SYS", "a\x00b", "x" * 300, "BBS\\" + "y" * 300,
    ],
    # A mode byte (1 a lone LF ends lines too, 2 read in pieces), a byte for the sizes of the file's pieces.
    "text_lines": [
        b"\x00\x05" + t for t in [b"a\r\nb\r\n", b"no end", b"lf\nonly\n", b"n\0ul\r\n\0\0", b"last\x1aafter",
                                   b"", b"\x1a", b"a\r\r\n\n\rb", b"\n\r\n", b"x" * 300 + b"\r\n"]
    ] + [b"\x01\x07" + t for t in [b"a\nb\n", b"a\r\nb\n", b"\n\n\n", b"one\n\x1a\n", b"cr\ronly\r"]]
      + [b"\x03\x09" + t for t in [b"ab\r\ncd\nef", b"\r\r\n\n", b"x" * 40 + b"\r"]]
      + [b"\x02\xff" + b"y" * 600 + b"\r\nnext\r\n"],
    "drop_lines": SEEDS["drop_file"] + [
        drop_file({2: "2147483647.5"}), drop_file({2: "-2147483648.5"}), drop_file({15: "-32768.5"}),
        drop_file({19: "32767.5"}), drop_file({15: "1" * 40}), drop_file({19: "\x1a"}),
    ],
    "screen_columns": [
        "\x00" + line for line in ["HARBOUR.RIP   The harbour at dusk", "SHORT", "", " " * 13 + "*described",
                                    "LONG.RIP      " + "x" * 70, "  A B  C.RIP  " + " y " * 20, "1234567890123X4"]
    ] + ["\x01" + s for s in [screen_list(), screen_list(end="\n"), screen_list(count=19),
                               screen_list(first="\x1aFIRST.RIP")]],
    "telnet_decode": [
        "\x00RIPSCRIP015400", "\x00S\xff\xf1A\xff\xf6\r\x00X", "\x03\x01\x02\x03\xff\xfd\x01Q\xff\xff",
        "\x00\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0S", "\x00\xff\xfa\x18\xff\xff\x01\xff\xf0Q\r",
        "\x02\x00\x00\r\x00\r\n\xff", "\x00\xff\xfb", "",
    ],
    "rip_burst": ["RIPSCRIP015400", "\x1f", "\x1fR", "\x90", "\x91", " ", "\r\nRIPSCRIP", "", "\x00", "\xff"],
    "rip_checker": ["\r\n".join(SCREEN_LINES) + "\r\n"] + [line + "\r\n" for line in SCREEN_LINES]
                   + ["!|c0\\\r\nF\r\n", "garbage\r\n!|\r\n!|9\x1b000000\r\n"],
    "console": [
        console((1, "Testing for RIP..."), (1, ""), (7,)),
        console((4, 0, 0), (3, 16, 4), (5,), (2, 12), (0, "Tavolen v1.20"), (2, 67), (0, "12:00pm"), (7,)),
        console((4, 1, 22), (0, "x" * 80), (0, "y"), (1, "\tz"), (6, 22, 79, 1), (0, "ab"), (7,)),
        console((4, 24, 0), (3, 22, 2), (5,), (0, "\x1b]0;title\x07 \x9b31m"), (2, 5), (7,)),
        console(*[(1, f"line {n}") for n in range(30)], (7,)),
    ],
    "console_paint": [
        console((1, "Testing for RIP..."), (7,)),
        console((3, 31, 8), (0, "\x1b]0;pwned\x07\xc9\xcd\xbb\x00\xff"), (7,), (6, 0, 79, 1), (7,)),
        console((4, 1, 22), *[(1, "\x0e\x0f\x1b[2J" * 3) for _ in range(25)], (7,)),
    ],
    # A length byte before every text; per entry a flags byte (1 listed, 2 shown, 4 failed, 32 a note).
    "gallery_page": [
        b"\x05Node1\x00" + b"\x03\x05A.RIP\x07Harbour" + b"\x01\x05B.RIP\x00" * 3,
        b"\x0c<b>Node</b>\x01\x05&amp;" + b"\x27\x0bCITY\"'.RIP\x0e<script>x</scr\x03\"><\x04\xc9\xcd\x00\x1b",
        b"\x00\x00" + b"\xe7\x02\x81\x82\x03a&b\x02<>\x06note<>" * 20 + b"\x01\x03end",
    ],
    "node_check": [
        node_dir(screens=["\r\n".join(SCREEN_LINES) + "\r\n", "!|c0F|L00001010\r\n", "!|*\r\n", "text\r\n"]),
        node_dir(flags=7 | 8 | 16, endless=b"x"), node_dir(flags=7 | 16, endless=b"\r"),
        node_dir(flags=7 | 32 | 64 | 128, screens=["!|L", "", "!|c0F\r\n"]),
        node_dir(flags=3), node_dir(flags=5), node_dir(flags=6), node_dir(flags=0),
        node_dir(drop=drop_file({1: "COM9:", 15: "99999", 19: "x"}), listing=screen_list(count=12)),
        node_dir(config="/tmp/node/Drop\nunused\n", drop=drop_file(end="\n"), listing=screen_list(end="\n")),
        node_dir(listing=screen_list(first="EVIL.RIP      \x1b]0;title\x07 !|<>\\"), failing=4 * 53 + 1),
        node_dir(failing=4 * 62 + 2), node_dir(config="c:\\a\r", listing=screen_list(first="a" * 200)),
    ],
    "ripview": ["\r\n".join(SCREEN_LINES) + "\r\n", "!|S0B0F|B00001010\r\n!|F0505 0F\r\n",
                "!|Y02000400|@1010Text\r\n!|1B0A0A00000001000F07080F07000000000000|1U0A0A2020000000<>OK<>\r\n"],
})
for target, inputs in FOUND.items():
    SEEDS.setdefault(target, []).extend(inputs)


def door32_sys(host="Host 1.0", minutes="60", end="\r\n", line_type="2", handle="-1", terminal="1", count=11):
    lines = [line_type, handle, "38400", host, "7", "Ada Quill", "Ada", "30", minutes, terminal, "1"]
    return "".join(line + end for line in lines[:count])


# The host wrapper's copy: a flag byte first (1: --alias), then the host's drop file.
SEEDS["node_drop_file"] = [
    flag + text for flag in ("\x00", "\x01") for text in [
        drop_file(), drop_file(end="\n"), drop_file(end="\r"), drop_file(count=52), drop_file(count=34),
        drop_file({1: "COM0", 2: "0", 18: "600", 19: "255"}), drop_file({19: "40000"}), drop_file({19: "-40000"}),
        drop_file({10: "Ada\nQuill"}), drop_file({10: "Ada\rQuill"}, end="\n"), drop_file({10: "tail\r"}, end="\n"),
        drop_file(count=52, end="\n") + "\x1a", door32_sys(), door32_sys(end="\n"), door32_sys(count=9),
        door32_sys(count=4), door32_sys(host="WWIV 5.7", minutes="7080", line_type="0", handle="0"),
        door32_sys(host="wwiv", minutes="2000000000"), door32_sys(minutes="40000", terminal="3"),
        door32_sys(terminal="0", handle="5"), "", "\x1a", "COM1:\r\n", "\x89PNG\r\n\x1a\n\x00\x00",
        "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nADA\r\nQUILL\r\n",
    ]
]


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
