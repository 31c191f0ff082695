# Where the launcher drew its buttons, read from the file it writes when CORVANE_REGIONS names
# one: a line "screen NAME", then one line per button or click area, "KIND X0 Y0 X1 Y1 on|off
# LABEL", in layout units. A case presses a button by its label this way, so a layout change
# moves the case with it.
import time


class Entry:
    def __init__(self, kind, box, on, label):
        self.kind, self.box, self.on, self.label = kind, box, on, label

    def middle(self):
        x0, y0, x1, y1 = self.box
        return (x0 + x1) // 2, (y0 + y1) // 2

    def __repr__(self):
        return f"{self.label!r}{'' if self.on else ' (off)'}"


def parse(text):
    """(screen, entries) of a regions file's text; (None, []) for an empty or partial one."""
    lines = text.split("\n")
    if not lines or not lines[0].startswith("screen ") or not text.endswith("\n"):
        return None, []
    entries = []
    for line in lines[1:]:
        parts = line.split(" ", 6)
        if len(parts) == 7:
            kind, x0, y0, x1, y1, on, label = parts
            entries.append(Entry(kind, (int(x0), int(y0), int(x1), int(y1)), on == "on", label))
    return lines[0][len("screen "):], entries


class Regions:
    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return parse(f.read(1 << 20))
        except OSError:
            return None, []

    def wait(self, label, screen, timeout=30, on=True):
        """The entry labelled `label` (a text, or a test of the label) on `screen`, once the
        file shows it (enabled, unless on is False); a failure naming what the file shows."""
        match = label if callable(label) else (lambda l: l == label)
        end = time.monotonic() + timeout
        while True:
            scr, entries = self.read()
            if scr == screen:
                for e in entries:
                    if match(e.label) and (e.on or not on):
                        return e
            if time.monotonic() > end:
                want = label if not callable(label) else getattr(label, "what", "the label asked for")
                raise AssertionError(f"no {'enabled ' if on else ''}{want!r} on the {screen} screen within {timeout} s;"
                                     f" the launcher shows the {scr} screen with {entries}")
            time.sleep(0.05)

    def all(self, screen, timeout=30):
        """The entries of `screen`, once the file shows it."""
        end = time.monotonic() + timeout
        while True:
            scr, entries = self.read()
            if scr == screen:
                return entries
            if time.monotonic() > end:
                raise AssertionError(f"not the {screen} screen within {timeout} s; the launcher shows the {scr} screen")
            time.sleep(0.05)
