# What the launcher placed, read from the file it writes when CORVANE_REGIONS names one: a
# line "screen NAME", a line "frame N drawing|shown", then one line per button or click area,
# "KIND X0 Y0 X1 Y1 on|off LABEL", in layout units. N counts the file's changes; each is
# written "drawing" before its frame goes on screen and "shown" once it is there. A case
# presses a button by its label this way, and knows which screen a screenshot shows without
# sampling its colours, so a layout or colour change moves the case with it.
import time


class Entry:
    def __init__(self, kind, box, on, label):
        self.kind, self.box, self.on, self.label = kind, box, on, label

    def middle(self):
        x0, y0, x1, y1 = self.box
        return (x0 + x1) // 2, (y0 + y1) // 2

    def __repr__(self):
        return f"{self.label!r}{'' if self.on else ' (off)'}"


class Placed:
    """One reading of the file: the screen, the frame's number, whether it is on screen yet,
    and the entries."""

    def __init__(self, screen, frame, shown, entries):
        self.screen, self.frame, self.shown, self.entries = screen, frame, shown, entries


def parse(text):
    """The Placed of a regions file's text; None for an empty or partial one."""
    lines = text.split("\n")
    if len(lines) < 3 or not lines[0].startswith("screen ") or not text.endswith("\n"):
        return None
    frame = lines[1].split(" ")
    if len(frame) != 3 or frame[0] != "frame" or not frame[1].isdigit() or frame[2] not in ("drawing", "shown"):
        return None
    entries = []
    for line in lines[2:]:
        parts = line.split(" ", 6)
        if len(parts) == 7:
            kind, x0, y0, x1, y1, on, label = parts
            entries.append(Entry(kind, (int(x0), int(y0), int(x1), int(y1)), on == "on", label))
    return Placed(lines[0][len("screen "):], int(frame[1]), frame[2] == "shown", entries)


class Regions:
    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return parse(f.read(1 << 20))
        except OSError:
            return None

    def screen(self):
        """The screen the file names now, or None."""
        p = self.read()
        return p.screen if p else None

    def wait(self, label, screen, timeout=30, on=True):
        """The entry labelled `label` (a text, or a test of the label) on `screen`, once the
        file shows it (enabled, unless on is False); a failure naming what the file shows."""
        match = label if callable(label) else (lambda l: l == label)
        end = time.monotonic() + timeout
        while True:
            p = self.read()
            if p and p.screen == screen:
                for e in p.entries:
                    if match(e.label) and (e.on or not on):
                        return e
            if time.monotonic() > end:
                want = label if not callable(label) else getattr(label, "what", "the label asked for")
                raise AssertionError(f"no {'enabled ' if on else ''}{want!r} on the {screen} screen within {timeout} s;"
                                     f" the launcher shows the {p and p.screen} screen with {p and p.entries}")
            time.sleep(0.05)

    def all(self, screen, timeout=30):
        """The entries of `screen`, once the file shows it."""
        end = time.monotonic() + timeout
        while True:
            p = self.read()
            if p and p.screen == screen:
                return p.entries
            if time.monotonic() > end:
                raise AssertionError(f"not the {screen} screen within {timeout} s; the launcher shows the"
                                     f" {p and p.screen} screen")
            time.sleep(0.05)

    def showing(self, shoot):
        """(screen, shot): a screenshot from shoot() and the screen it shows, known because the
        file names the same frame, on screen, before and after it was taken. (None, shot) when
        no frame is on screen yet or another one came meanwhile."""
        before = self.read()
        if not before or not before.shown:
            return None, None
        shot = shoot()
        after = self.read()
        if shot is None or not after or (after.frame, after.shown) != (before.frame, True):
            return None, shot
        return before.screen, shot
