#!/usr/bin/env python3
"""A loopback tile host for long runs of the application by hand or by script.

  /osm/<layers>/<z>/<x>/<y>.json   a layered GeoJSON tile: a land-use polygon
                                   over the whole tile, two roads across it,
                                   a building and a point of interest
  /<z>/<x>/<y>.png                 a raster tile with its z/x/y written on it
Faults (--faults P, a share of the answers): error statuses, an HTML page with
200, an empty 200, a truncated body, a slow drip, a reset connection.
Every request goes to the log (--log FILE) as one line:
  time path status bytes-sent full|cut|fault-kind
Only 127.0.0.1 is bound; the host stops by itself after --seconds.
"""
import argparse, io, json, math, random, socket, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

try:
    from PIL import Image, ImageDraw
except ImportError:  # raster tiles need python3-pil
    Image = None


def tile_lng(x, z):
    return x / (2 ** z) * 360.0 - 180.0


def tile_lat(y, z):
    n = math.pi - 2.0 * math.pi * y / (2 ** z)
    return math.degrees(math.atan(math.sinh(n)))


def at(x, y, z):
    return [round(tile_lng(x, z), 9), round(tile_lat(y, z), 9)]


def vector_tile(z, x, y):
    def ring(x0, y0, x1, y1):
        return [[at(x + x0, y + y0, z), at(x + x1, y + y0, z), at(x + x1, y + y1, z), at(x + x0, y + y1, z), at(x + x0, y + y0, z)]]

    feature = lambda geom, props: {"type": "Feature", "geometry": geom, "properties": props}
    layers = {
        "landuse": [feature({"type": "Polygon", "coordinates": ring(0, 0, 1, 1)}, {"kind": "park", "name": "Park %d-%d" % (x, y)})],
        "roads": [
            feature({"type": "LineString", "coordinates": [at(x, y + 0.5, z), at(x + 1, y + 0.5, z)]}, {"kind": "major_road", "name": "Road %d" % y}),
            feature({"type": "LineString", "coordinates": [at(x + 0.5, y, z), at(x + 0.5, y + 1, z)]}, {"kind": "minor_road", "name": "Street %d" % x}),
        ],
        "buildings": [feature({"type": "Polygon", "coordinates": ring(0.15, 0.15, 0.35, 0.35)}, {"kind": "building", "name": "Block %d-%d" % (x, y)})],
        "pois": [feature({"type": "Point", "coordinates": at(x + 0.75, y + 0.25, z)}, {"kind": "cafe", "name": "Cafe %d-%d" % (x, y)})],
    }
    return json.dumps({k: {"type": "FeatureCollection", "features": v} for k, v in layers.items()}).encode()


def raster_tile(z, x, y):
    if Image is None:
        return None
    img = Image.new("RGB", (256, 256), (200, 230, 200))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 255, 255], outline=(120, 160, 120))
    d.text((20, 120), "%d/%d/%d" % (z, x, y), fill=(40, 60, 40))
    out = io.BytesIO()
    img.save(out, "PNG")
    return out.getvalue()


class Host(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, status, sent, kind):
        with self.server.log_lock:
            self.server.log.write("%.3f %s %d %d %s\n" % (time.time(), self.path, status, sent, kind))
            self.server.log.flush()

    def send(self, status, body, ctype, kind="full", declared=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) if declared is None else declared))
        self.end_headers()
        self.wfile.write(body)
        self.record(status, len(body), kind)

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        try:
            if len(parts) >= 4 and parts[0] == "osm" and parts[-1].endswith(".json"):
                z, x, y = int(parts[-3]), int(parts[-2]), int(parts[-1][:-5])
                body, ctype = vector_tile(z, x, y), "application/json"
            elif len(parts) == 3 and parts[-1].endswith(".png"):
                z, x, y = int(parts[0]), int(parts[1]), int(parts[2][:-4])
                body, ctype = raster_tile(z, x, y), "image/png"
            else:
                body = None
        except ValueError:
            body = None
        if body is None:
            return self.send(404, b"not found", "text/plain")
        if self.server.rng.random() < self.server.faults:
            return self.fault(body, ctype)
        self.send(200, body, ctype)

    def fault(self, body, ctype):
        kind = self.server.rng.choice(["500", "503", "404", "html", "empty", "truncated", "drip", "reset"])
        if kind in ("500", "503", "404"):
            return self.send(int(kind), b"<html><body>error</body></html>", "text/html", "fault-" + kind)
        if kind == "html":
            return self.send(200, b"<!DOCTYPE html><html><body>Maintenance</body></html>", "text/html", "fault-html")
        if kind == "empty":
            return self.send(200, b"", ctype, "fault-empty")
        if kind == "truncated":
            self.send(200, body[: len(body) // 2], ctype, "fault-truncated", declared=len(body))
            self.close_connection = True
            return
        if kind == "drip":
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            sent = 0
            try:
                for i in range(0, min(len(body), 40)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    sent += 1
                    time.sleep(0.5)
            except OSError:
                pass
            self.record(200, sent, "fault-drip")
            self.close_connection = True
            return
        self.record(0, 0, "fault-reset")
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        self.close_connection = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--faults", type=float, default=0.0)
    ap.add_argument("--log", default="/dev/null")
    ap.add_argument("--seconds", type=float, default=3600)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    srv = ThreadingHTTPServer(("127.0.0.1", a.port), Host)
    srv.daemon_threads = True
    srv.faults, srv.rng = a.faults, random.Random(a.seed)
    srv.log, srv.log_lock = open(a.log, "a"), threading.Lock()
    print("http://127.0.0.1:%d" % srv.server_address[1], flush=True)
    threading.Timer(a.seconds, srv.shutdown).start()
    srv.serve_forever()


if __name__ == "__main__":
    main()
