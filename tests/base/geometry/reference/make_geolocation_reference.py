#!/usr/bin/env python3
"""Writes geolocation_reference.inc: a grid of satellite states with target
points whose cartesian coordinates come from CartConvert (Debian
geographiclib-tools), for geolocation_test.cpp.

Each state (700 km altitude, latitudes -80 to 80 degrees, ascending and
descending, looking right and left, incidences 20 to 50 degrees, zero and
non-zero Doppler) gets targets chosen by their geodetic coordinates:
  - "height" targets at the height h above WGS84 (h = 0, -1000, 9000):
        CartConvert -e 6378137 f -p 9             lat lon h  ->  X
  - "raised" targets on the ellipsoid raised by h (axes a + h, b + h), the
    surface that geolocation_fast intersects (h = -1000, 9000):
        CartConvert -e (a + h) (1 - (b + h) / (a + h)) -p 9   lat lon 0  ->  X
and for every target its WGS84 coordinates:
        CartConvert -r -e 6378137 f -p 9          X  ->  lat lon height
with f = 1 - 6356752.315 / 6378137. The range time and Doppler value of a
target follow from X: t = 2 |X - P| / c, f_D = V . (X - P) / |X - P|; for the
zero-Doppler states the velocity loses its component along X - P, so that
f_D = 0 holds to rounding.

Run once by hand when the grid changes: /usr/bin/python3 make_geolocation_reference.py
The tests themselves never need CartConvert."""
import math
import os
import subprocess

A = 6378137.0
B = 6356752.315
F = 1 - B / A
C = 299792458.0
ALTITUDE = 700000.0
INCLINATION = math.radians(98.2)
SPEED = 7450.0
SQUINT = math.radians(2.0)

LATITUDES = [-80.0, -40.0, 0.0, 40.0, 80.0]
LONGITUDES = [10.0, 100.0, 190.0, 280.0, 350.0]
# (incidence [deg], squinted): each state gets all four.
LOOKS = [(20.0, False), (35.0, True), (50.0, False), (50.0, True)]


def cartconvert(args, lines):
    out = subprocess.run(["CartConvert"] + args, input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")
    return [[float(v) for v in line.split()] for line in out if line.strip()]


def version():
    return subprocess.run(["CartConvert", "--version"], capture_output=True, text=True).stdout.strip()


def add(u, v): return [u[k] + v[k] for k in range(3)]
def sub(u, v): return [u[k] - v[k] for k in range(3)]
def mul(s, v): return [s * v[k] for k in range(3)]
def dot(u, v): return sum(u[k] * v[k] for k in range(3))
def norm(v): return math.sqrt(dot(v, v))
def cross(u, v): return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


def geodetic_to_cartesian(lat, lon, h, a=A, b=B):
    e2 = 1 - (b * b) / (a * a)
    p, l = math.radians(lat), math.radians(lon)
    n = a / math.sqrt(1 - e2 * math.sin(p) ** 2)
    return [(n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l), (n * (1 - e2) + h) * math.sin(p)]


def cartesian_to_geodetic(x, a, b):
    """Latitude and longitude of a point on the ellipsoid (a, b), to rounding."""
    e2 = 1 - (b * b) / (a * a)
    p = math.hypot(x[0], x[1])
    lat = math.atan2(x[2], p * (1 - e2))
    for _ in range(10):
        n = a / math.sqrt(1 - e2 * math.sin(lat) ** 2)
        lat = math.atan2(x[2] + e2 * n * math.sin(lat), p)
    return math.degrees(lat), math.degrees(math.atan2(x[1], x[0]))


def ray_hit(p, d, a, b):
    """First point of the ray p + t d on the ellipsoid (a, b)."""
    w = [1 / (a * a), 1 / (a * a), 1 / (b * b)]
    qa = sum(w[k] * d[k] * d[k] for k in range(3))
    qb = 2 * sum(w[k] * p[k] * d[k] for k in range(3))
    qc = sum(w[k] * p[k] * p[k] for k in range(3)) - 1
    t = (-qb - math.sqrt(qb * qb - 4 * qa * qc)) / (2 * qa)
    return add(p, mul(t, d))


def states():
    k = 0
    for lat in LATITUDES:
        for ascending in (True, False):
            lon = LONGITUDES[k % len(LONGITUDES)]
            k += 1
            pos = [round(v, 3) for v in geodetic_to_cartesian(lat, lon, ALTITUDE)]
            p, l = math.radians(lat), math.radians(lon)
            east = [-math.sin(l), math.cos(l), 0.0]
            north = [-math.sin(p) * math.cos(l), -math.sin(p) * math.sin(l), math.cos(p)]
            up = [math.cos(p) * math.cos(l), math.cos(p) * math.sin(l), math.sin(p)]
            heading = math.asin(max(-1.0, min(1.0, math.cos(INCLINATION) / math.cos(p))))
            if not ascending:
                heading = math.pi - heading
            climb = 12.0 if ascending else -12.0
            vel = add(add(mul(SPEED * math.sin(heading), east), mul(SPEED * math.cos(heading), north)), mul(climb, up))
            vel = [round(v, 6) for v in vel]
            for look in (1.0, -1.0):
                for incidence, squinted in LOOKS:
                    yield pos, vel, look, incidence, squinted


def direction(pos, vel, look, incidence, squinted):
    n = mul(-1 / norm(pos), pos)
    e_y = cross(n, vel)
    e_y = mul(1 / norm(e_y), e_y)
    e_x = cross(e_y, n)
    off_nadir = math.asin(A * math.sin(math.radians(incidence)) / norm(pos))
    sq = SQUINT if squinted else 0.0
    side = add(mul(look * math.cos(sq), e_y), mul(math.sin(sq), e_x))
    return add(mul(math.cos(off_nadir), n), mul(math.sin(off_nadir), side))


def main():
    rows = []  # (surface, pos, vel, look, h, lat, lon)
    for pos, vel, look, incidence, squinted in states():
        d = direction(pos, vel, look, incidence, squinted)
        for h in (0.0, -1000.0, 9000.0):
            hit = ray_hit(pos, d, A + h, B + h)
            lat, lon = cartesian_to_geodetic(hit, A + h, B + h)
            lat, lon = round(lat, 12), round(lon, 12)
            rows.append(["height", pos, vel, look, h, lat, lon, squinted])
            if h != 0:
                rows.append(["raised", pos, vel, look, h, lat, lon, squinted])

    wgs84 = ["-e", "6378137", repr(F), "-p", "9"]
    for surface, h in (("height", None), ("raised", -1000.0), ("raised", 9000.0)):
        chosen = [r for r in rows if r[0] == surface and (h is None or r[4] == h)]
        if surface == "height":
            points = cartconvert(wgs84, ["%.12f %.12f %r" % (r[5], r[6], r[4]) for r in chosen])
        else:
            args = ["-e", repr(A + h), repr(1 - (B + h) / (A + h)), "-p", "9"]
            points = cartconvert(args, ["%.12f %.12f 0" % (r[5], r[6]) for r in chosen])
        for r, x in zip(chosen, points):
            r.append(x)
    back = cartconvert(["-r"] + wgs84, ["%r %r %r" % tuple(r[8]) for r in rows])

    out = []
    for r, geo in zip(rows, back):
        surface, pos, vel, look, h, lat, lon, squinted, x = r
        los = sub(x, pos)
        rng = norm(los)
        u = mul(1 / rng, los)
        if not squinted:
            vel = sub(vel, mul(dot(vel, u), u))
            doppler = 0.0
        else:
            doppler = dot(vel, u)
        fast_time = 2 * rng / C
        out.append("    {%d, {%r, %r, %r}, {%r, %r, %r}, %r, %r, %r, %r,\n     {%r, %r, %r}, %r, %r, %r, %r, %r}," % (
            1 if surface == "raised" else 0, *pos, *vel, look, h, fast_time, doppler, *x, lat, lon, *geo))

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "geolocation_reference.inc"), "w") as f:
        f.write("// Generated by reference/make_geolocation_reference.py with %s:\n" % version())
        f.write("//   CartConvert -e 6378137 %r -p 9 (targets at height h above WGS84)\n" % F)
        f.write("//   CartConvert -e (6378137 + h) (1 - (6356752.315 + h) / (6378137 + h)) -p 9 (raised targets)\n")
        f.write("//   CartConvert -r -e 6378137 %r -p 9 (every target on WGS84)\n" % F)
        f.write("// Each row: raised (1) or at height h (0); satellite position [m] and velocity [m/s]; look\n")
        f.write("// direction; h [m]; range time [s]; Doppler [m/s]; target [m]; its latitude and longitude on\n")
        f.write("// its own surface [deg]; its WGS84 latitude, longitude [deg] and height [m].\n")
        f.write("static const GridCase kGrid[] = {\n")
        f.write("\n".join(out))
        f.write("\n};\n")


if __name__ == "__main__":
    main()
