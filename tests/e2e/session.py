# One end-to-end run's world: a temporary HOME and configuration folder, a sample game
# folder, saved states that point at it, the GitHub stand-in serving the demo projects, and
# the launcher itself. Every process the setup starts carries a marker in its environment,
# so the tests can look through /proc for what is left of the setup's tree.
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

from regions import Regions


def wait_for(fn, timeout, what):
    """fn's first true value, polled until timeout seconds have passed."""
    end = time.monotonic() + timeout
    while True:
        v = fn()
        if v:
            return v
        if time.monotonic() > end:
            raise AssertionError(f"not seen within {timeout} s: {what() if callable(what) else what}")
        time.sleep(0.1)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Session:
    def __init__(self, name, paths):
        self.paths = paths
        os.makedirs(paths.work, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix=name + "-", dir=paths.work)
        self.home = os.path.join(self.dir, "home")
        self.config = os.path.join(self.dir, "config")
        self.root = os.path.join(self.dir, "builds")
        for d in (self.home, self.config, self.root):
            os.makedirs(d)
        self.marker = "CORVANE_E2E_TREE"
        self.token = uuid.uuid4().hex
        self.standin = self.app = self.url = None
        self.last_shot = None
        self.regions = Regions(os.path.join(self.dir, "regions"))

    # The files the program reads and writes.
    def state_path(self, project):
        return os.path.join(self.config, "corvane-launcher", project + ".json")

    def state(self, project):
        text = read(self.state_path(project))
        return json.loads(text) if text else None

    def launcher_log(self):
        return read(os.path.join(self.config, "corvane-launcher", "launcher.log"))

    def build_logs(self, project):
        return sorted(glob.glob(os.path.join(self.root, "logs", project + "-*.log")))

    def project_dir(self, project):
        return os.path.join(self.root, project)

    def game(self, name, files):
        """A sample game folder holding the named files."""
        d = os.path.join(self.dir, "games", name)
        os.makedirs(d)
        for f in files:
            with open(os.path.join(d, f), "w") as out:
                out.write("sample game data\n")
        return d

    def seed(self, project, game):
        """The state a player leaves by choosing the game folder once: found at start."""
        os.makedirs(os.path.dirname(self.state_path(project)), exist_ok=True)
        with open(self.state_path(project), "w") as f:
            json.dump({"root": self.root, "game": game, "built": "", "picked": None}, f, indent=2)

    # The processes.
    def start_standin(self):
        config = os.path.join(self.paths.source, "tools", "demo", "standin.json")
        self.standin = subprocess.Popen([self.paths.standin, "-config", config], stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(self.dir, "standin.err"), "w"), text=True)
        self.url = self.standin.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:"):
            raise AssertionError(f"the stand-in did not start: {read(os.path.join(self.dir, 'standin.err'))}")

    def launch(self, exe, *flags, **env):
        e = dict(os.environ)
        e.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                 XDG_CACHE_HOME=os.path.join(self.home, ".cache"), CORVANE_GITHUB_URL=self.url,
                 CORVANE_GITHUB_API_URL=self.url, CORVANE_GITHUB_RAW_URL=self.url)
        e[self.marker] = self.token
        e["CORVANE_REGIONS"] = self.regions.path
        e.update({k: str(v) for k, v in env.items()})
        out = open(os.path.join(self.dir, "launcher.out"), "w")
        self.app = subprocess.Popen([exe, *flags], env=e, stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, cwd=self.dir)
        return self.app

    def tree(self):
        """The pids of live processes that carry this run's marker, the launcher left out."""
        want = f"{self.marker}={self.token}".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or (self.app and int(name) == self.app.pid):
                continue
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    env = f.read().split(b"\0")
                with open(f"/proc/{name}/stat", "rb") as f:
                    st = f.read()
            except OSError:
                continue  # gone meanwhile, or not ours to read
            if want in env and st[st.rfind(b")") + 2:][:1] != b"Z":
                found.append(int(name))
        return found

    def showing(self, win):
        """The screen a fresh screenshot shows, as the launcher placed it (the shot is kept in
        last_shot); None while that cannot be told."""
        scr, shot = self.regions.showing(win.shot)
        if shot is not None:
            self.last_shot = shot
        return scr

    def wait_screen(self, win, name, timeout=60):
        """A screenshot of the `name` screen, once the launcher shows it."""
        try:
            wait_for(lambda: self.showing(win) == name, timeout,
                     lambda: f"the {name} screen (the launcher shows the {self.regions.screen()} screen)")
        except AssertionError:
            self.keep_shot("timeout")
            raise
        return self.last_shot

    def press(self, win, label, screen, timeout=30):
        """Clicks the middle of the button or area labelled `label` once the launcher shows it
        enabled on `screen`; returns its entry."""
        e = self.regions.wait(label, screen, timeout)
        win.click(*e.middle())
        return e

    def keep_shot(self, label):
        if self.last_shot is not None:
            ppm = os.path.join(self.dir, label + ".ppm")
            self.last_shot.save(ppm)
            subprocess.run(["convert", ppm, ppm[:-4] + ".png"], capture_output=True, timeout=60)

    def close(self):
        for p in self.tree():
            try:
                os.kill(p, signal.SIGKILL)  # what a failed test left of the setup
            except OSError:
                pass
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait(timeout=30)
        if self.standin:
            self.standin.send_signal(signal.SIGTERM)
            try:
                self.standin.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.standin.kill()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
