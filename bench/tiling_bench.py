"""Speed of cutting depth and land areas along Web-Mercator tiles (write_tiled_areas).

    python bench/tiling_bench.py [--rounds N]

Runs on the two NOAA cells of ../shared/data/enc/noaa (when present) and on two synthetic cells
of one depth area whose bounding box spans about 100 x 100 tiles of level 10, an ellipse and a
narrow diagonal band (qorvel.samplecell.wide_area_cell), each into a fresh database, and prints the best time of N rounds with the rows written.
A benchmark, not a test.
"""

from __future__ import annotations

import argparse
import sqlite3
import sys
import tempfile
from pathlib import Path

from qorvel import write_tiled_areas
from qorvel.samplecell import wide_area_cell

sys.path.insert(0, str(Path(__file__).resolve().parent))
from convert_bench import NOAA, best_of, catalogue_folder  # noqa: E402


def tiled_rows(database: str) -> int:
    with sqlite3.connect(database) as connection:
        return sum(connection.execute(f"SELECT count(*) FROM {table}").fetchone()[0]
                   for table in ("AREA_DEPARE_TILED_10", "AREA_LNDARE_TILED_10"))


def measure(label: str, cells: list[str], resources: str, rounds: int) -> None:
    best, rows = best_of(rounds, write_tiled_areas, cells, resources, tiled_rows)
    print(f"{label:<36} {rows:>7} tile rows  {best:8.3f} s")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    resources = catalogue_folder()
    if NOAA.is_dir():
        measure("NOAA US5BOSDC + US5HA57M", sorted(str(p) for p in NOAA.rglob("*.000")), resources, args.rounds)
    with tempfile.TemporaryDirectory() as folder:
        ellipse = Path(folder) / "QVWIDE01.000"
        ellipse.write_bytes(wide_area_cell())
        measure("ellipse over ~100 x 100 tiles", [str(ellipse)], resources, args.rounds)
        band = Path(folder) / "QVBAND01.000"
        band.write_bytes(wide_area_cell("QVBAND01.000", band=True))
        measure("diagonal band over ~100 x 100 tiles", [str(band)], resources, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
