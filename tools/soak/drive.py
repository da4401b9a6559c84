#!/usr/bin/python3
"""Uses the built application as a person would, for minutes, and watches it.

  /usr/bin/python3 tools/soak/drive.py --app build/Vostrel --minutes 10 --busy 8 --out build/soak

Starts the loopback tile host (host.py, with --faults a share of broken
answers), an X server (Xvfb) and the application against the host, then, until
the time is up: drags, wheel and double-click zooms, clicks, long clicks (a car),
right clicks, the pointer leaving the window, the check box; with --random some
keys and random bytes of input events too. Meanwhile it grabs the screen 20 times a
second and samples the process (resident memory, CPU, threads) every second.
At the end it closes the window (WM_DELETE_WINDOW) and times the exit.

Checks, written to <out>/report.txt:
  - at rest (no input for a second) the grey of empty tile slots never grows
    from one grab to the next: a frame drawn in parts and shown half-drawn
    shows as grey where the last frame had tiles and shapes (grabs saved);
  - resident memory after the first two minutes stays within a band;
  - no tile answered whole is asked again (the host's log);
  - the process is alive at the end and exits within 0.3 s of the close.
Needs Xvfb and python3-xlib, python3-numpy, python3-pil (Debian packages).
"""
import argparse, os, random, shutil, signal, subprocess, sys, threading, time
from collections import Counter

import numpy as np
from PIL import Image
from Xlib import X, display, protocol, Xatom
from Xlib.ext import xtest

W, H = 640, 480
EMPTY = (0xC0, 0xC0, 0xC0)
CHECK = (17, 465)


def start_host(args, out):
    here = os.path.dirname(os.path.abspath(__file__))
    p = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "host.py"), "--faults", str(args.faults),
                          "--log", os.path.join(out, "host.log"), "--seconds", str(args.minutes * 60 + 120)],
                         stdout=subprocess.PIPE, text=True)
    return p, p.stdout.readline().strip()


def proc_sample(pid):
    with open("/proc/%d/status" % pid) as f:
        st = dict(l.split(":", 1) for l in f if ":" in l)
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(st["VmRSS"].split()[0]), int(st["Threads"]), int(fields[11]) + int(fields[12])


class Driver:
    def __init__(self, args, out, disp):
        # One connection each for input and for grabs: a connection is not
        # shared between threads.
        self.args, self.out, self.d = args, out, display.Display(disp)
        self.root = display.Display(disp).screen().root
        self.rng = random.Random(args.seed)
        self.last_input = time.time()
        self.lock = threading.Lock()
        self.stop = False
        self.log = open(os.path.join(out, "actions.log"), "w")

    # --- input -----------------------------------------------------------
    def act(self, name, *steps):
        with self.lock:
            self.last_input = time.time()
            self.log.write("%.3f %s\n" % (self.last_input, name))
        for kind, a, b in steps:
            if kind == "move":
                xtest.fake_input(self.d, X.MotionNotify, x=a, y=b)
            elif kind == "down":
                xtest.fake_input(self.d, X.ButtonPress, a)
            elif kind == "up":
                xtest.fake_input(self.d, X.ButtonRelease, a)
            elif kind == "key":
                code = self.d.keysym_to_keycode(a)
                xtest.fake_input(self.d, X.KeyPress, code)
                xtest.fake_input(self.d, X.KeyRelease, code)
            elif kind == "sleep":
                self.d.sync()
                time.sleep(a)
            self.d.sync()
        with self.lock:
            self.last_input = time.time()

    def point(self):
        return self.rng.randint(20, W - 20), self.rng.randint(40, H - 40)

    def one_action(self):
        x, y = self.point()
        r = self.rng.random()
        if r < 0.25:
            dx, dy = self.rng.randint(-200, 200), self.rng.randint(-150, 150)
            steps = [("move", x, y), ("down", 1, 0)]
            for i in range(1, 9):
                steps += [("sleep", 0.02, 0), ("move", x + dx * i // 8, y + dy * i // 8)]
            self.act("drag", *(steps + [("up", 1, 0)]))
        elif r < 0.40:
            b = self.rng.choice([4, 5])
            self.act("wheel%d" % b, ("move", x, y), ("down", b, 0), ("up", b, 0))
        elif r < 0.47:
            self.act("doubleclick", ("move", x, y), ("down", 1, 0), ("up", 1, 0), ("sleep", 0.05, 0), ("down", 1, 0), ("up", 1, 0))
        elif r < 0.62:
            self.act("click", ("move", x, y), ("down", 1, 0), ("up", 1, 0))
        elif r < 0.68:
            self.act("longclick", ("move", x, y), ("down", 1, 0), ("sleep", 0.7, 0), ("up", 1, 0))
        elif r < 0.74:
            self.act("rightclick", ("move", x, y), ("down", 3, 0), ("up", 3, 0))
        elif r < 0.80:
            self.act("hover", *[("move", *self.point()) for _ in range(5)])
        elif r < 0.84:
            self.act("leave", ("move", x, y), ("move", W + 50 if False else W - 1, y), ("move", W + 5, y))
        elif r < 0.88:
            self.act("checkbox", ("move", *CHECK), ("down", 1, 0), ("up", 1, 0))
        elif self.args.random:
            keys = [self.rng.choice(["plus", "minus", "Left", "Right", "Up", "Down", "a", "Escape", "Return", "Delete"]) for _ in range(3)]
            self.act("keys " + ",".join(keys), ("move", x, y), *[("key", k, 0) for k in keys])
        else:
            self.act("rest", ("sleep", 0.1, 0))

    def drive(self, until):
        while time.time() < until and not self.stop:
            self.one_action()
            time.sleep(self.rng.choice([0.3, 0.6, 1.0, 2.5, 3.5]))

    # --- watching --------------------------------------------------------
    def grab(self):
        raw = self.root.get_image(0, 0, W, H, X.ZPixmap, 0xFFFFFFFF).data
        a = np.frombuffer(raw, dtype=np.uint8).reshape(H, W, 4)
        return a[:, :, 2::-1]  # BGRX -> RGB

    def watch(self, until, report):
        prev_empty, saved, n, rest_n, grown = None, 0, 0, 0, []
        period = 1.0 / 20
        while time.time() < until and not self.stop:
            t0 = time.time()
            try:
                img = self.grab()
            except Exception as e:  # the window may go at the end
                report.append("grab failed: %r" % e)
                break
            with self.lock:
                at_rest = t0 - self.last_input > 1.0
            map_area = img[40:H - 30, :, :]
            empty = int(np.all(map_area == EMPTY, axis=2).sum())
            n += 1
            if at_rest and prev_empty is not None:
                rest_n += 1
                if empty > prev_empty + 400:
                    grown.append((t0, prev_empty, empty))
                    if saved < 30:
                        Image.fromarray(np.ascontiguousarray(img)).save(os.path.join(self.out, "grown_%03d.png" % saved))
                        saved += 1
            prev_empty = empty if at_rest else None
            if n % 400 == 0:
                Image.fromarray(np.ascontiguousarray(img)).save(os.path.join(self.out, "frame_%05d.png" % n))
            time.sleep(max(0.0, period - (time.time() - t0)))
        self.frames, self.rest_frames, self.grown = n, rest_n, grown


def close_window(d, pid):
    root = d.screen().root
    wm_pid, wm_delete, wm_protocols = d.intern_atom("_NET_WM_PID"), d.intern_atom("WM_DELETE_WINDOW"), d.intern_atom("WM_PROTOCOLS")
    targets = []
    for w in root.query_tree().children:
        try:
            if w.get_wm_name() or w.get_attributes().map_state == X.IsViewable:
                targets.append(w)
        except Exception:
            pass
    for w in targets:
        ev = protocol.event.ClientMessage(window=w, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(ev)
    d.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default="build/Vostrel")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--faults", type=float, default=0.0)
    ap.add_argument("--busy", type=int, default=0, help="busy processes to start (one per core)")
    ap.add_argument("--random", action="store_true", help="random keys among the actions")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--out", default="build/soak")
    ap.add_argument("--display", default=":77")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    app = os.path.abspath(args.app)
    shutil.rmtree(os.path.join(os.path.dirname(app), "cache"), ignore_errors=True)

    busy = [subprocess.Popen(["/usr/bin/python3", "-c", "while True: pass"]) for _ in range(args.busy)]
    host, url = start_host(args, out)
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "%dx%dx24" % (W, H), "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    env = dict(os.environ, DISPLAY=args.display, QT_QPA_PLATFORM="xcb")
    dead = "http://127.0.0.1:9"
    for name in ["QV_OSM_HOST", "QV_VECTORMAPZEN_HOST"]:
        env[name] = url
    for name in ["QV_MAPQUEST_HOST", "QV_CLOUDMADE_HOST", "QV_OPENCYCLEMAP_HOST", "QV_OPNV_HOST", "QV_ARCGIS_HOST",
                 "QV_HERE_HOST", "QV_BING_REST_HOST", "QV_MAPQUEST_SERVICES_HOST", "QV_XAPI_HOST",
                 "QV_XAPI_MAPQUEST_HOST", "QV_TRAFFIC_ICON_HOST", "QV_ARCGIS_GEOCODE_HOST", "QV_PHOTOS_HOST"]:
        env[name] = dead
    appout = open(os.path.join(out, "app.log"), "w")
    proc = subprocess.Popen([app], env=env, stdout=appout, stderr=subprocess.STDOUT)
    time.sleep(3)
    report = ["host %s, faults %.2f, busy %d, minutes %.1f" % (url, args.faults, args.busy, args.minutes)]
    drv = Driver(args, out, args.display)
    samples = []
    until = time.time() + args.minutes * 60
    start = time.time()

    def sampler():
        while time.time() < until and proc.poll() is None:
            try:
                samples.append((time.time() - start,) + proc_sample(proc.pid))
            except OSError:
                break
            time.sleep(1)

    threads = [threading.Thread(target=drv.drive, args=(until,)), threading.Thread(target=drv.watch, args=(until, report)),
               threading.Thread(target=sampler)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    alive = proc.poll() is None
    report.append("alive at the end: %s" % alive)
    if alive:
        t0 = time.time()
        close_window(drv.d, proc.pid)
        try:
            proc.wait(10)
            report.append("closed in %.3f s (exit %d)" % (time.time() - t0, proc.returncode))
        except subprocess.TimeoutExpired:
            report.append("did not close within 10 s")
            proc.kill()
    for p in busy:
        p.kill()
    host.terminate()
    xvfb.terminate()

    report.append("grabs %d, at rest %d, empty area grew at rest %d times" % (drv.frames, drv.rest_frames, len(drv.grown)))
    for g in drv.grown[:10]:
        report.append("  grew at %.1f s: %d -> %d grey pixels" % (g[0] - start, g[1], g[2]))
    with open(os.path.join(out, "samples.txt"), "w") as f:
        for s in samples:
            f.write("%.0f %d %d %d\n" % s)
    late = [s for s in samples if s[0] > 120]
    if late:
        rss = [s[1] for s in late]
        report.append("RSS after 2 min: %d..%d KB (first %d, last %d)" % (min(rss), max(rss), rss[0], rss[-1]))
    if len(samples) > 1:
        cpu = (samples[-1][3] - samples[0][3]) / 100.0 / (samples[-1][0] - samples[0][0])
        report.append("CPU: %.1f %% of a core on average; threads %d..%d" % (cpu * 100, min(s[2] for s in samples), max(s[2] for s in samples)))
    full, counts, faults = Counter(), Counter(), Counter()
    for line in open(os.path.join(out, "host.log")):
        parts = line.split()
        if len(parts) < 5:
            continue
        counts[parts[1]] += 1
        if parts[2] == "200" and parts[4] == "full":
            full[parts[1]] += 1
        if parts[4].startswith("fault"):
            faults[parts[4]] += 1
    again = {p: c for p, c in full.items() if c > 1}
    report.append("requests %d, distinct tiles %d, answered whole %d, whole answers asked again %d" %
                  (sum(counts.values()), len(counts), len(full), len(again)))
    for p, c in list(again.items())[:10]:
        report.append("  again: %s x%d" % (p, c))
    if faults:
        report.append("faults sent: " + ", ".join("%s %d" % kv for kv in sorted(faults.items())))
    text = "\n".join(report)
    open(os.path.join(out, "report.txt"), "w").write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
