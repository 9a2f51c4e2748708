"""PostGIS conversion speed beside our SpatiaLite conversion and beside GDAL's ogr2ogr into the same server.

    QORVEL_TEST_PG=postgresql:///qorvel_test?host=DIR python bench/postgis_bench.py [CELL_OR_FOLDER...]
        [--rounds N] [--threads N]

Converts the cells (default: the NOAA cells of ../shared/data/enc/noaa) N times (default 3) each way, every
round into a fresh database (SpatiaLite) or a fresh schema (PostGIS, dropped afterwards), and prints the best
round of each with the ratios (ours with `threads=` as given by `--threads`, default 1; the command line's
default is the machine's cores):

- ours into SpatiaLite (`convert_charts` into a new file);
- ours into PostGIS (`convert_charts` with the connection URI);
- `ogr2ogr -f PostgreSQL --config PG_USE_COPY YES` of each cell into the same server, the first creating the
  layers and the others appending (GDAL's raw S-57 classes, without display classification).

`scripts/pg-test-server start` gives a server. A benchmark, not a test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from contextlib import contextmanager
from pathlib import Path

import psycopg
from psycopg import sql
from psycopg.conninfo import conninfo_to_dict

from qorvel import convert_charts
from qorvel.cli import gdal_data_folder

sys.path.insert(0, str(Path(__file__).resolve().parent))
from convert_bench import NOAA, silenced_stdout  # noqa: E402
from digest import base_cells  # noqa: E402


@contextmanager
def fresh_schema(uri: str):
    name = "bench_" + uuid.uuid4().hex[:10]
    with psycopg.connect(uri, autocommit=True) as db:
        db.execute(sql.SQL("CREATE SCHEMA {}").format(sql.Identifier(name)))
    try:
        yield name
    finally:
        with psycopg.connect(uri, autocommit=True) as db:
            db.execute(sql.SQL("DROP SCHEMA {} CASCADE").format(sql.Identifier(name)))


def timed(run) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def ours_spatialite(cells: list[str], resources: str, threads: int) -> float:
    with tempfile.TemporaryDirectory() as folder:
        database = str(Path(folder) / "bench.sqlite")
        with silenced_stdout():
            seconds = timed(lambda: convert_charts(database, cells, resources, threads=threads))
        return seconds


def ours_postgis(uri: str, cells: list[str], resources: str, threads: int) -> float:
    with fresh_schema(uri) as schema:
        result = {}

        def run():
            result.update(convert_charts(uri, cells, resources, schema=schema, threads=threads))
        with silenced_stdout():
            seconds = timed(run)
        if result.get("failed") or result.get("stopped"):
            raise SystemExit(f"the PostGIS conversion failed: {result}")
        return seconds


def ogr_connection(uri: str, schema: str) -> str:
    """GDAL's PG: connection string of the URI, its layers in the schema (where -append finds them too)."""
    options = conninfo_to_dict(uri)
    return "PG:" + " ".join(f"{key}='{value}'" for key, value in options.items()) + f" active_schema={schema}"


def ogr2ogr(uri: str, cells: list[str]) -> float:
    with fresh_schema(uri) as schema:
        target = ogr_connection(uri, schema)

        def run():
            for index, cell in enumerate(cells):
                command = ["ogr2ogr", "-f", "PostgreSQL", target, cell, "--config", "PG_USE_COPY", "YES",
                           "-lco", "SPATIAL_INDEX=GIST"]
                if index > 0:
                    command.append("-append")
                subprocess.run(command, check=True, capture_output=True)
        return timed(run)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("inputs", nargs="*", default=[str(NOAA)])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", type=int, default=1, help="threads= of our conversions (default 1)")
    args = parser.parse_args()
    uri = os.environ.get("QORVEL_TEST_PG")
    if not uri:
        print("set QORVEL_TEST_PG to a server's connection URI (scripts/pg-test-server start)", file=sys.stderr)
        return 2
    resources = gdal_data_folder()
    cells = base_cells(args.inputs)
    if not cells or resources is None:
        print("no cells, or no GDAL data folder", file=sys.stderr)
        return 2
    figures = {
        "ours into SpatiaLite": min(ours_spatialite(cells, resources, args.threads) for _ in range(args.rounds)),
        "ours into PostGIS": min(ours_postgis(uri, cells, resources, args.threads) for _ in range(args.rounds)),
    }
    if shutil.which("ogr2ogr"):
        figures["ogr2ogr -f PostgreSQL (COPY)"] = min(ogr2ogr(uri, cells) for _ in range(args.rounds))
    size = sum(Path(cell).stat().st_size for cell in cells)
    print(f"{len(cells)} cells, {size / 1e6:.1f} MB, best of {args.rounds} rounds")
    for name, seconds in figures.items():
        print(f"  {name:<30} {seconds:7.3f} s")
    postgis = figures["ours into PostGIS"]
    print(f"  PostGIS / SpatiaLite           {postgis / figures['ours into SpatiaLite']:7.2f} x  (target at most 2)")
    if "ogr2ogr -f PostgreSQL (COPY)" in figures:
        print(f"  ogr2ogr / ours into PostGIS    {figures['ogr2ogr -f PostgreSQL (COPY)'] / postgis:7.2f} x  "
              "(target at least 3)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
