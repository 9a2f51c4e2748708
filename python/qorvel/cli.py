"""Command line of qorvel: ``python -m qorvel convert OUT.sqlite CELL_OR_FOLDER...``."""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

CATALOGUE_FILES = ("s57objectclasses.csv", "s57attributes.csv")


def gdal_data_folder() -> str | None:
    """GDAL's data folder, which holds the S-57 catalogue files, or None when not found."""
    candidates = []
    if os.environ.get("GDAL_DATA"):
        candidates.append(os.environ["GDAL_DATA"])
    gdal_config = shutil.which("gdal-config")
    if gdal_config:
        result = subprocess.run([gdal_config, "--datadir"], capture_output=True, text=True, check=False)
        if result.returncode == 0 and result.stdout.strip():
            candidates.append(result.stdout.strip())
    candidates += ["/usr/share/gdal", "/usr/local/share/gdal"]
    for folder in candidates:
        if all(Path(folder, name).is_file() for name in CATALOGUE_FILES):
            return folder
    return None


def with_trailing_separator(folder: str) -> str:
    """The converter appends catalogue file names to the folder text as it is."""
    return folder if folder.endswith(os.sep) else folder + os.sep


def find_cells(inputs: list[str]) -> list[str]:
    """Cell files named directly, then base cells (*.000) found under each folder, sorted."""
    cells: list[str] = []
    for item in inputs:
        path = Path(item)
        if path.is_dir():
            cells.extend(sorted(str(found) for found in path.rglob("*.000") if found.is_file()))
        else:
            cells.append(item)
    return cells


def convert(args: argparse.Namespace) -> int:
    from qorvel import process_charts, write_tiled_areas

    resources = args.resources or gdal_data_folder()
    if resources is None:
        print("qorvel: cannot find GDAL's data folder with s57objectclasses.csv and s57attributes.csv; "
              "name it with --resources", file=sys.stderr)
        return 2
    cells = find_cells(args.inputs)
    process_charts(args.database, cells, with_trailing_separator(resources))
    if args.tiled:
        write_tiled_areas(args.database, cells, with_trailing_separator(resources))
    return 0


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m qorvel",
        description="Convert IHO S-57 ENC cells into a SpatiaLite database ready for chart display.",
    )
    commands = parser.add_subparsers(dest="command", required=True)
    convert_parser = commands.add_parser(
        "convert",
        help="convert cells into a database",
        description="Convert S-57 cells into one SpatiaLite database (created or extended). "
                    "Folders are searched recursively for base cells (*.000), in sorted order.",
    )
    convert_parser.add_argument("database", help="the SpatiaLite database to create or extend")
    convert_parser.add_argument("inputs", nargs="+", metavar="CELL_OR_FOLDER", help="cell files or folders of cells")
    convert_parser.add_argument(
        "--resources", metavar="DIR",
        help="folder holding s57objectclasses.csv and s57attributes.csv (default: GDAL's data folder)",
    )
    convert_parser.add_argument(
        "--tiled", action="store_true",
        help="after the conversion, also cut depth and land areas along the Web-Mercator tiles of level 10 "
             "into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10",
    )
    convert_parser.set_defaults(run=convert)
    return parser


def main(argv: list[str] | None = None) -> int:
    args = build_parser().parse_args(argv)
    return args.run(args)
