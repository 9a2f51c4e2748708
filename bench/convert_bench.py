"""Conversion speed: seconds, cells per second and rows per second.

    python bench/convert_bench.py [--rounds N] [--grid SIZE]

Runs the batch on the two NOAA cells of ../shared/data/enc/noaa (when present) and on a
large synthetic cell written by qorvel.samplecell.grid_cell, each into a fresh database,
and prints the best of N rounds. A benchmark, not a test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import os
import sqlite3
import sys
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path

from qorvel import process_charts
from qorvel.cli import gdal_data_folder
from qorvel.samplecell import grid_cell

NOAA = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "enc" / "noaa"


@contextmanager
def silenced_stdout():
    """The converter prints progress on file descriptor 1; keep it out of the figures."""
    sys.stdout.flush()
    saved = os.dup(1)
    with open(os.devnull, "w") as devnull:
        os.dup2(devnull.fileno(), 1)
        try:
            yield
        finally:
            os.dup2(saved, 1)
            os.close(saved)


def catalogue_folder() -> str:
    """GDAL's data folder; exits when it cannot be found."""
    folder = gdal_data_folder()
    if folder is None:
        sys.exit("GDAL's catalogue files not found")
    return folder


def rows_written(database: str) -> int:
    with sqlite3.connect(database) as connection:
        tables = [row[0] for row in connection.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%\\_10' ESCAPE '\\'")]
        return sum(connection.execute(f'SELECT count(*) FROM "{table}"').fetchone()[0] for table in tables)


def best_of(rounds: int, convert, cells: list[str], resources: str, count_rows) -> tuple[float, int]:
    """The best time of `rounds` runs of convert(database, cells, resources), each into a fresh
    database, and the rows that count_rows(database) finds after the last run."""
    best = None
    rows = 0
    for _ in range(rounds):
        with tempfile.TemporaryDirectory() as folder:
            database = str(Path(folder) / "bench.sqlite")
            start = time.perf_counter()
            with silenced_stdout():
                convert(database, cells, resources)
            seconds = time.perf_counter() - start
            rows = count_rows(database)
        best = seconds if best is None else min(best, seconds)
    return best, rows


def measure(label: str, cells: list[str], resources: str, rounds: int) -> None:
    best, rows = best_of(rounds, process_charts, cells, resources, rows_written)
    size = sum(Path(c).stat().st_size for c in cells) / 1e6
    print(f"{label:<28} {len(cells):>3} cells {size:7.2f} MB {rows:>8} rows  {best:7.3f} s  "
          f"{len(cells) / best:8.2f} cells/s  {rows / best:10.0f} rows/s")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--grid", type=int, default=100, help="the synthetic cell has GRID x GRID depth areas")
    args = parser.parse_args()
    resources = catalogue_folder()
    if NOAA.is_dir():
        measure("NOAA US5BOSDC + US5HA57M", sorted(str(p) for p in NOAA.rglob("*.000")), resources, args.rounds)
    else:
        print(f"(no NOAA cells at {NOAA})")
    with tempfile.TemporaryDirectory() as folder:
        cell = Path(folder) / "QVGRID01.000"
        cell.write_bytes(grid_cell(size=args.grid))
        measure(f"synthetic grid {args.grid}x{args.grid}", [str(cell)], resources, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
