"""Digests of what a conversion writes and prints, to show that a change keeps them (or where it does not).

    .venv/bin/python bench/digest.py [CELL_OR_FOLDER...] [--tiled] [--by-chart] [--ascii] [--keep DB] [--threads N]
                                     [--leave-out NAME...]

converts the cells (default: every base cell of ../shared/data/enc) into a fresh database in a child
process, then prints one line per table: its row count and a SHA-256 over its rows in key order (every
column, geometry blobs as hex, CHARTID replaced by the chart's file name), and one line for the printed
output (standard output and standard error, each kept in its own order). `--by-chart` adds a line per chart
and table, to find where two runs differ. `--ascii` drops every character outside ASCII from the text values
before hashing, so that a change in how texts are decoded shows nowhere else. `--threads N` converts with N
threads (default 1). `--leave-out NAME` hashes the tables without the column or table of that name, so that a
change that adds columns or tables can show that those there before are unchanged. Run it before and after a
change and compare the lines.
"""

from __future__ import annotations

import argparse
import hashlib
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SHARED_ENC = ROOT.parent / "shared" / "data" / "enc"

CONVERT = """
import sys
from qorvel import process_charts, write_tiled_areas
cells, resources, db, tiled = sys.argv[1].split("\\n"), sys.argv[2], sys.argv[3], sys.argv[4] == "1"
threads = {"threads": int(sys.argv[5])} if sys.argv[5] != "1" else {}
process_charts(db, cells, resources, **threads)
if tiled:
    write_tiled_areas(db, cells, resources, **threads)
"""


def base_cells(inputs: list[str]) -> list[str]:
    cells: list[str] = []
    for item in inputs:
        path = Path(item)
        cells.extend(sorted(str(p) for p in path.rglob("*.000")) if path.is_dir() else [item])
    return cells


def gdal_data() -> str:
    out = subprocess.run(["gdal-config", "--datadir"], capture_output=True, text=True, check=True).stdout.strip()
    return out + "/"


def output_tables(connection: sqlite3.Connection) -> list[str]:
    return [row[0] for row in connection.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
        "AND name NOT LIKE 'idx\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND (name LIKE '%\\_10' ESCAPE '\\' OR name = 'CHART_FILE_NAME') ORDER BY name")]


def value_text(value: object, ascii_only: bool = False) -> str:
    if isinstance(value, bytes):
        return value.hex()
    if ascii_only and isinstance(value, str):
        value = value.encode("ascii", "ignore").decode("ascii")
    return repr(value)


def table_rows(connection: sqlite3.Connection, table: str, chart_names: dict[int, str],
               ascii_only: bool = False, left_out: frozenset[str] = frozenset()) -> list[tuple[str, str]]:
    """(chart name, row text) per row, PK_UID and CHART_UID left out: they number rows, not content, and so are
    the columns named in left_out. With ascii_only, text values keep only their ASCII characters."""
    cursor = connection.execute(f'SELECT * FROM "{table}"')
    columns = [d[0] for d in cursor.description]
    rows = []
    for row in cursor:
        record = dict(zip(columns, row))
        record.pop("PK_UID", None)
        record.pop("CHART_UID", None)
        for name in left_out:
            record.pop(name, None)
        chart = chart_names.get(record.pop("CHARTID", None), "?") if "CHARTID" in columns else record.get("CHART_NAME")
        rows.append((str(chart), "|".join(f"{k}={value_text(v, ascii_only)}" for k, v in record.items())))
    rows.sort()
    return rows


def digest(lines: list[str]) -> str:
    h = hashlib.sha256()
    for line in lines:
        h.update(line.encode("utf-8", "surrogateescape") + b"\n")
    return h.hexdigest()[:16]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="*", default=[str(SHARED_ENC)])
    parser.add_argument("--tiled", action="store_true", help="also write the tiled tables")
    parser.add_argument("--by-chart", action="store_true", help="also print a digest per chart and table")
    parser.add_argument("--ascii", action="store_true", help="drop characters outside ASCII from text values")
    parser.add_argument("--keep", metavar="DB", help="write the database here instead of a temporary file")
    parser.add_argument("--threads", type=int, default=1, help="threads of the conversion (default 1)")
    parser.add_argument("--leave-out", metavar="NAME", action="append", default=[],
                        help="a column or table not to hash (repeatable)")
    args = parser.parse_args()
    left_out = frozenset(args.leave_out)

    cells = base_cells(args.inputs)
    with tempfile.TemporaryDirectory() as folder:
        db = args.keep or str(Path(folder) / "digest.sqlite")
        Path(db).unlink(missing_ok=True)
        run = subprocess.run([sys.executable, "-c", CONVERT, "\n".join(cells), gdal_data(), db,
                              "1" if args.tiled else "0", str(args.threads)], capture_output=True, text=True, errors="surrogateescape")
        # The database path and SQLite's versions are not the conversion's own output.
        printed = [line.replace(db, "DB") for line in run.stdout.splitlines()
                   if not line.startswith(("SQLite version", "SpatiaLite version"))]
        print(f"printed   stdout {len(printed):7d} lines  {digest(printed)}")
        errors = run.stderr.splitlines()
        print(f"printed   stderr {len(errors):7d} lines  {digest(errors)}")
        with sqlite3.connect(db) as connection:
            names = dict(connection.execute("SELECT CHART_UID, CHART_NAME FROM CHART_FILE_NAME"))
            for table in output_tables(connection):
                if table in left_out:
                    continue
                rows = table_rows(connection, table, names, args.ascii, left_out)
                print(f"{table:24s} {len(rows):7d} rows  {digest([r for _, r in rows])}")
                if args.by_chart:
                    for chart in sorted({c for c, _ in rows}):
                        mine = [r for c, r in rows if c == chart]
                        print(f"  {chart:22s} {len(mine):7d} rows  {digest(mine)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
