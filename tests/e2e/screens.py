# What the tests read off a screenshot of a screen the launcher says it shows (regions.py):
# where the progress bar's fill ends, and whether a text of some colour stands in a box.
# Positions are layout units (one pixel under Xvfb).
from xwin import lighten, near, rgb

BG = rgb("#10131a")
INK, WARN, GOOD = rgb("#e8eaf0"), rgb("#e5b450"), rgb("#4cc38a")
BAD, OUTPUT_DIM = rgb("#ff6b6b"), rgb("#9aa3b5")


BAR_ROW = 203  # a row through the middle of the work screen's progress bar


def bar_track(shot):
    """The x extent [left, right) of the progress bar: the drawn part of its row."""
    xs = [x for x in range(shot.w) if not near(shot.px(x, BAR_ROW), BG)]
    return (xs[0], xs[-1] + 1) if xs else None


def bar_end(shot, accent):
    """The x where the progress bar's fill ends, or None when the moving highlight covers
    the end (it may run past the fill there, so that frame cannot tell)."""
    sweep = lighten(accent, 50)
    last = None
    for x in range(shot.w):
        if near(shot.px(x, BAR_ROW), accent):
            last = x
    if last is None:
        return None
    if any(near(shot.px(last + d, BAR_ROW), sweep, 12) for d in (1, 2, 3)):
        return None
    return last + 1


def step_ends(steps, left, right):
    """The fill's end at each step n of a setup that announces `steps` steps: the steps done
    before it, as a part of the track (never less than a sliver)."""
    return {n: left + max(0.02, (n - 1) / steps) * (right - left) for n in range(1, steps + 1)}


def step_of(shot, accent, steps, tol=3):
    end, track = bar_end(shot, accent), bar_track(shot)
    if end is None or track is None:
        return None
    for n, e in step_ends(steps, *track).items():
        if abs(end - e) <= tol:
            return n
    return -1  # a fill that no step explains


def has_text(shot, colour, x0, y0, x1, y1, least=20):
    """True when at least `least` pixels of the box are in the text's colour."""
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            if near(shot.px(x, y), colour, 10):
                n += 1
                if n >= least:
                    return True
    return False


def red_blocks(shot, y0, y1):
    """The runs of rows in [y0, y1) that hold red text, as (first, last) rows."""
    rows = [y for y in range(y0, y1) if any(near(shot.px(x, y), BAD, 10) for x in range(0, shot.w, 2))]
    runs = []
    for y in rows:
        if runs and y - runs[-1][1] <= 4:
            runs[-1][1] = y
        else:
            runs.append([y, y])
    return [tuple(r) for r in runs]

