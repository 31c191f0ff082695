# The self-contained Linux package as a stranger runs it: the tarball unpacked into a folder
# outside the build tree, its files checked, `ldd` showing nothing but glibc, the program
# started with an empty LD_LIBRARY_PATH, its pictures made under Xvfb and compared with the
# ordinary build's, and a build downloaded over HTTPS from the GitHub stand-in behind a TLS
# front whose certificate authority, made here by openssl, is given only through SSL_CERT_FILE,
# the variable the program's bundle search reads. Without it the same download must be refused.
# Exit 77 (skipped) when no tarball is configured.
import argparse
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

import package_test as pkg

GLIBC = {"linux-vdso.so.1", "libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1",
         "ld-linux-x86-64.so.2"}
TOP = "corvane-launcher"
PROJECT, GAME_FILES = "tidewright-native", ["base.pak", "harbour.pak"]


def run(cmd, **kw):
    kw.setdefault("timeout", 120)
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def wait_for(fn, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = fn()
        if v:
            return v
        time.sleep(0.1)
    return fn()


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class TlsFront:
    """HTTPS on a port of its own, each connection relayed to the plain stand-in; counts the
    handshakes that completed."""

    def __init__(self, cert, key, backend_port):
        self.ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.ctx.load_cert_chain(cert, key)
        self.backend = backend_port
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.handshakes = 0
        self.refused = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except (socket.timeout, OSError):
                continue
            threading.Thread(target=self.relay, args=(conn,), daemon=True).start()

    def relay(self, conn):
        conn.settimeout(30)
        try:
            tls = self.ctx.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            self.refused += 1  # the client did not trust us, or hung up
            conn.close()
            return
        self.handshakes += 1
        try:
            back = socket.create_connection(("127.0.0.1", self.backend), timeout=30)
        except OSError:
            tls.close()
            return

        def pump(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        t = threading.Thread(target=pump, args=(back, tls), daemon=True)
        t.start()
        pump(tls, back)
        t.join(30)
        tls.close()
        back.close()

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        self.sock.close()


def make_ca(dir):
    """A certificate authority and a certificate for 127.0.0.1 that it signed."""
    ca_key, ca, key, csr, cert = (os.path.join(dir, n) for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem"))
    ext = os.path.join(dir, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
         "-subj", "/CN=corvane test authority", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
        ["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
         "-days", "2", "-extfile", ext],
    ]
    for cmd in steps:
        r = run(cmd)
        if r.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd[:3])}: {r.stderr}")
    return ca, cert, key


def unpack(tarball, into, fail):
    with tarfile.open(tarball) as t:
        names = t.getnames()
        bad = [n for n in names if n != TOP and not n.startswith(TOP + "/")]
        if bad:
            fail(f"entries outside {TOP}/: {bad[:5]}")
            return None
        t.extractall(into, filter="tar") if hasattr(tarfile, "data_filter") else t.extractall(into)
    return os.path.join(into, TOP)


def check_files(top, fail, source, version):
    files = pkg.files_under(top)
    licences = {f for f in files if f.startswith(f"share/doc/{pkg.APP}/licences/")}
    want = pkg.expected_files() | {"README.txt"}
    for f in sorted(want - files):
        fail(f"missing: {f}")
    for f in sorted(files - want - licences):
        fail(f"not meant to be in the package: {f}")
    # A licence text for each library linked in.
    for lib in ["cairo", "curl", "expat", "fontconfig", "freetype", "harfbuzz", "libdeflate", "libpng1.6",
                "libsdl2", "libvterm", "libzip", "openssl", "pixman", "re2", "zlib", "libstdc++", "gcc-runtime"]:
        if not any(f.startswith(f"share/doc/{pkg.APP}/licences/{lib}/") for f in licences):
            fail(f"no licence text of {lib}")
    pkg.check_desktop(top, fail)
    pkg.check_metainfo(top, fail, source, version)
    pkg.check_icons(top, fail)
    # The README names the oldest glibc the program runs on: the newest symbol version it binds.
    readme = read(os.path.join(top, "README.txt"))
    symbols = run(["objdump", "-T", os.path.join(top, pkg.PROGRAM)]).stdout
    versions = {tuple(int(n) for n in v.split(".")) for v in re.findall(r"GLIBC_([0-9]+(?:\.[0-9]+)+)", symbols)}
    glibc = ".".join(map(str, max(versions))) if versions else "?"
    if f"({glibc} or newer is needed)" not in readme or f" {version} " not in readme.split("\n", 1)[0]:
        fail(f"README.txt does not say glibc {glibc} and version {version}: {readme[:300]!r}")


def check_libraries(program, fail):
    r = run(["ldd", program])
    if r.returncode != 0:
        fail(f"ldd {program}: exit {r.returncode}: {r.stdout}{r.stderr}")
        return
    for line in r.stdout.splitlines():
        name = os.path.basename(line.split()[0]) if line.split() else ""
        if name not in GLIBC:
            fail(f"ldd lists {line.strip()!r}, which is not glibc's")
    # Debug information kept apart: the program names its .debug file and carries no DWARF.
    sections = run(["readelf", "-S", "-W", program]).stdout
    if ".gnu_debuglink" not in sections or ".debug_info" in sections:
        fail(f"{program}: want a .gnu_debuglink and no .debug_info")


def environment(world, **extra):
    e = {k: v for k, v in os.environ.items() if not k.startswith(("SSL_CERT_", "CORVANE_", "LD_"))}
    e.update(HOME=os.path.join(world, "home"), XDG_CONFIG_HOME=os.path.join(world, "config"),
             XDG_DATA_HOME=os.path.join(world, "home", ".local", "share"),
             XDG_CACHE_HOME=os.path.join(world, "home", ".cache"), LD_LIBRARY_PATH="")
    e.update(extra)
    return e


def check_shots(program, reference, work, fail):
    # Both in the same folder, one after the other, so the paths they show are the same.
    world = os.path.join(work, "shots")
    shots = {}
    for who, exe in (("package", program), ("reference", reference)):
        shutil.rmtree(world, ignore_errors=True)
        os.makedirs(os.path.join(world, "home"))
        r = run([exe, "-shots", os.path.join(world, "out")], env=environment(world), cwd=world)
        if r.returncode != 0:
            fail(f"{who} -shots: exit {r.returncode}: {r.stdout[-400:]}{r.stderr[-400:]}")
            return
        shots[who] = os.path.join(work, "shots-" + who)
        os.rename(os.path.join(world, "out"), shots[who])
    names = sorted(os.listdir(shots["package"]))
    if not names or names != sorted(os.listdir(shots["reference"])):
        fail(f"pictures {names} and the ordinary build's {sorted(os.listdir(shots['reference']))}")
        return
    # The same libraries from the same sources: the same pixels.
    differ = 0
    for n in names:
        r = run(["compare", "-metric", "AE", os.path.join(shots["package"], n), os.path.join(shots["reference"], n),
                 "null:"])
        if r.returncode != 0:
            differ += 1
            fail(f"{n}: {r.stderr.strip()} pixels differ from the ordinary build's picture")
    if not differ:
        print(f"shots: {len(names)} pictures, pixel for pixel the ordinary build's")

    # The X desktop's Xft.dpi, read through the Xlib that SDL loaded: twice the size at 192 DPI.
    with open(os.path.join(work, "resources"), "w") as f:
        f.write("Xft.dpi:\t192\n")
    run(["xrdb", "-nocpp", "-load", os.path.join(work, "resources")])
    try:
        shutil.rmtree(world, ignore_errors=True)
        os.makedirs(os.path.join(world, "home"))
        r = run([program, "-shots", os.path.join(world, "out")], env=environment(world), cwd=world)
        size = pkg.png_size(os.path.join(world, "out", names[0])) if r.returncode == 0 else None
        want = tuple(2 * n for n in pkg.png_size(os.path.join(shots["reference"], names[0])))
        if size != want:
            fail(f"at Xft.dpi 192 {names[0]} is {size}, want {want} (exit {r.returncode}: {r.stderr[-300:]})")
    finally:
        run(["xrdb", "-remove"])


def build_over_https(program, standin_exe, source, work, commit, trusted, fail):
    """One -build of the demo project through the TLS front; True when the build was done."""
    world = tempfile.mkdtemp(prefix="https-trusted-" if trusted else "https-untrusted-", dir=work)
    game = os.path.join(world, "games", "tidewright")
    os.makedirs(game)
    os.makedirs(os.path.join(world, "home"))
    for f in GAME_FILES:
        with open(os.path.join(game, f), "w") as out:
            out.write("sample game data\n")
    builds = os.path.join(world, "builds")
    state = os.path.join(world, "config", "corvane-launcher", PROJECT + ".json")
    os.makedirs(os.path.dirname(state))
    with open(state, "w") as f:
        json.dump({"root": builds, "game": game, "built": "", "picked": None}, f)
    ca, cert, key = make_ca(world)

    config = os.path.join(source, "tools", "demo", "standin.json")
    standin = subprocess.Popen([standin_exe, "-config", config], stdout=subprocess.PIPE,
                               stderr=open(os.path.join(world, "standin.err"), "w"), text=True)
    app = front = None
    try:
        url = standin.stdout.readline().strip()
        if not url.startswith("http://127.0.0.1:"):
            fail(f"the stand-in did not start: {read(os.path.join(world, 'standin.err'))}")
            return False
        front = TlsFront(cert, key, int(url.rsplit(":", 1)[1]))
        https = f"https://127.0.0.1:{front.port}"
        extra = dict(CORVANE_GITHUB_URL=https, CORVANE_GITHUB_API_URL=https, CORVANE_GITHUB_RAW_URL=https,
                     DEMO_STEP_DELAY="0.01")
        if trusted:
            extra["SSL_CERT_FILE"] = ca
        out = open(os.path.join(world, "launcher.out"), "w")
        app = subprocess.Popen([program, "-build"], env=environment(world, **extra), cwd=world, stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if trusted:
            # Its window on the X display, not on one of SDL's stand-ins (offscreen, dummy).
            wid = wait_for(lambda: run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)]).stdout.split(), 30)
            title = run(["xdotool", "getwindowname", wid[0]]).stdout.strip() if wid else ""
            if not title.startswith("Tidewright Isles"):
                fail(f"no window of the program on the X display within 30 s (title {title!r})")
        logs = os.path.join(builds, "logs")
        def build_log():
            names = sorted(os.listdir(logs)) if os.path.isdir(logs) else []
            return read(os.path.join(logs, names[-1])) if names else ""
        def built():
            return json.loads(read(state) or "{}").get("built") == commit
        # The build's state is saved after its log ends.
        ended = wait_for(lambda: "\n== exit code" in build_log() and (built() or "exit code 0" not in build_log()), 60)
        if trusted:
            if not ended or not built():
                fail(f"trusted: not built within 60 s; state {read(state)!r}; build log {build_log()[-800:]!r}")
            elif front.handshakes < 1:
                fail("trusted: built, but no TLS handshake reached the front")
            return bool(ended and built())
        # The download is refused for the certificate, and nothing is built.
        if not ended or "SSL certificate problem" not in build_log():
            fail(f"untrusted: no refusal of the certificate within 60 s; build log {build_log()[-800:]!r}")
        if front.handshakes:
            fail(f"untrusted: {front.handshakes} handshakes completed without the authority")
        if json.loads(read(state) or "{}").get("built"):
            fail("untrusted: the project was built")
        return False
    finally:
        if app and app.poll() is None:
            app.send_signal(signal.SIGTERM)
            try:
                code = app.wait(timeout=30)
                if code != 0:
                    fail(f"the program ended with {code} after SIGTERM")
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
                fail("the program did not end within 30 s of SIGTERM")
        if front:
            front.stop()
        standin.send_signal(signal.SIGTERM)
        try:
            standin.wait(timeout=30)
        except subprocess.TimeoutExpired:
            standin.kill()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tarball", default="")
    p.add_argument("--reference", required=True, help="the ordinary build's program")
    p.add_argument("--standin", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--commit", required=True)
    p.add_argument("--work", required=True, help="where failed runs are kept")
    p.add_argument("--appstream-id", required=True)
    a = p.parse_args()
    pkg.METAINFO = f"share/metainfo/{a.appstream_id}.metainfo.xml"
    if not a.tarball:
        print("skipped: no portable package configured (tools/linux/portable.sh makes it; "
              "configure with -DCORVANE_PORTABLE_TARBALL=build-portable/corvane-launcher-linux-x86_64.tar.gz)")
        return 77
    if not os.path.isfile(a.tarball):
        print(f"CORVANE_PORTABLE_TARBALL {a.tarball} is not there: run tools/linux/portable.sh", file=sys.stderr)
        return 1
    absent = [t for t in ["ldd", "readelf", "objdump", "openssl", "compare", "xdotool", "xrdb", "desktop-file-validate", "appstreamcli"]
              if not shutil.which(t)]
    if absent:
        print(f"missing {' '.join(absent)}: run tools/deps.sh", file=sys.stderr)
        return 1

    # A stranger's folder: nowhere under the build tree or the sources.
    tmp = tempfile.mkdtemp(prefix="corvane-portable-")
    fail = pkg.Failures()
    top = unpack(a.tarball, tmp, fail)
    if top:
        program = os.path.join(top, pkg.PROGRAM)
        check_files(top, fail, a.source, a.version)
        check_libraries(program, fail)
        check_shots(program, a.reference, tmp, fail)
        if build_over_https(program, a.standin, a.source, tmp, a.commit, True, fail):
            print("https: built over TLS with the authority from SSL_CERT_FILE")
        build_over_https(program, a.standin, a.source, tmp, a.commit, False, fail)
    if fail.all:
        os.makedirs(a.work, exist_ok=True)
        kept = tempfile.mkdtemp(prefix="portable-failed-", dir=a.work)
        shutil.copytree(tmp, kept, symlinks=True, dirs_exist_ok=True)
        shutil.rmtree(tmp, ignore_errors=True)
        print("\n".join(fail.all), file=sys.stderr)
        print(f"portable: {len(fail.all)} problems; the files are in {kept}", file=sys.stderr)
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print("portable: the package runs on glibc alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
