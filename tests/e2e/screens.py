# What the tests read off a screenshot: which screen is shown (a few spots of known colour
# per screen, from the screens' layout), where the progress bar's fill ends, and whether a
# text of some colour stands in a box. Positions are layout units (one pixel under Xvfb).
from xwin import lighten, near, rgb

BG, PANEL, EDGE = rgb("#10131a"), rgb("#1a1f2b"), rgb("#2a3142")
INK, WARN, GOOD = rgb("#e8eaf0"), rgb("#e5b450"), rgb("#4cc38a")
HEADER, OUTPUT = rgb("#0b0e14"), rgb("#0a0c11")
BAD, OUTPUT_DIM = rgb("#ff6b6b"), rgb("#9aa3b5")
PICKER_ACCENT = rgb("#d0342c")


def button(c):
    """A button's fill, or the same fill lit by the pointer hovering it."""
    return (c, lighten(c, 24))


def any_of(shot, x, y, colours):
    p = shot.px(x, y)
    return any(near(p, c) for c in colours)


def screen_of(shot, accent):
    """'start', 'work', 'done', 'fail', 'choose', 'pick', or None for anything else."""
    if shot is None or not near(shot.px(10, 10), HEADER):
        return None  # not drawn yet
    at = lambda x, y, *cs: any_of(shot, x, y, cs)
    if (at(44, 118, *button(PICKER_ACCENT)) and at(44, 162, *button(EDGE))
            and at(450, 94, PICKER_ACCENT)):
        return "pick"
    if at(700, 230, PANEL) and at(660, 345, PANEL) and at(644, 488, *button(accent), PANEL):
        return "start"
    if at(53, 200, EDGE, accent) and at(297, 184, PANEL, lighten(PANEL, 12)) and at(46, 528, *button(EDGE)):
        return "choose"
    if at(674, 528, *button(accent)) and at(858, 500, OUTPUT):
        return "fail"
    if at(46, 206, *button(accent)) and at(624, 206, *button(EDGE)) and at(560, 230, BG):
        return "done"
    if (at(700, 230, BG) and at(600, 538, BG) and at(674, 528, BG) and at(714, 528, *button(EDGE))
            and at(850, 203, PANEL, accent, lighten(accent, 50))):
        return "work"
    return None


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

