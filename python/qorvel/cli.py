"""Command line of qorvel: ``qorvel convert OUT.sqlite CELL_OR_FOLDER...`` (or ``python -m qorvel ...``)."""

from __future__ import annotations

import argparse
import os
import re
import sys
import time
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import TYPE_CHECKING, Literal, Protocol, TextIO

from qorvel.archives import ArchiveFolder, is_archive_path
from qorvel.errors import DatabaseError
from qorvel.printable import readable
from qorvel.view import ViewError
from qorvel.view.defaults import DEFAULT_PORT, DEFAULT_SIZE, DISPLAYS, PALETTES

if TYPE_CHECKING:
    from _qorvel_core import BatchResult, ChartProgress

# Each command imports what it uses where it uses it: the core (GDAL, SpatiaLite, libpq) alone takes longer to load
# than all the rest, and --help needs none of it; convert needs none of the viewer's, the preview's or the tiles'
# machinery. tests/python/test_cli_imports.py holds the line.

CATALOGUE_FILES = ("s57objectclasses.csv", "s57attributes.csv")


def gdal_data_folder() -> str | None:
    """GDAL's data folder, which holds the S-57 catalogue files, or None when not found."""
    import shutil
    import subprocess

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


def find_cells(inputs: list[str], archives: ArchiveFolder | None = None) -> list[str]:
    """Cell files named directly, then base cells (*.000) found under each folder, sorted. Given an archive folder,
    a zip archive named (or found in a folder, after its cells) is unpacked into it and its base cells found so."""
    import _qorvel_core

    cells: list[str] = []
    for item in inputs:
        path = Path(item)
        if archives is not None and is_archive_path(item) and not path.is_dir():
            cells.extend(archives.base_cells(item))
        elif path.is_dir():
            cells.extend(sorted(str(found) for found in path.rglob("*.000") if found.is_file()))
            if archives is not None:
                for archive in sorted(str(found) for found in path.rglob("*") if is_archive_path(found.name)
                                      and found.is_file()):
                    cells.extend(archives.base_cells(archive))
        else:
            # An update file (CELL.001, CELL.002, ...) stands for its base cell CELL.000 beside it.
            cells.append(_qorvel_core.base_cell_path(item))
    return list(dict.fromkeys(cells))


class UsageError(Exception):
    """Bad input named by the command line; its message is the one line shown."""


def looks_like_cell(path: Path) -> bool:
    """The file starts with the leader of an ISO 8211 descriptive record."""
    with open(path, "rb") as file:
        leader = file.read(24)
    return len(leader) == 24 and leader[:5].isdigit() and leader[5:6] in (b"1", b"2", b"3") and leader[6:7] == b"L"


def holds_cells_or_archives(folder: Path) -> bool:
    return any(found.is_file() and (found.suffix == ".000" or is_archive_path(found.name))
               for found in folder.rglob("*"))


def checked_cells(inputs: list[str], archives: ArchiveFolder | None = None) -> list[str]:
    """The cells to convert, after checking that every input is a cell, a folder holding some or, given an archive
    folder, a zip archive holding some (unpacked into it). An encrypted cell counts as a cell: the batch skips it
    with the line that says to decrypt it first."""
    import _qorvel_core

    for item in inputs:
        path = Path(item)
        if path.is_dir():
            if archives is not None and not holds_cells_or_archives(path):
                raise UsageError(f"no base cells (*.000) or zip archives under the folder {item}")
            if archives is None and not any(found.is_file() for found in path.rglob("*.000")):
                raise UsageError(f"no base cells (*.000) under the folder {item}")
        elif not path.exists():
            raise UsageError(f"no such cell or folder: {item}")
        elif archives is not None and is_archive_path(item):
            checked_archive(item, archives)
        elif not path.is_file() or not (looks_like_cell(path) or _qorvel_core.is_encrypted_cell(item)):
            raise UsageError(f"not an S-57 cell (ISO 8211 file): {item}")
        elif not Path(_qorvel_core.base_cell_path(item)).is_file():
            raise UsageError(f"no base cell beside the update file {item}: {_qorvel_core.base_cell_path(item)}")
    return find_cells(inputs, archives)


def checked_archive(item: str, archives: ArchiveFolder) -> None:
    """Refuses a zip archive named on the command line that is no zip, or that holds no base cell at all; one whose
    cells failed to unpack goes on, its members named."""
    if not Path(item).is_file():
        raise UsageError(f"not a zip archive (not a file): {item}")
    archives.base_cells(item)
    unpacked = archives.unpacked(item)
    if unpacked.problems and unpacked.problems[0].where == unpacked.shown:
        raise UsageError(f"{unpacked.problems[0].where}: {unpacked.problems[0].reason}")
    if unpacked.base_cells == 0 and not unpacked.problems:
        raise UsageError(f"no base cells (*.000) in the zip archive {item}")


# The lists of a batch's result that hold paths, and those that hold a path and a reason each.
PathKind = Literal["written", "unchanged", "replaced", "older", "cancelled"]
NoteKind = Literal["incomplete", "skipped", "failed"]


def unchanged_text(text: str) -> str:
    return text


def format_outcome(results: list[BatchResult], shown: Callable[[str], str] = unchanged_text) -> str:
    """The update files applied and the charts a batch did not simply write, one line each; empty when every
    chart was written as it came. `shown` writes a path as the user knows it (a cell unpacked from an archive
    as the archive and its member)."""
    lines = []
    if results and results[0]["updates_applied"]:
        lines.append("updates applied: " + ", ".join(results[0]["updates_applied"]))
    listed: tuple[PathKind, ...] = ("replaced", "older", "cancelled")
    for kind in listed:
        for path in results[0][kind] if results else []:
            lines.append(f"{kind}: {shown(path)}")
    for result in results:
        if result["stopped"]:
            lines.append(f"stopped: {shown(result['stopped'])}")
        noted: tuple[NoteKind, ...] = ("failed", "incomplete", "skipped")
        for note_kind in noted:
            for note in result[note_kind]:
                lines.append(f"{note_kind}: {shown(note['path'])}: {shown(note['reason'])}")
    return "\n".join(lines)


def format_counts(result: BatchResult) -> str:
    """How many cells a conversion batch converted, replaced, found up to date, skipped with errors (files that
    held no chart) and cancelled; those that failed (rolled back), those older than the database's and those kept
    incomplete where there are any."""
    new = len(result["written"]) - len(result["unchanged"])
    counts = [f"{new} converted", f"{len(result['replaced'])} replaced", f"{len(result['unchanged'])} up to date",
              f"{len(result['skipped'])} skipped with errors", f"{len(result['cancelled'])} cancelled"]
    if result["failed"]:
        counts.insert(4, f"{len(result['failed'])} failed")
    if result["older"]:
        counts.append(f"{len(result['older'])} older than the database's")
    if result["incomplete"]:
        counts.append(f"{len(result['incomplete'])} incomplete")
    return "cells: " + ", ".join(counts)


def format_exchange_sets(result: BatchResult) -> str:
    """What the batch found of the exchange sets' catalogues and their CRCs, in one line; empty when it read none.
    Encrypted cells join the counts where there are any."""
    found = result["exchange_sets"]
    if not found["catalogues"]:
        return ""
    catalogues = found["catalogues"]
    mismatches = found["crc_mismatches"]
    counts = [f"{catalogues} catalogue{'s' * (catalogues != 1)}", f"{found['listed']} files listed",
              f"{found['checked']} checked", f"{mismatches} CRC mismatch{'es' * (mismatches != 1)}",
              f"{found['missing']} missing", f"{found['not_listed']} not listed"]
    encrypted = sum(1 for note in result["skipped"] if "is encrypted (S-63)" in note["reason"])
    if encrypted:
        counts.append(f"{encrypted} encrypted")
    return "exchange sets: " + ", ".join(counts)


class ProgressBar(Protocol):
    """What the progress uses of tqdm's bar (tqdm comes without types)."""

    leave: bool

    def set_description_str(self, desc: str, refresh: bool = True) -> None: ...

    def set_postfix_str(self, s: str) -> None: ...

    def write(self, s: str, file: TextIO) -> None: ...

    def update(self, n: int) -> object: ...

    def close(self) -> None: ...


class BatchProgress:
    """Shows a batch going on: on a terminal a bar with cells done and total, the cell being converted and rows
    per second; elsewhere one line per cell. The lines a cell's conversion says that are no [DEBUG] notes come
    under it either way."""

    def __init__(self, cells: list[str], title: str, out: TextIO,
                 shown: Callable[[str], str] = unchanged_text) -> None:
        self.cells = cells
        self.title = title
        self.out = out
        self.shown = shown
        self.rows = 0
        self.done = 0
        self.started = time.monotonic()
        self.bar: ProgressBar | None = None
        if out.isatty():
            from tqdm import tqdm

            self.bar = tqdm(total=len(cells), unit="cell", file=out, dynamic_ncols=True, leave=True)
            self.show_current(self.bar, 0)

    def show_current(self, bar: ProgressBar, done: int) -> None:
        current = readable(Path(self.cells[done]).name) if done < len(self.cells) else "done"
        rate = self.rows / max(time.monotonic() - self.started, 1e-9)
        bar.set_description_str(f"{self.title} {current}", refresh=False)
        bar.set_postfix_str(f"{rate:,.0f} rows/s")

    def __call__(self, chart: ChartProgress) -> None:
        self.rows += chart["rows"]
        self.done += 1
        bar = self.bar
        if bar is None:
            print(f"[{chart['index']}/{chart['total']}] {self.title} {self.shown(chart['path'])}: "
                  f"{chart['outcome']}, {chart['rows']} rows", file=self.out, flush=True)
            for notice in chart["notices"]:
                print(f"    {self.shown(notice)}", file=self.out, flush=True)
            return
        for notice in chart["notices"]:
            bar.write(f"{Path(chart['path']).name}: {self.shown(notice)}", file=self.out)
        bar.update(1)
        self.show_current(bar, chart["index"])

    def close(self) -> None:
        if self.bar is not None:
            # A batch that stopped before its first cell leaves no empty bar above the line that says why.
            self.bar.leave = self.done > 0
            self.bar.close()


def started_log(named: str | None, database: str) -> str:
    """The log of this run, emptied: the file named, else the database's path with ".log" added (qorvel-convert.log
    in the working folder for a PostGIS database), or a new file in the temporary folder where that cannot be
    written (a read-only folder, say)."""
    import _qorvel_core

    path = named or ("qorvel-convert.log" if _qorvel_core.is_postgres_uri(database) else database + ".log")
    try:
        open(path, "w").close()  # this run's lines alone; the converter appends them
        return path
    except OSError as error:
        if named:
            raise UsageError(f"cannot write the log file {named}: {error.strerror}") from None
    import tempfile

    handle, path = tempfile.mkstemp(prefix="qorvel-convert-", suffix=".log")
    os.close(handle)
    return path


class BatchFunction(Protocol):
    """convert_charts or convert_tiled_areas, as a command calls them."""

    def __call__(self, db_path: str, chart_files: Sequence[str], resource_folder: str, apply_updates: bool,
                 schema: str, *, progress: Callable[[ChartProgress], object] | None = None, log_path: str = "",
                 threads: int = 1) -> BatchResult: ...


def run_batch(function: BatchFunction, args: argparse.Namespace, cells: list[str], resources: str, schema: str,
              title: str, shown: Callable[[str], str] = unchanged_text) -> BatchResult:
    """One batch of the command: on the console as the converter says it with --verbose, else its lines into the
    log and its progress shown."""
    apply_updates = not args.no_updates
    if args.verbose:
        return function(args.database, cells, resources, apply_updates, schema, threads=args.threads)
    progress = BatchProgress(cells, title, sys.stdout, shown)
    try:
        return function(args.database, cells, resources, apply_updates, schema, progress=progress,
                        log_path=args.log, threads=args.threads)
    finally:
        progress.close()


def convert(args: argparse.Namespace) -> int:
    # Zip archives among the inputs are unpacked into a temporary folder that lives as long as the command.
    with ArchiveFolder() as archives:
        return convert_with_archives(args, archives)


def format_archive_counts(archives: ArchiveFolder) -> str:
    """How many zip archives were read, and how many of their members (or archives) were not unpacked."""
    kinds = [problem.kind for problem in archives.problems]
    counts = [f"{len(archives.archives)} read"] + [f"{kinds.count(kind)} {kind}" for kind in ("failed", "refused",
                                                                                             "skipped")]
    return "zip archives: " + ", ".join(counts) + " (named above)" * bool(kinds)


def convert_with_archives(args: argparse.Namespace, archives: ArchiveFolder) -> int:
    import _qorvel_core

    from qorvel import check_resource_folder, convert_charts, convert_tiled_areas
    from qorvel.database import chart_rows, format_summary

    cells = checked_cells(args.inputs, archives)
    for problem in archives.problems:
        print(problem.line(), flush=True)
    resources = args.resources or gdal_data_folder()
    if resources is None:
        raise UsageError("cannot find GDAL's data folder with s57objectclasses.csv and s57attributes.csv; "
                         "name it with --resources")
    if not Path(resources).is_dir():
        raise UsageError(f"no such resource folder: {resources}")
    # The converter refuses such a catalogue with a line of its own, and converts nothing.
    catalogue_problem = check_resource_folder(resources)
    if catalogue_problem:
        raise UsageError(f"catalogue file {catalogue_problem}")
    schema = checked_schema(args)
    if not _qorvel_core.is_postgres_uri(args.database):
        checked_database_path(args.database)
    if not args.verbose:
        args.log = started_log(args.log, args.database)
    results = [run_batch(convert_charts, args, cells, resources, schema, "converting", archives.shown)]
    if stopped_before_any_chart(results[0]):
        # The database could not be opened: the converter's line says why, and nothing else is to be said.
        raise UsageError(results[0]["stopped"])
    if args.tiled:
        results.append(run_batch(convert_tiled_areas, args, cells, resources, schema, "tiling", archives.shown))
    tiles_status = 0
    if args.tiles:
        tiles_status = write_tiles(args.database, args.tiles, None, None, None, schema, args.log, args.threads)
    sys.stdout.flush()
    print()
    try:
        print(format_summary(chart_rows(args.database, schema)))
    finally:  # also when no chart made it into the database
        outcome = format_outcome(results, archives.shown)
        if outcome:
            print()
            print(outcome)
        print()
        print(format_counts(results[0]))
        exchange_sets = format_exchange_sets(results[0])
        if exchange_sets:
            print(exchange_sets)
        if archives.archives:
            print(format_archive_counts(archives))
        if not args.verbose:
            print(f"log: {readable(args.log)}")
    # A chart rolled back, a member of an archive that could not be unpacked, or a batch that converted nothing,
    # is a failure the caller must see.
    unpacked_whole = all(problem.kind == "skipped" for problem in archives.problems)
    failed = any(result["failed"] or result["stopped"] for result in results) or not unpacked_whole
    return 1 if failed or tiles_status else 0


def write_tiles(database: str, out: str, minzoom: int | None, maxzoom: int | None,
                bbox: tuple[float, float, float, float] | None, schema: str, log: str | None, threads: int) -> int:
    """Builds or brings up to date the tile archive, saying in one line what was written; 1 when nothing could be."""
    import _qorvel_core

    from qorvel.tilebuild import build_line

    result = _qorvel_core.build_tiles(database, out, minzoom=minzoom, maxzoom=maxzoom, bbox=bbox, schema=schema,
                                      log_path=log or "", threads=threads)
    if result["stopped"]:
        print(f"tiles not written: {result['stopped']}", file=sys.stderr)
        return 1
    print(build_line(out, result))
    return 0


def tiles(args: argparse.Namespace) -> int:
    return write_tiles(args.database, args.out, args.minzoom, args.maxzoom, args.bbox, checked_schema(args), args.log,
                       args.threads)


def checked_database_path(database: str) -> None:
    """Refuses a database path that names no file in an existing folder, before anything is written."""
    path = Path(database)
    if path.exists() and not path.is_file():
        raise UsageError(f"the database path is not a file: {readable(database)}")
    folder = path.parent
    if not folder.is_dir():
        raise UsageError(f"cannot open the database {readable(database)}: no such folder {readable(str(folder))}")


def stopped_before_any_chart(result: BatchResult) -> bool:
    """The batch converted nothing at all and looked at no file (the database could not be opened, say)."""
    paths: tuple[PathKind, ...] = ("written", "replaced", "older", "cancelled")
    notes: tuple[NoteKind, ...] = ("incomplete", "skipped", "failed")
    looked_at = any(result[kind] for kind in paths) or any(result[kind] for kind in notes)
    return bool(result["stopped"]) and not looked_at


def checked_schema(args: argparse.Namespace) -> str:
    """The --schema name, which only a PostGIS database takes; refused when it is no plain identifier."""
    import _qorvel_core

    schema: str | None = args.schema
    if schema is None:
        return "public"
    if not _qorvel_core.is_postgres_uri(args.database):
        raise UsageError("--schema is for a PostGIS database (a postgresql:// connection URI)")
    if _qorvel_core.plain_schema_name(schema) is None:
        raise UsageError(f"the schema name is not a plain identifier (a letter or underscore, then letters, "
                         f"digits or underscores, at most 63): {schema}")
    return schema


def summary(args: argparse.Namespace) -> int:
    from qorvel.database import chart_rows, format_summary

    print(format_summary(chart_rows(args.database, checked_schema(args))))
    return 0


def picture_path(out: str) -> str:
    """The file the picture goes to: the name given, with .png added when it has no extension (as the drawing
    library would add it); refused when its folder is not there."""
    path = out if Path(out).suffix else out + ".png"
    folder = Path(path).parent
    if not folder.is_dir():
        raise UsageError(f"cannot write the picture {readable(path)}: no such folder {readable(str(folder))}")
    return path


def preview(args: argparse.Namespace) -> int:
    from qorvel.preview import View, draw

    out = picture_path(args.out)
    width, height = args.size
    try:
        drawn = draw(args.database, out, View(chart=args.chart, bbox=args.bbox, palette=args.palette,
                                              size=args.size, display=args.display, date=args.date),
                     say=lambda line: print(line, file=sys.stderr))
    except OSError as error:
        raise UsageError(f"cannot write the picture {readable(out)}: {error.strerror or error}") from None
    # The display and the day where they are not the defaults.
    shown = [f"{args.display} display"] if args.display != "all" else []
    shown += [args.date] if args.date is not None else []
    print(f"wrote {readable(out)}: {drawn} features, {args.palette} palette, {width}x{height}"
          + "".join(f", {part}" for part in shown))
    return 0


def is_tile_archive(path: str) -> bool:
    """The name is an archive's (.pmtiles, .mbtiles); anything else names a database."""
    return Path(path).suffix.lower() in (".pmtiles", ".mbtiles")


def view(args: argparse.Namespace) -> int:
    from qorvel.view.server import ViewerServer
    from qorvel.view.tilesource import ViewSource, archive_source, database_source

    schema = checked_schema(args)
    if is_tile_archive(args.database):
        if not Path(args.database).is_file():
            raise UsageError(f"no such tile archive: {readable(args.database)}")
        source: ViewSource = archive_source(args.database)
    else:
        source = database_source(args.database, schema, say=lambda line: print(line, flush=True))
    try:
        try:
            server = ViewerServer(source, args.host, args.port, args.verbose)
        except OSError as error:
            raise UsageError(f"cannot listen on {args.host} port {args.port}: {error.strerror or error}; "
                             "name another with --port") from None
        try:
            print(f"viewing {source.description} at {server.url} (Ctrl-C to stop)", flush=True)
            if args.open:
                import webbrowser

                webbrowser.open(server.url)
            server.serve_forever()
        except KeyboardInterrupt:
            pass  # the way a viewer is meant to end
        finally:
            server.server_close()
    finally:
        source.close()
    return 0


def style(args: argparse.Namespace) -> int:
    from qorvel.view.export import export_style

    if not is_tile_archive(args.archive):
        raise UsageError(f"the style is made for a tile archive (.pmtiles or .mbtiles): {readable(args.archive)}")
    if Path(args.folder).exists() and not Path(args.folder).is_dir():
        raise UsageError(f"not a folder: {readable(args.folder)}")
    export_style(args.archive, args.folder, args.base_url, args.tiles_url)
    return 0


def window_size(text: str) -> tuple[int, int]:
    """--size WxH: the window's width and height in pixels, each from 100 to 8000."""
    parts = text.lower().split("x")
    try:
        width, height = (int(part) for part in parts)
    except ValueError:
        width = height = 0
    if not (100 <= width <= 8000 and 100 <= height <= 8000):
        raise argparse.ArgumentTypeError(f"not a window size WxH of 100 to 8000 pixels each: {text}")
    return width, height


def viewing_day(text: str) -> str:
    """--date YYYY-MM-DD: a day the calendar has."""
    import datetime

    try:
        datetime.date.fromisoformat(text)
        valid = len(text) == 10
    except ValueError:
        valid = False
    if not valid:
        raise argparse.ArgumentTypeError(f"not a day as YYYY-MM-DD: {text}")
    return text


def port_number(text: str) -> int:
    """--port: 0 (any free port) to 65535."""
    try:
        port = int(text)
    except ValueError:
        port = -1
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"not a port number from 0 to 65535: {text}")
    return port


def positive_count(text: str) -> int:
    """A count of 1 or more, as --threads takes it."""
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count < 1:
        raise argparse.ArgumentTypeError(f"not a count of 1 or more: {text}")
    return count


Box = tuple[float, float, float, float]


def box_degrees(values: list[str]) -> Box:
    """The box of --bbox in degrees, (west, south, east, north), from the four values W S E N or the one text
    W,S,E,N; refused unless west is below east and south below north."""
    given = " ".join(values)
    parts = values[0].split(",") if len(values) == 1 else values
    try:
        west, south, east, north = (float(part) for part in parts)
    except ValueError:
        raise UsageError(f"--bbox wants W S E N or W,S,E,N in degrees, got {given!r}") from None
    if not (west < east and south < north):
        raise UsageError(f"--bbox {given!r}: west must be below east and south below north")
    return west, south, east, north


class BoxAction(argparse.Action):
    """--bbox: four values W S E N, or one text W,S,E,N, kept as the box in degrees. A box that is none raises
    UsageError, shown as the command's one line."""

    def __init__(self, option_strings: list[str], dest: str, help: str | None = None) -> None:
        super().__init__(option_strings, dest, nargs="+", metavar=("W", "S E N"), help=help)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object,
                 option_string: str | None = None) -> None:
        texts = [str(value) for value in values] if isinstance(values, list) else [str(values)]
        setattr(namespace, self.dest, box_degrees(texts))


def version_text() -> str:
    """The package's version, then per library the version the core runs with and the one it was built with."""
    from importlib.metadata import PackageNotFoundError, version

    import _qorvel_core

    try:
        package = version("qorvel")
    except PackageNotFoundError:
        package = "(not installed)"
    lines = [f"qorvel {package}"]
    for library in _qorvel_core.versions():
        lines.append(f"{library['library']} {library['running']} (built with {library['built'] or 'unknown'})")
    return "\n".join(lines)


class VersionAction(argparse.Action):
    """--version: prints the versions and exits, as argparse's own version action, the text made only when asked."""

    def __init__(self, option_strings: list[str], dest: str, help: str | None = None) -> None:
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS, help=help)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object,
                 option_string: str | None = None) -> None:
        print(version_text())
        parser.exit()


def build_parser(prog: str = "qorvel") -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=prog,
        description="Convert IHO S-57 ENC cells into a SpatiaLite database ready for chart display.",
    )
    parser.add_argument("--version", action=VersionAction,
                        help="show the version, with those of GDAL, SQLite, SpatiaLite and libpq, and exit")
    commands = parser.add_subparsers(dest="command", required=True)
    convert_parser = commands.add_parser(
        "convert",
        help="convert cells into a database",
        description="Convert S-57 cells into one SpatiaLite database (created or extended). "
                    "Folders are searched recursively for base cells (*.000), in sorted order, then for zip "
                    "archives (*.zip), each unpacked into a temporary folder and searched so.",
    )
    convert_parser.add_argument(
        "database", help="the SpatiaLite database to create or extend (a GeoPackage when its name ends in .gpkg), "
                         "or a PostgreSQL connection URI (postgresql://... or postgres://...) to write into PostGIS")
    convert_parser.add_argument("inputs", nargs="+", metavar="CELL_OR_FOLDER",
                                help="cell files, zip archives of cells, or folders of either")
    convert_parser.add_argument(
        "--resources", metavar="DIR",
        help="folder holding s57objectclasses.csv and s57attributes.csv (default: GDAL's data folder)",
    )
    convert_parser.add_argument(
        "--tiled", action="store_true",
        help="after the conversion, also cut depth and land areas along the Web-Mercator tiles of level 10 "
             "into AREA_DEPARE_TILED_10 and AREA_LNDARE_TILED_10",
    )
    convert_parser.add_argument(
        "--no-updates", action="store_true",
        help="convert the base cells alone; by default each base cell takes the update files beside it "
             "(CELL.001, CELL.002, ...) first, and an update file named here stands for its base cell",
    )
    convert_parser.add_argument(
        "--verbose", action="store_true",
        help="show every line the converter says, its [DEBUG] notes included, instead of the progress",
    )
    convert_parser.add_argument(
        "--log", metavar="FILE",
        help="where the converter's lines go without --verbose (default: the database path with .log added); "
             "named at the end",
    )
    convert_parser.add_argument(
        "--schema", metavar="NAME",
        help="the schema of a PostGIS database that holds the tables (default: public)")
    convert_parser.add_argument(
        "--threads", metavar="N", type=positive_count, default=os.cpu_count() or 1,
        help="with 2 or more, the next cells are read and portrayed on N-1 threads while the current one is "
             "written; the database and the lines are the same (default: the machine's cores; 1: one thread)",
    )
    convert_parser.add_argument(
        "--tiles", metavar="OUT",
        help="after the conversion, write the database's vector tiles to OUT.pmtiles or OUT.mbtiles (as the tiles "
             "command does)")
    convert_parser.set_defaults(run=convert)

    tiles_parser = commands.add_parser(
        "tiles", help="write a database's vector tiles",
        description="Write the vector tiles of a database as a PMTiles or MBTiles archive (by OUT's extension): "
                    "one layer per display table, the best chart at every zoom, SCAMIN honoured. Run again after "
                    "convert, it re-tiles only where charts changed (its state is kept beside OUT, as OUT.state).")
    tiles_parser.add_argument("database", help="a database written by convert (a file or a connection URI)")
    tiles_parser.add_argument("out", help="the archive to write: a .pmtiles or .mbtiles file")
    tiles_parser.add_argument("--minzoom", type=int, help="the first zoom (default 0)")
    tiles_parser.add_argument("--maxzoom", type=int,
                              help="the last zoom (default: the last of the most detailed chart, the one just past "
                                   "its scale; maps enlarge a chart's last tiles deeper)")
    tiles_parser.add_argument(
        "--threads", metavar="N", type=positive_count, default=os.cpu_count() or 1,
        help="cut the tiles on N threads (default: the machine's cores); the archive is the same on any number")
    tiles_parser.add_argument(
        "--bbox", action=BoxAction,
        help="only the tiles reaching this box, in degrees: west, south, east and north")
    tiles_parser.add_argument("--schema", metavar="NAME",
                              help="the schema of a PostGIS database that holds the tables (default: public)")
    tiles_parser.add_argument("--log", metavar="FILE", help="where the builder's lines go (default: the console)")
    tiles_parser._negative_number_matcher = re.compile(r"^-\.?\d")
    tiles_parser.set_defaults(run=tiles)

    summary_parser = commands.add_parser(
        "summary", help="rows per chart and table of a database",
        description="Print, per chart (uid, name, scale), the rows it has in each output table, and the totals.")
    summary_parser.add_argument("database", help="a database written by convert (a file or a connection URI)")
    summary_parser.add_argument("--schema", metavar="NAME",
                                help="the schema of a PostGIS database that holds the tables (default: public)")
    summary_parser.set_defaults(run=summary)

    preview_parser = commands.add_parser(
        "preview", help="draw a database as a chart picture",
        description="Draw the chart viewer's page over the database's vector tiles into a PNG, in headless "
                    "Chromium (needs apt install chromium chromium-driver, and pip install 'qorvel[view]'). The "
                    "tiles are built into the viewer's cache folder the first time, and brought up to date after.")
    preview_parser.add_argument("database", help="a database written by convert")
    preview_parser.add_argument("--out", required=True,
                                help="the PNG file to write (.png is added to a name without an extension)")
    preview_parser.add_argument("--chart", help="draw only this chart (its file name, as in the summary)")
    preview_parser.add_argument(
        "--bbox", action=BoxAction,
        help="draw only this box, in degrees: west, south, east and north (--bbox -71.06 42.37 -71.03 42.39), or "
             "the four joined by commas (--bbox -71.06,42.37,-71.03,42.39)")
    # A box west of Greenwich in one text starts with a minus sign ("-71.06,42.37,-71.03,42.39"), which argparse
    # would read as an unknown option: the preview's parser takes any text that starts with a minus sign and a
    # digit for a value, as it takes a single negative number. None of its options looks like that.
    preview_parser.add_argument("--palette", choices=PALETTES, default="day", help="the chart's colours (default: day)")
    preview_parser.add_argument("--size", metavar="WxH", type=window_size, default=DEFAULT_SIZE,
                                help="the picture's width and height in pixels (default: 1200x900)")
    preview_parser.add_argument("--display", choices=DISPLAYS, default="all",
                                help="the display categories drawn: base (what is never left out), standard (base "
                                     "and the standard display) or all (default: all)")
    preview_parser.add_argument("--date", metavar="YYYY-MM-DD", type=viewing_day,
                                help="the viewing day: features outside their dates are left out (default: today)")
    preview_parser._negative_number_matcher = re.compile(r"^-\.?\d")
    preview_parser.set_defaults(run=preview)

    view_parser = commands.add_parser(
        "view", help="see a database or tile archive in the browser",
        description="Serve the chart viewer on this machine: a web page that draws the vector tiles of a tile "
                    "archive (.pmtiles or .mbtiles), or of a database (tiled first into the viewer's cache folder, "
                    "$XDG_CACHE_HOME/qorvel/view or ~/.cache/qorvel/view, and brought up to date there each time). "
                    "Ctrl-C stops it.")
    view_parser.add_argument("database", metavar="DB_OR_TILES",
                             help="a database written by convert (a file or a connection URI), or a tile archive")
    view_parser.add_argument("--port", type=port_number, default=DEFAULT_PORT,
                             help=f"the port to listen on (default {DEFAULT_PORT}; 0: any free port)")
    view_parser.add_argument("--host", default="127.0.0.1",
                             help="the address to listen on (default 127.0.0.1: this machine alone)")
    view_parser.add_argument("--schema", metavar="NAME",
                             help="the schema of a PostGIS database that holds the tables (default: public)")
    view_parser.add_argument("--open", action="store_true", help="open the page in the web browser")
    view_parser.add_argument("--verbose", action="store_true", help="show a line for every request")
    view_parser.set_defaults(run=view)

    style_parser = commands.add_parser(
        "style", help="write the chart style for a web server",
        description="Write the chart style of the three palettes (style/), its sprite sheets (sprites/) and glyph "
                    "ranges (glyphs/) into FOLDER, to be published at BASE_URL beside a tile archive, so that "
                    "MapLibre maps draw the archive from any web server or object store. A PMTiles archive is "
                    "read by the maps themselves from BASE_URL/ARCHIVE'S NAME (the PMTiles protocol), unless "
                    "--tiles-url names another place; an MBTiles archive needs a tile server's --tiles-url.")
    style_parser.add_argument("archive", help="the tile archive written by tiles (.pmtiles or .mbtiles)")
    style_parser.add_argument("folder", help="the folder to write into (made when absent)")
    style_parser.add_argument("--base-url", required=True,
                              help="where the folder will be published (https://charts.example.org/enc)")
    style_parser.add_argument("--tiles-url",
                              help="where maps find the tiles: a {z}/{x}/{y} URL of a tile server, or "
                                   "pmtiles://URL of the archive")
    style_parser.set_defaults(run=style)
    return parser


def quiet_after_broken_pipe() -> int:
    """The reader of the output went away (summary | head): the rest is not wanted, and no error is said. Python
    would still flush standard output at exit and fail again, so it goes to /dev/null."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)
    return 1


def main(argv: list[str] | None = None, prog: str = "qorvel") -> int:
    try:
        args = build_parser(prog).parse_args(sys.argv[1:] if argv is None else argv)
        status: int = args.run(args)
        sys.stdout.flush()  # a reader gone shows here, not at exit
        return status
    except BrokenPipeError:
        return quiet_after_broken_pipe()
    except KeyboardInterrupt:
        # The converter stops after the chart it was converting; that one and those before it are whole.
        print("qorvel: interrupted; the charts converted before the interrupt are in the database", file=sys.stderr)
        return 130
    except (UsageError, DatabaseError, ViewError) as error:
        print(f"qorvel: {readable(str(error))}", file=sys.stderr)
        return 2 if isinstance(error, UsageError) else 1
