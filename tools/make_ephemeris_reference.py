#!/usr/bin/python3
"""Writes the independent reference tables the sky tests compare against.

    bash tools/install-deps.sh      (or: apt-get install python3-ephem swetest)
    /usr/bin/python3 tools/make_ephemeris_reference.py [output folder]

The tables are committed; only this script needs PyEphem and swetest.

ephemeris_reference.csv: geocentric ecliptic longitude and latitude of the
Sun, the Moon and Mercury..Neptune for 300 moments between 1900-03-01 and
2100-02-28, from PyEphem (Debian's python3-ephem, a full VSOP87/ELP-based
ephemeris). The sky model gives positions of the mean equinox and ecliptic of
date without light time, aberration or nutation, so the table uses PyEphem's
astrometric place precessed to the mean equinox of the same date and turned
into ecliptic coordinates with the mean obliquity of date. What remains
(light time, about 20 arc seconds of aberration for the Sun) is far below the
model's own error.

ascendant_reference.csv: the ascendant for 200 moments and observers with
latitudes inside the polar circles, from swetest (Debian's swetest package,
the Swiss Ephemeris with its built-in Moshier ephemeris, no data files). Its
ascendant is of the true equinox of date; nutation moves it by at most a few
thousandths of a degree at these latitudes.

Moments are drawn from a fixed seed, so running the script again writes the
same files.
"""

import csv
import datetime
import math
import os
import random
import shutil
import subprocess
import sys

try:
    import ephem
except ImportError:
    sys.exit("PyEphem is missing: apt-get install python3-ephem, and run this with /usr/bin/python3")

SEED = 1605
EPHEMERIS_ROWS = 300
ASCENDANT_ROWS = 200
START = datetime.datetime(1900, 3, 1, tzinfo=datetime.timezone.utc)
END = datetime.datetime(2100, 2, 28, 23, 59, tzinfo=datetime.timezone.utc)
EPOCH_1970 = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)

BODIES = [ephem.Sun, ephem.Moon, ephem.Mercury, ephem.Venus, ephem.Mars,
          ephem.Jupiter, ephem.Saturn, ephem.Uranus, ephem.Neptune]
NAMES = ["sun", "moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune"]


def random_moments(rng, count):
    start_ms = int((START - EPOCH_1970).total_seconds() * 1000)
    end_ms = int((END - EPOCH_1970).total_seconds() * 1000)
    # Whole seconds keep the conversion to PyEphem's dates exact enough.
    return sorted(rng.randrange(start_ms // 1000, end_ms // 1000) * 1000 for _ in range(count))


def to_datetime(utc_ms):
    return EPOCH_1970 + datetime.timedelta(milliseconds=utc_ms)


def ecliptic_of_date(body_class, when):
    date = ephem.Date(when.replace(tzinfo=None))
    body = body_class()
    body.compute(date, epoch=date)
    ecl = ephem.Ecliptic(ephem.Equatorial(body.a_ra, body.a_dec, epoch=date), epoch=date)
    return math.degrees(float(ecl.lon)) % 360.0, math.degrees(float(ecl.lat))


def swetest_ascendant(when, latitude, longitude):
    julian_ut = 2440587.5 + (when - EPOCH_1970).total_seconds() / 86400.0
    out = subprocess.run(
        ["swetest", "-bj%.8f" % julian_ut, "-ut", "-emos", "-p", "-fPl", "-head",
         "-house%.6f,%.6f,E" % (longitude, latitude)],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Ascendant"):
            return float(line.split()[-1])
    raise RuntimeError("swetest gave no ascendant:\n" + out)


def main():
    if shutil.which("swetest") is None:
        sys.exit("swetest is missing: apt-get install swetest")
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sky")
    rng = random.Random(SEED)

    with open(os.path.join(folder, "ephemeris_reference.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["utc_ms"] + ["lon_" + n for n in NAMES] + ["lat_" + n for n in NAMES])
        for utc_ms in random_moments(rng, EPHEMERIS_ROWS):
            when = to_datetime(utc_ms)
            positions = [ecliptic_of_date(b, when) for b in BODIES]
            w.writerow([utc_ms] + ["%.6f" % p[0] for p in positions] + ["%.6f" % p[1] for p in positions])

    with open(os.path.join(folder, "ascendant_reference.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["utc_ms", "latitude", "longitude", "ascendant"])
        for utc_ms in random_moments(rng, ASCENDANT_ROWS):
            latitude = round(rng.uniform(-66.0, 66.0), 4)
            longitude = round(rng.uniform(-180.0, 180.0), 4)
            asc = swetest_ascendant(to_datetime(utc_ms), latitude, longitude)
            w.writerow([utc_ms, "%.4f" % latitude, "%.4f" % longitude, "%.6f" % asc])


if __name__ == "__main__":
    main()
