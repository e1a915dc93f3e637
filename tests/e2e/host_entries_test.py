#!/usr/bin/env python3
"""The door entries that the sysop guide prints for the BBS hosts are the files of examples/hosts/, byte
for byte, and each of them is read by its host's format without a fault.

    host_entries_test.py SOURCE

ENiGMA½ reads HJSON, for which Debian has no reader: the small reader below follows the rules that
matter for a hand-written menu entry (a value without quotes runs to the end of its line, members are
parted by a line end or a comma, the root braces may be left out, # and // start a comment). The JSON
entries go through Python's own strict reader. The entries typed into a host's own configuration program
(Synchronet's SCFG, WWIV's chain editor) are INI files, one key a field; each is read by Python's INI reader
and held to what its host needs of the door's command line.
"""

import configparser

import json
import pathlib
import re
import sys


class HjsonError(Exception):
    """A place in the text where the reader found what no HJSON reader takes."""


class HjsonReader:
    """Reads one HJSON text into Python values, or raises HjsonError naming the line."""

    def __init__(self, text):
        self.text = text
        self.at = 0

    def fail(self, what):
        line = self.text.count("\n", 0, self.at) + 1
        raise HjsonError(f"line {line}: {what}")

    def skip_blanks(self, stop_at_line_end=False):
        """Skips blanks and comments (and line ends, unless told to stop at one)."""
        while self.at < len(self.text):
            c = self.text[self.at]
            if c == "\n" and stop_at_line_end:
                return
            if c in " \t\r\n":
                self.at += 1
            elif c == "#" or self.text.startswith("//", self.at):
                end = self.text.find("\n", self.at)
                self.at = len(self.text) if end < 0 else end
            else:
                return

    def peek(self):
        return self.text[self.at] if self.at < len(self.text) else ""

    def document(self):
        """A whole text: one value, or the members of an object without its root braces."""
        self.skip_blanks()
        if self.peek() in "{[":
            value = self.value()
        else:
            value = self.members(closing="")
        self.skip_blanks()
        if self.at != len(self.text):
            self.fail(f"found {self.peek()!r} after the end of the document")
        return value

    def members(self, closing):
        """The members of an object up to `closing` ("" for the end of the text)."""
        result = {}
        while True:
            self.skip_blanks()
            if self.peek() == closing:
                self.at += len(closing)
                return result
            if self.peek() == "":
                self.fail(f"the text ends where {closing!r} was expected")
            key = self.key()
            self.skip_blanks()
            if self.peek() != ":":
                self.fail(f"found {self.peek()!r} where ':' after the key {key!r} was expected")
            self.at += 1
            result[key] = self.value()
            self.separator(closing)

    def separator(self, closing):
        """After a member or an element: a comma, a line end, or the closing bracket."""
        self.skip_blanks(stop_at_line_end=True)
        if self.peek() in (",", "\n"):
            self.at += 1
        elif self.peek() != closing:
            self.fail(f"found {self.peek()!r} where a comma, a line end or {closing!r} was expected")

    def key(self):
        if self.peek() == '"':
            return self.quoted()
        match = re.compile(r"[^\s,:\[\]{}]+").match(self.text, self.at)
        if not match:
            self.fail(f"found {self.peek()!r} where a key name was expected")
        self.at = match.end()
        return match.group()

    def value(self):
        self.skip_blanks()
        c = self.peek()
        if c == "{":
            self.at += 1
            return self.members(closing="}")
        if c == "[":
            self.at += 1
            return self.elements()
        if c == '"':
            return self.quoted()
        if c in ("", ",", "}", "]", ":"):
            self.fail(f"found {c!r} where a value was expected")
        # A value without quotes runs to the end of its line, brackets and commas included.
        end = self.text.find("\n", self.at)
        end = len(self.text) if end < 0 else end
        word = self.text[self.at:end].strip()
        self.at = end
        return {"true": True, "false": False, "null": None}.get(word, word)

    def elements(self):
        result = []
        while True:
            self.skip_blanks()
            if self.peek() == "]":
                self.at += 1
                return result
            if self.peek() == "":
                self.fail("the text ends where ']' was expected")
            result.append(self.value())
            self.separator("]")

    def quoted(self):
        end = self.at + 1
        while end < len(self.text) and self.text[end] != '"':
            end += 2 if self.text[end] == "\\" else 1
        if end >= len(self.text):
            self.fail("a quoted string is not closed")
        word = json.loads(self.text[self.at:end + 1])
        self.at = end + 1
        return word


def read_hjson(text):
    return HjsonReader(text).document()


def fenced_blocks(markdown):
    """The content of every fenced code block of the languages json, hjson and ini."""
    return [m.group(1) for m in re.finditer(r"^```(?:h?json|ini)\n(.*?)^```$", markdown, re.M | re.S)]


# What each host's configuration program needs of the fields of the door's entry: the fields that must be
# there with these values, and the command line's field with what it must and must not hold.
INI_RULES = {
    "synchronet-scfg.ini": {
        "fields": {"Multiple Concurrent Users": "Yes", "Native Executable/Script": "Yes", "I/O Method": "Socket",
                   "Translate Character Set": "No"},
        "command": "Command Line",
        # SCFG cuts a longer command line without a word; Synchronet does the telnet work itself.
        "limit": 100, "holds": ["tavolen-node", "--fd %H", "%f"], "never": ["--telnet"],
    },
    "wwiv-chain.ini": {
        "fields": {"E Exec Mode": "DOOR32 (Socket)", "H Multi user": "Yes"},
        "command": "B Filename",
        # The socket route hands over the raw telnet connection.
        "limit": None, "holds": ["tavolen-node", "--telnet", "--fd %H", "%R"], "never": ["--host-adds-cr"],
    },
}


def check_ini_entry(name, text):
    """The faults of an INI entry for a host's configuration program, as texts."""
    parser = configparser.ConfigParser(interpolation=None, comment_prefixes=(";",))
    parser.optionxform = str  # the fields keep their case, as the host shows them
    parser.read_string(text)
    if len(parser.sections()) != 1:
        return [f"{name}: {len(parser.sections())} sections, not the one entry"]
    entry = parser[parser.sections()[0]]
    rules = INI_RULES.get(name)
    if rules is None:
        return [f"{name}: no rules for this host's entry in host_entries_test.py"]
    faults = [f"{name}: {field} is {entry.get(field)!r}, not {value!r}"
              for field, value in rules["fields"].items() if entry.get(field) != value]
    command = entry.get(rules["command"], "")
    if rules["limit"] and len(command) > rules["limit"]:
        faults.append(f"{name}: the command line has {len(command)} characters, more than {rules['limit']}")
    faults += [f"{name}: the command line lacks {word!r}" for word in rules["holds"] if word not in command]
    faults += [f"{name}: the command line holds {word!r}" for word in rules["never"] if word in command]
    if not command.startswith("/"):
        faults.append(f"{name}: the command line does not start with a full path")
    return faults


def check_reader(failures):
    """The HJSON reader itself on small entries: what a host takes, and what ENiGMA½ refused."""
    cases = [
        ("the entry over several lines", "{\n    value: {\n        command: TAV\n    }\n    action: @menu:x\n}\n",
         {"value": {"command": "TAV"}, "action": "@menu:x"}),
        ("a quoted value and a comma on one line", '{ value: { command: "TAV" }, other: "y" }\n',
         {"value": {"command": "TAV"}, "other": "y"}),
        ("root braces left out, an array over lines", 'a: [\n    "x"\n    "y"\n]\n# note\nb: 2\n',
         {"a": ["x", "y"], "b": "2"}),
        ("the one-line entry the guide once printed", '{ value: { command: "TAV" }, action: @menu:doorTavolen }\n',
         None),
        ("a member without its colon", "{\n    value {\n    }\n}\n", None),
    ]
    for name, text, expected in cases:
        try:
            got = read_hjson(text)
        except HjsonError as error:
            got = error
        if expected is None and not isinstance(got, HjsonError):
            failures.append(f"reader: {name}: read as {got!r}, which a host refuses")
        elif expected is not None and got != expected:
            failures.append(f"reader: {name}: read as {got!r}, not {expected!r}")


def main():
    source = pathlib.Path(sys.argv[1])
    failures = []
    check_reader(failures)
    guide = (source / "docs" / "sysop-guide.md").read_text(encoding="utf-8")
    blocks = fenced_blocks(guide)
    entries = sorted((source / "examples" / "hosts").iterdir())
    if not entries:
        failures.append("examples/hosts/ holds no entries")
    for entry in entries:
        text = entry.read_text(encoding="utf-8")
        if text not in blocks:
            failures.append(f"the guide does not print examples/hosts/{entry.name} as it stands")
        try:
            if entry.suffix == ".ini":
                failures += check_ini_entry(entry.name, text)
            else:
                read_hjson(text) if entry.suffix == ".hjson" else json.loads(text)
        except (HjsonError, ValueError, configparser.Error) as error:
            failures.append(f"examples/hosts/{entry.name} does not parse: {error}")
    for block in blocks:
        if not any(block == entry.read_text(encoding="utf-8") for entry in entries):
            failures.append("the guide prints an entry that is not in examples/hosts/:\n" + block)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
