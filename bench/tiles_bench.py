"""Vector tiles: our builder against GDAL's MVT writer, a re-tile after one changed cell, and a paper estimate.

    python bench/tiles_bench.py [--repeat N] [--maxzoom Z]

1. compare: `qorvel tiles DB OUT.mbtiles` against `ogr2ogr -f MBTiles` of the same display tables from the same
   database and zoom range (GDAL's writer resolves no bands: every chart's features go into every tile), on the NOAA
   cells; N runs each, in turn, medians and their ratio; tiles per second, archive size and largest tile.
2. update: one cell marked changed in the builder's state (as a new edition would leave it), re-tiled, against the
   full build: on the NOAA pair (where the cell is half the set) and on every shared base cell (one cell of many).
3. estimate: a national set of 7,000 cells, a full build and a day's updates, from the measured cost per cell and
   per tile.

A benchmark, not a test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ENC = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "enc"
NOAA = ENC / "noaa"
LAYERS = ["AREA_COMMON_A_10", "AREA_COMMON_L_10", "AREA_COMMON_M_10", "LINE_COMMON_ML_10", "POINT_COMMON_ICON_10",
          "POINT_SOUNDG_10", "AREA_DEPARE_10", "AREA_LNDARE_10", "AREA_DRGARE_10", "AREA_OBSTRN_10"]


def timed(command: list[str]) -> float:
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def ours(database: Path, out: Path, maxzoom: int) -> float:
    for stale in (out, Path(str(out) + ".state")):
        stale.unlink(missing_ok=True)
    return timed([sys.executable, "-m", "qorvel", "tiles", str(database), str(out), "--maxzoom", str(maxzoom)])


def gdal(database: Path, out: Path, maxzoom: int) -> float:
    out.unlink(missing_ok=True)
    return timed(["ogr2ogr", "-f", "MBTiles", str(out), str(database), *LAYERS, "-dsco", "MINZOOM=0",
                  "-dsco", f"MAXZOOM={maxzoom}"])


def archive_figures(mbtiles: Path) -> tuple[int, int]:
    with sqlite3.connect(mbtiles) as db:
        count, largest = db.execute("SELECT count(*), max(length(tile_data)) FROM tiles").fetchone()
    return count, largest


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--maxzoom", type=int, default=16)
    args = parser.parse_args()
    cells = sorted(str(p) for p in NOAA.rglob("*.000")) if NOAA.is_dir() else []
    if not cells:
        print(f"no NOAA cells at {NOAA}")
        return 0
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        database = work / "noaa.sqlite"
        subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), *cells, "--log", str(work / "log")],
                       stdout=subprocess.DEVNULL, check=True)
        print(f"compare: {len(cells)} NOAA cells, zooms 0 to {args.maxzoom}")
        mine, theirs = [], []
        for run in range(1, args.repeat + 1):
            mine.append(ours(database, work / "ours.mbtiles", args.maxzoom))
            theirs.append(gdal(database, work / "gdal.mbtiles", args.maxzoom))
            print(f"  run {run}: qorvel {mine[-1]:.2f} s, ogr2ogr {theirs[-1]:.2f} s: {theirs[-1] / mine[-1]:.1f}x")
        tiles, largest = archive_figures(work / "ours.mbtiles")
        gdal_tiles, gdal_largest = archive_figures(work / "gdal.mbtiles")
        full = statistics.median(mine)
        print(f"  median: qorvel {full:.2f} s, ogr2ogr {statistics.median(theirs):.2f} s: "
              f"{statistics.median(theirs) / full:.1f}x faster")
        print(f"  qorvel: {tiles} tiles, {tiles / full:.0f} tiles/s, archive "
              f"{(work / 'ours.mbtiles').stat().st_size / 1e6:.2f} MB, largest tile {largest / 1024:.0f} KB")
        print(f"  ogr2ogr: {gdal_tiles} tiles, archive {(work / 'gdal.mbtiles').stat().st_size / 1e6:.2f} MB, "
              f"largest tile {gdal_largest / 1024:.0f} KB")

        # A changed cell as its new edition leaves the state: its facts differ from the kept ones.
        pmtiles = work / "ours.pmtiles"
        ours(database, pmtiles, args.maxzoom)
        retiles = []
        for _ in range(args.repeat):
            with sqlite3.connect(str(pmtiles) + ".state") as state:
                state.execute("UPDATE charts SET facts = 'changed' WHERE name = ?", (Path(cells[0]).name,))
            retiles.append(timed([sys.executable, "-m", "qorvel", "tiles", str(database), str(pmtiles),
                                  "--maxzoom", str(args.maxzoom)]))
        retile = statistics.median(retiles)
        print(f"update: {Path(cells[0]).name} re-tiled in {retile:.2f} s, {100 * retile / full:.0f}% of the full "
              f"build ({full:.2f} s)")

        everything = sorted(str(p) for p in ENC.rglob("*.000"))
        large = work / "every.sqlite"
        subprocess.run([sys.executable, "-m", "qorvel", "convert", str(large), *everything, "--log",
                        str(work / "log2")], stdout=subprocess.DEVNULL, check=True)
        every = work / "every.pmtiles"
        whole = ours(large, every, args.maxzoom)
        parts = []
        for _ in range(args.repeat):
            with sqlite3.connect(str(every) + ".state") as state:
                state.execute("UPDATE charts SET facts = 'changed' WHERE name = ?", (Path(cells[0]).name,))
            parts.append(timed([sys.executable, "-m", "qorvel", "tiles", str(large), str(every),
                                "--maxzoom", str(args.maxzoom)]))
        part = statistics.median(parts)
        print(f"update in every shared base cell ({len(everything)} cells): {Path(cells[0]).name} re-tiled in "
              f"{part:.2f} s, {100 * part / whole:.0f}% of the full build ({whole:.2f} s)")

        per_cell = full / len(cells)
        print(f"estimate, 7,000 cells: full build about {7000 * per_cell / 60:.0f} min on one core "
              f"({per_cell:.2f} s a cell measured here); a day's updates (say 50 cells) about "
              f"{50 * retile / 60:.1f} min")
    return 0


if __name__ == "__main__":
    sys.exit(main())
