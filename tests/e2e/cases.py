# The player's roads through the real launcher in a real window: each case presses buttons by
# their labels, where the launcher says it drew them (regions.py), or presses keys, knows the
# screen by what the launcher says it shows, judges what is drawn on it by screenshots and by
# the files the program writes, and runs in a world of its own (session.py).
# Run one case: cases.py --launcher ... CASE.
import argparse
import os
import signal
import sys
import traceback

from screens import GOOD, INK, OUTPUT_DIM, WARN, has_text, red_blocks, step_of
from session import Session, read, wait_for
from xwin import Window, rgb

TIDE, TIDE_ACCENT, TIDE_REPO = "tidewright-native", rgb("#2f8fd0"), "tidewright-works/tidewright-native"
SKERRY, SKERRY_ACCENT, SKERRY_REPO = "skerry-lights", rgb("#3aa876"), "demo-works/skerry-lights"
TIDE_FILES = ["base.pak", "harbour.pak"]

BUILD = "Build my corvane"
SKERRY_CHOICES = ["HD water", "Remastered music", "Map editor"]  # the manifest's order


def starting(prefix):
    """A test of a label: it starts with prefix."""
    test = lambda label: label.startswith(prefix)
    test.what = prefix + "…"
    return test


def in_box(shot, colour, box, least=20):
    """Whether at least `least` pixels of colour lie in box (x0, y0, x1, y1)."""
    return has_text(shot, colour, *box, least=least)


def foot(s, shot, screen):
    """The band where the notice goes: below every button of the screen."""
    return 0, max(e.box[3] for e in s.regions.all(screen)), shot.w, shot.h


def tide_world(s, **env):
    s.start_standin()
    s.seed(TIDE, s.game("tidewright", TIDE_FILES))
    app = s.launch(s.paths.launcher, **env)
    win = Window.of(app.pid, 30)
    win.park()
    shot = s.wait_screen(win, "start", 30)
    assert not in_box(shot, WARN, foot(s, shot, "start")), "a notice before anything happened"
    return app, win


def build_log(s, project, has, timeout=30):
    """The newest build log, once it holds `has`."""
    return wait_for(lambda: next((read(p) for p in reversed(s.build_logs(project)) if has in read(p)), None),
                    timeout, f"{has!r} in a build log of {project}")


def at_hold(s, win):
    """The held setup at step 3 on the work screen, its tree of at least three processes alive."""
    s.wait_screen(win, "work", 15)  # from the build's start on
    build_log(s, TIDE, "compiling until stopped")
    tree = wait_for(lambda: (lambda t: t if len(t) >= 3 else None)(s.tree()), 15,
                    "the setup, its compile server and its worker")
    wait_for(lambda: step_of(s.wait_screen(win, "work"), TIDE_ACCENT, 5) == 3, 15,
             "the bar at step 3 of 5")
    return tree


def case_play(s):
    """Found game, build, the steps on the work screen, done, and Play starts the launcher."""
    app, win = tide_world(s, DEMO_STEP_DELAY=0.25)
    assert win.title() == f"Tidewright Isles \u2014 corvane installer {s.paths.program_version}", win.title()
    assert s.state(TIDE)["built"] == ""
    s.press(win, BUILD, "start")
    seen = []
    def follow():
        scr = s.showing(win)
        if scr == "work":
            n = step_of(s.last_shot, TIDE_ACCENT, 5)
            if n == -1:
                s.keep_shot("odd-bar")
            assert n != -1, "the progress bar's fill matches no step of five"
            if n and (not seen or seen[-1] != n):
                seen.append(n)
        return scr == "done"
    wait_for(follow, 90, lambda: f"the done screen after the work screen (the launcher shows the {s.regions.screen()} screen)")
    print(f"steps seen on the bar: {seen}")
    assert len(seen) >= 2 and seen == sorted(seen), f"steps seen on the work screen's bar: {seen}"

    assert s.state(TIDE)["built"] == s.paths.commit
    log = read(s.build_logs(TIDE)[-1])
    assert log.startswith(f"corvane installer: {TIDE_REPO} at {s.paths.commit},"), log[:200]
    assert f"Downloading {TIDE_REPO} ({s.paths.commit})" in log
    assert "[5/5] Writing the launcher" in log and "\n== exit code 0 after " in log
    assert "setup exit 0" in s.launcher_log()

    played = os.path.join(s.project_dir(TIDE), "played.txt")
    assert not os.path.exists(played)
    s.press(win, starting("Play "), "done")  # the first launcher's button
    text = wait_for(lambda: read(played), 30, "played.txt from the launcher")
    assert "CORVANE_LAUNCHER=1" in text, text
    assert app.poll() is None, "the launcher quit when the game started"


def case_keyboard(s):
    """Start to done and Play with only the keyboard: no ring before a key, Tab and Shift+Tab
    walk the buttons, Enter builds, Escape does not cancel, Enter plays."""
    s.start_standin()
    s.seed(TIDE, s.game("tidewright", TIDE_FILES))
    app = s.launch(s.paths.launcher, DEMO_STEP_DELAY=0.25)
    win = Window.of(app.pid, 30)
    x0, y0, x1, y1 = s.regions.wait(BUILD, "start", 30).box
    # The ring is drawn around the focused button, just clear of its left edge.
    ring = (x0 - 8, y0 + 8, x0, y1 - 8)
    shot = s.wait_screen(win, "start", 30)
    assert not in_box(shot, TIDE_ACCENT, ring, 1), "a focus ring before any key"
    win.keys("Tab", "shift+Tab")  # past the last button to the first and back onto Build
    wait_for(lambda: (lambda sh: sh and in_box(sh, TIDE_ACCENT, ring))(win.shot()), 10, "the ring around Build")
    win.keys("Return")
    s.wait_screen(win, "work", 30)
    win.keys("Escape")
    s.wait_screen(win, "done", 90)
    assert "\n== exit code 0 after " in read(s.build_logs(TIDE)[-1]), "Escape ended the build"
    played = os.path.join(s.project_dir(TIDE), "played.txt")
    win.keys("Return")  # the first Play button has the focus
    text = wait_for(lambda: read(played), 30, "played.txt from the launcher")
    assert "CORVANE_LAUNCHER=1" in text, text


def case_fail(s):
    """A failing setup shows its reason; Try again after the fault is gone builds."""
    flag = os.path.join(s.dir, "fail-at-step-4")
    open(flag, "w").close()
    app, win = tide_world(s, DEMO_STEP_DELAY=0.05, DEMO_FAIL_WHILE=flag)
    s.press(win, BUILD, "start")
    shot = s.wait_screen(win, "fail")
    heading = red_blocks(shot, 96, s.regions.wait("Back", "fail").box[1])[0]
    assert in_box(shot, INK, (0, heading[1] + 1, shot.w, heading[1] + 40)), "no reason under the heading"
    note = wait_for(lambda: "setup exit 1" in s.launcher_log() and s.launcher_log(), 15, "the end in launcher.log")
    assert "setup exit 1: The demo was told to fail at step 4" in note, note
    assert "\n== exit code 1 after " in read(s.build_logs(TIDE)[-1])
    assert s.state(TIDE)["built"] == ""

    os.remove(flag)
    s.press(win, "Try again", "fail")
    s.wait_screen(win, "done")
    note = s.launcher_log()
    assert note.index("setup exit 1") < note.index("setup exit 0"), note
    assert s.state(TIDE)["built"] == s.paths.commit


def case_ninja(s):
    """Ninja's status line, redrawn in place with no line feed, moves the bar step by step;
    the log holds the status line once, in its last form."""
    app, win = tide_world(s, DEMO_STEP_DELAY=0.12, DEMO_NINJA=1)
    s.press(win, BUILD, "start")
    seen = []
    def follow():
        scr = s.showing(win)
        if scr == "work":
            n = step_of(s.last_shot, TIDE_ACCENT, 5)
            if n and n != -1 and (not seen or seen[-1] != n):
                seen.append(n)
        return scr == "done"
    wait_for(follow, 90, lambda: f"the done screen after the work screen (the launcher shows the {s.regions.screen()} screen)")
    print(f"steps seen on the bar: {seen}")
    assert len([n for n in seen if n >= 2]) >= 2 and seen == sorted(seen), f"steps seen on the work screen's bar: {seen}"
    log = read(s.build_logs(TIDE)[-1])
    assert "[5/5] Writing the launcher" in log and "[2/5]" not in log, log[-600:]


def case_compile_error(s):
    """A failing compile: the fail screen shows the compiler's error line, far above the end
    of the output, in red above the tail, and its line in the log."""
    app, win = tide_world(s, DEMO_STEP_DELAY=0.02, DEMO_COMPILE_ERROR=1)
    s.press(win, BUILD, "start")
    shot = s.wait_screen(win, "fail")
    log = read(s.build_logs(TIDE)[-1])
    lines = log.split("\n")
    number = next(i + 1 for i, l in enumerate(lines) if "error: 'window_lenght' undeclared" in l)
    # Above the button row, two red blocks of rows: the heading, then the error row, with the
    # dim line that names its line number just above it.
    blocks = red_blocks(shot, 96, s.regions.wait("Back", "fail").box[1])
    assert len(blocks) == 2, f"not the red heading and one red error row above the buttons: red rows {blocks}"
    top = blocks[1][0]
    assert has_text(shot, OUTPUT_DIM, 0, top - 18, shot.w, top, least=10), "no line number above it"
    s.last_shot = shot
    s.keep_shot("compile-error")
    print(f"the error is line {number} of the log")


def case_cancel(s):
    """Cancel during the setup ends its whole tree and shows the stop notice."""
    app, win = tide_world(s, DEMO_STEP_DELAY=0.05, DEMO_HOLD=1)
    s.press(win, BUILD, "start")
    at_hold(s, win)
    s.press(win, "Cancel", "work")
    shot = s.wait_screen(win, "start", 30)
    assert in_box(shot, WARN, foot(s, shot, "start")), "no stop notice at the foot"
    wait_for(lambda: not s.tree(), 15, lambda: f"the setup's tree gone (left: {s.tree()})")
    assert app.poll() is None, "the launcher quit on Cancel"
    assert "\n== exit code -2 after " in build_log(s, TIDE, "== exit code")
    wait_for(lambda: "setup exit -2" in s.launcher_log(), 15, "the cancel's end in launcher.log")
    # The notice stays, and no fail screen replaces the start screen after the setup's end.
    shot = s.wait_screen(win, "start")
    assert in_box(shot, WARN, foot(s, shot, "start"))


def case_close(s):
    """The close box during a build ends the setup's tree and the program with status 0."""
    app, win = tide_world(s, DEMO_STEP_DELAY=0.05, DEMO_HOLD=1)
    s.press(win, BUILD, "start")
    at_hold(s, win)
    win.close_request()
    code = app.wait(timeout=30)
    assert code == 0, f"exit status {code}"
    wait_for(lambda: not s.tree(), 10, lambda: f"the setup's tree gone (left: {s.tree()})")


def case_build_flag(s):
    """-build opens on the work screen and builds without a click."""
    s.start_standin()
    game = s.game("tidewright", TIDE_FILES)
    s.seed(TIDE, game)
    app = s.launch(s.paths.launcher, "-build", DEMO_STEP_DELAY=0.05, DEMO_HOLD=1)
    # The file's first frame is the first the launcher drew; it is read before a second comes.
    first = wait_for(s.regions.read, 30, "a first drawn frame")
    win = Window.of(app.pid, 30)
    win.park()
    s.last_shot = win.shot()
    assert (first.frame, first.screen) == (1, "work"), f"frame {first.frame} is the {first.screen} screen"
    assert f"game: {game}\n" in build_log(s, TIDE, "compiling until stopped")
    at_hold(s, win)
    win.close_request()
    assert app.wait(timeout=30) == 0


def case_all_games(s):
    """Pick a project, build it at its release's tag with two parts, and see the built mark."""
    s.start_standin()
    s.seed(TIDE, s.game("tidewright", TIDE_FILES))
    s.seed(SKERRY, s.game("skerry", ["skerry.dat", "music.ogg"]))
    app = s.launch(s.paths.all_launcher, DEMO_STEP_DELAY=0.05)
    win = Window.of(app.pid, 30)
    win.park()
    shot = s.wait_screen(win, "pick", 30)
    for title in ("Tidewright Isles", "Skerry Lights"):
        assert not in_box(shot, GOOD, s.regions.wait(title, "pick").box), f"a built mark on {title} before a build"

    s.press(win, "Skerry Lights", "pick", 30)
    s.wait_screen(win, "start", 30)
    wait_for(lambda: win.title() == f"Skerry Lights \u2014 corvane launcher {s.paths.program_version}", 10,
             lambda: f"the project's window title (not {win.title()!r})")
    s.press(win, "Choose what to build", "start")
    s.wait_screen(win, "choose")
    for i in (2, 0):  # ticked out of order: the setup still gets them in the manifest's order
        card = s.regions.wait(SKERRY_CHOICES[i], "choose").box
        shot = win.shot()
        assert shot and not in_box(shot, SKERRY_ACCENT, card), f"{SKERRY_CHOICES[i]} ticked before its click"
        s.press(win, SKERRY_CHOICES[i], "choose")
        # Only a ticked box paints the accent inside its card.
        wait_for(lambda: (lambda sh: sh and in_box(sh, SKERRY_ACCENT, card))(win.shot()), 10,
                 f"{SKERRY_CHOICES[i]} ticked")
    s.press(win, "Build 2", "choose")
    shot = s.wait_screen(win, "done", 60)
    plays = [e for e in s.regions.all("done") if e.kind == "button" and e.label.startswith("Play ")]
    assert len(plays) == 2, f"not a Play button for the game and one for the editor: {plays}"
    assert all(in_box(shot, SKERRY_ACCENT, e.box, 100) for e in plays), "a Play button not drawn in the accent"

    st = s.state(SKERRY)
    assert st["built"] == "v1.2.0" and st["picked"] == ["editor", "hd-water"], st
    assert read(os.path.join(s.project_dir(SKERRY), "parts.txt")) == "hd-water,editor\n"
    log = read(s.build_logs(SKERRY)[-1])
    assert log.startswith(f"corvane installer: {SKERRY_REPO} at v1.2.0,"), log[:200]
    assert f"Downloading {SKERRY_REPO} (v1.2.0)" in log

    s.press(win, "All games", "done")
    shot = s.wait_screen(win, "pick")
    assert in_box(shot, GOOD, s.regions.wait("Skerry Lights", "pick").box), "no built mark on Skerry Lights"
    assert not in_box(shot, GOOD, s.regions.wait("Tidewright Isles", "pick").box), "a built mark on a project never built"


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    for flag in ("launcher", "all-launcher", "standin", "source", "work", "commit", "program-version"):
        ap.add_argument("--" + flag, required=True)
    ap.add_argument("case", choices=sorted(CASES))
    paths = ap.parse_args()
    # A test runner's stop still ends the launcher, the stand-in and what is left of the setup.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    s = Session(paths.case, paths)
    ok = False
    try:
        CASES[paths.case](s)
        ok = True
    except Exception:
        traceback.print_exc()
        s.keep_shot("last")
    finally:
        s.close()
    if ok:
        s.remove()
        print(f"{paths.case}: passed")
        return 0
    print(f"{paths.case}: failed; its files are kept in {s.dir}")
    for name in ("launcher.out", "config/corvane-launcher/launcher.log"):
        print(f"--- {name}\n{read(os.path.join(s.dir, name))[-3000:]}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
