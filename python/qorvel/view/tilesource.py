"""Where the viewer's tiles come from: a PMTiles or MBTiles archive, or a converted database tiled first into
an archive in the cache folder, all behind one small interface (TileSource)."""

from __future__ import annotations

import gzip
import hashlib
import json
import os
import sqlite3
import threading
import zlib
from collections import OrderedDict
from collections.abc import Callable
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Protocol

import _qorvel_core

from qorvel.printable import readable
from qorvel.view import ViewError

Box = tuple[float, float, float, float]  # west, south, east, north in degrees


class TileSourceError(ViewError):
    """An archive or database that cannot give tiles; the message names it and says why."""


@dataclass(frozen=True)
class TileMetadata:
    """What the viewer needs to know of a tile set before asking for tiles."""

    minzoom: int = 0
    maxzoom: int = 0
    bounds: Box | None = None
    center: tuple[float, float, float] | None = None  # longitude, latitude, zoom
    vector_layers: list[dict[str, Any]] = field(default_factory=list)


class TileSource(Protocol):
    """Tiles by address (zoom, column from the west, row from the north), as stored: gzip-compressed vector tiles
    from our builder. tile() gives None for a tile the source does not hold."""

    metadata: TileMetadata

    def tile(self, z: int, x: int, y: int) -> bytes | None: ...

    def close(self) -> None: ...


class EmptyTiles:
    """No tiles at all: the source of a database that holds no charts."""

    def __init__(self) -> None:
        self.metadata = TileMetadata()

    def tile(self, z: int, x: int, y: int) -> bytes | None:
        return None

    def close(self) -> None:
        pass


# PMTiles: a 127-byte header, then directories of entries addressed by tile id along the Hilbert curve.
PMTILES_HEADER_BYTES = 127
PMTILES_COMPRESSION_NONE, PMTILES_COMPRESSION_GZIP = 1, 2
# Directories an archive holds beyond its root are read once and kept, the most recently used this many.
LEAF_DIRECTORIES_KEPT = 64


def tile_id(z: int, x: int, y: int) -> int:
    """The tile's number in a PMTiles archive: the tiles of every zoom before z, then its place along the Hilbert
    curve that fills the zoom's grid (column from the west, row from the north)."""
    before = ((1 << (2 * z)) - 1) // 3
    position = 0
    column, row = x, y
    half = 1 << z >> 1
    while half > 0:
        in_east = 1 if column & half else 0
        in_south = 1 if row & half else 0
        position += half * half * ((3 * in_east) ^ in_south)
        # The quadrant's curve is turned so that its ends meet the curve's next quadrant.
        if in_south == 0:
            if in_east == 1:
                column = half - 1 - (column & (half - 1))
                row = half - 1 - (row & (half - 1))
            column, row = row, column
        half >>= 1
    return before + position


@dataclass(frozen=True)
class DirectoryEntry:
    tile_id: int
    offset: int
    length: int
    run_length: int  # 0: the entry points to a leaf directory


def read_varint(data: bytes, at: int) -> tuple[int, int]:
    """The unsigned LEB128 number at `at` and the place after it; ValueError when the bytes end inside it."""
    value = 0
    shift = 0
    while True:
        if at >= len(data) or shift > 63:
            raise ValueError("a directory ends inside a number")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, at
        shift += 7


def parse_directory(data: bytes) -> list[DirectoryEntry]:
    """A decompressed directory: its entry count, then the ids (each the difference from the one before), run
    lengths, lengths and offsets (0 after the first: right after the entry before) of its entries, column by column."""
    count, at = read_varint(data, 0)
    if count > len(data):  # each entry takes at least four bytes
        raise ValueError(f"a directory of {len(data)} bytes cannot hold {count} entries")
    columns: list[list[int]] = []
    for _ in range(4):
        column = []
        for _ in range(count):
            value, at = read_varint(data, at)
            column.append(value)
        columns.append(column)
    ids, runs, lengths, offsets = columns
    entries: list[DirectoryEntry] = []
    last_id = 0
    for index in range(count):
        last_id += ids[index]
        offset = offsets[index] - 1
        if offsets[index] == 0:
            if not entries:
                raise ValueError("the first entry of a directory has no offset")
            offset = entries[-1].offset + entries[-1].length
        entries.append(DirectoryEntry(last_id, offset, lengths[index], runs[index]))
    return entries


def entry_for(entries: list[DirectoryEntry], wanted: int) -> DirectoryEntry | None:
    """The entry holding the tile id: a run of tiles that starts at or before it and reaches it, or the leaf
    directory that starts at or before it; None when there is neither."""
    low, high = 0, len(entries) - 1
    while low <= high:
        middle = (low + high) // 2
        if entries[middle].tile_id < wanted:
            low = middle + 1
        elif entries[middle].tile_id > wanted:
            high = middle - 1
        else:
            return entries[middle]
    if high < 0:
        return None
    found = entries[high]
    if found.run_length == 0 or wanted - found.tile_id < found.run_length:
        return found
    return None


def decompressed(data: bytes, compression: int, what: str) -> bytes:
    if compression == PMTILES_COMPRESSION_NONE:
        return data
    if compression == PMTILES_COMPRESSION_GZIP:
        try:
            return gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as error:
            raise ValueError(f"its {what} is not whole gzip ({error})") from None
    raise ValueError(f"its {what} is compressed in a way this reader does not know (code {compression})")


def le_int(data: bytes, at: int, size: int, signed: bool = False) -> int:
    return int.from_bytes(data[at:at + size], "little", signed=signed)


class PmtilesArchive:
    """A PMTiles (version 3) archive read by position, from any thread: the header and root directory at opening,
    leaf directories as tiles need them."""

    def __init__(self, path: str) -> None:
        self.path = path
        try:
            self.descriptor = os.open(path, os.O_RDONLY)
        except OSError as error:
            raise TileSourceError(f"cannot open the tile archive {path}: {error.strerror}") from None
        try:
            self.size = os.fstat(self.descriptor).st_size
            self.lock = threading.Lock()
            self.leaves: OrderedDict[tuple[int, int], list[DirectoryEntry]] = OrderedDict()
            self.read_header()
        except (ValueError, OSError) as error:
            os.close(self.descriptor)
            raise TileSourceError(f"{path} is not a PMTiles archive this viewer reads: {error}") from None

    def read(self, offset: int, length: int) -> bytes:
        if offset < 0 or length < 0 or offset + length > self.size:
            raise ValueError(f"a section ({length} bytes at {offset}) lies past the end of the file")
        return os.pread(self.descriptor, length, offset)

    def read_header(self) -> None:
        header = self.read(0, PMTILES_HEADER_BYTES) if self.size >= PMTILES_HEADER_BYTES else b""
        if header[:7] != b"PMTiles" or header[7] != 3:
            raise ValueError("it does not start as a version 3 archive does")
        self.root_offset, self.root_length = le_int(header, 8, 8), le_int(header, 16, 8)
        metadata_offset, metadata_length = le_int(header, 24, 8), le_int(header, 32, 8)
        self.leaf_offset = le_int(header, 40, 8)
        self.data_offset = le_int(header, 56, 8)
        self.internal_compression = header[97]
        self.tile_compression = header[98]
        minzoom, maxzoom = header[100], header[101]
        west, south, east, north = (le_int(header, at, 4, signed=True) / 1e7 for at in (102, 106, 110, 114))
        center = (le_int(header, 119, 4, signed=True) / 1e7, le_int(header, 123, 4, signed=True) / 1e7,
                  float(header[118]))
        self.root = parse_directory(decompressed(self.read(self.root_offset, self.root_length),
                                                 self.internal_compression, "root directory"))
        metadata: dict[str, Any] = {}
        if metadata_length:
            text = decompressed(self.read(metadata_offset, metadata_length), self.internal_compression, "metadata")
            try:
                loaded = json.loads(text)
            except ValueError:
                raise ValueError("its metadata is not JSON") from None
            metadata = loaded if isinstance(loaded, dict) else {}
        layers = metadata.get("vector_layers")
        self.metadata = TileMetadata(minzoom, maxzoom, (west, south, east, north), center,
                                     layers if isinstance(layers, list) else [])

    def leaf(self, offset: int, length: int) -> list[DirectoryEntry]:
        key = (offset, length)
        with self.lock:
            if key in self.leaves:
                self.leaves.move_to_end(key)
                return self.leaves[key]
        entries = parse_directory(decompressed(self.read(self.leaf_offset + offset, length),
                                               self.internal_compression, "leaf directory"))
        with self.lock:
            self.leaves[key] = entries
            while len(self.leaves) > LEAF_DIRECTORIES_KEPT:
                self.leaves.popitem(last=False)
        return entries

    def tile(self, z: int, x: int, y: int) -> bytes | None:
        wanted = tile_id(z, x, y)
        entries = self.root
        # The root, then at most three levels of leaves: an archive nested deeper is none a writer makes.
        for _ in range(4):
            entry = entry_for(entries, wanted)
            if entry is None:
                return None
            if entry.run_length > 0:
                try:
                    return self.read(self.data_offset + entry.offset, entry.length)
                except ValueError as error:
                    raise TileSourceError(f"tile {z}/{x}/{y} of {self.path}: {error}") from None
            try:
                entries = self.leaf(entry.offset, entry.length)
            except ValueError as error:
                raise TileSourceError(f"a leaf directory of {self.path}: {error}") from None
        return None

    def close(self) -> None:
        os.close(self.descriptor)


class MbtilesArchive:
    """An MBTiles archive (SQLite, rows counted from the south), opened to read only and shared by the server's
    threads one query at a time."""

    def __init__(self, path: str) -> None:
        self.path = path
        if not Path(path).is_file():
            raise TileSourceError(f"no tile archive at {path}")
        try:
            self.connection = sqlite3.connect(Path(path).resolve().as_uri() + "?mode=ro", uri=True,
                                              check_same_thread=False)
        except sqlite3.Error as error:
            raise TileSourceError(f"cannot open the tile archive {path}: {error}") from None
        self.lock = threading.Lock()
        try:
            values = dict(self.connection.execute("SELECT name, value FROM metadata").fetchall())
        except sqlite3.Error as error:
            self.connection.close()
            raise TileSourceError(f"{path} is not an MBTiles archive: {error}") from None
        self.metadata = mbtiles_metadata(values)

    def tile(self, z: int, x: int, y: int) -> bytes | None:
        row_from_south = (1 << z) - 1 - y
        with self.lock:
            row = self.connection.execute(
                "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?",
                (z, x, row_from_south)).fetchone()
        return bytes(row[0]) if row is not None and row[0] is not None else None

    def close(self) -> None:
        self.connection.close()


def numbers(text: object, count: int) -> list[float] | None:
    """count numbers from a text of numbers joined by commas, or None when it is not that."""
    try:
        values = [float(part) for part in str(text).split(",")]
    except ValueError:
        return None
    return values if len(values) == count else None


def mbtiles_metadata(values: dict[str, str]) -> TileMetadata:
    """The metadata table's rows as the viewer needs them; what is missing or malformed left at its default."""
    bounds = numbers(values.get("bounds", ""), 4)
    center = numbers(values.get("center", ""), 3)
    layers: list[dict[str, Any]] = []
    try:
        described = json.loads(values.get("json", "{}"))
        if isinstance(described, dict) and isinstance(described.get("vector_layers"), list):
            layers = described["vector_layers"]
    except ValueError:
        pass
    try:
        minzoom, maxzoom = int(values.get("minzoom", 0)), int(values.get("maxzoom", 0))
    except ValueError:
        minzoom, maxzoom = 0, 0
    return TileMetadata(minzoom, maxzoom, (bounds[0], bounds[1], bounds[2], bounds[3]) if bounds else None,
                        (center[0], center[1], center[2]) if center else None, layers)


def open_archive(path: str) -> TileSource:
    """The archive by its name: .mbtiles an MBTiles archive, anything else a PMTiles archive."""
    if not Path(path).is_file():
        raise TileSourceError(f"no tile archive at {path}")
    if path.lower().endswith(".mbtiles"):
        return MbtilesArchive(path)
    return PmtilesArchive(path)


def cache_folder() -> Path:
    """Where the viewer keeps the tiles it builds of databases: $XDG_CACHE_HOME/qorvel/view, or ~/.cache/..."""
    base = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(base) / "qorvel" / "view"


def cached_archive_path(database: str, schema: str) -> Path:
    """The archive of a database in the cache folder, named after the database and a hash of its resolved path
    (or its URI and schema), so that two databases never share one."""
    if _qorvel_core.is_postgres_uri(database):
        key, stem = f"{database}\n{schema}", f"postgis-{schema}"
    else:
        resolved = Path(database).resolve()
        key, stem = str(resolved), resolved.stem
    digest = hashlib.sha256(os.fsencode(key)).hexdigest()[:16]
    safe_stem = "".join(c if c.isalnum() or c in "-_" else "_" for c in stem)[:40] or "charts"
    return cache_folder() / f"{safe_stem}-{digest}.pmtiles"


@dataclass
class ViewSource:
    """What the viewer shows: its tiles, a short description, and for a database its charts."""

    tiles: TileSource
    description: str
    database: str | None = None
    schema: str = "public"
    charts: int | None = None
    message: str | None = None

    def close(self) -> None:
        self.tiles.close()


def archive_source(path: str) -> ViewSource:
    kind = "MBTiles" if path.lower().endswith(".mbtiles") else "PMTiles"
    return ViewSource(open_archive(path), f"{kind} archive {readable(path)}")


def registered_charts(database: str, schema: str) -> int:
    """How many charts the database registers. A SQLite file without the charts' registry holds no charts (a
    conversion that wrote none leaves such a file)."""
    from qorvel.database import DatabaseError, chart_rows, read_only_uri

    if not _qorvel_core.is_postgres_uri(database):
        if not Path(database).is_file():
            raise TileSourceError(f"no database at {database}")
        try:
            connection = sqlite3.connect(read_only_uri(database), uri=True)
            try:
                registered = connection.execute(
                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'CHART_FILE_NAME'").fetchone()
            finally:
                connection.close()
        except sqlite3.Error as error:
            raise TileSourceError(f"cannot read the database {database}: {error}") from None
        if registered[0] == 0:
            return 0
    try:
        return len(chart_rows(database, schema))
    except DatabaseError as error:
        raise TileSourceError(str(error)) from None


def shown_database(database: str, schema: str) -> str:
    return f"{database} (schema {schema})" if _qorvel_core.is_postgres_uri(database) else readable(database)


def nothing_to_draw(database: str, schema: str, charts: int) -> str | None:
    """The line that says the database has nothing to draw, or None when it has charts. Which of them the tiles can
    draw (a scale, features, latitudes a Web Mercator map shows) the tile builder says, chart by chart."""
    if charts == 0:
        return f"the database {shown_database(database, schema)} holds no charts"
    return None


def chart_lines(log: Path, start: int) -> list[str]:
    """What the tile builder said of charts it draws otherwise or not at all (no coverage, no scale, beyond the
    latitudes the map shows), from byte start of its log on: the log gathers every build's lines."""
    try:
        with log.open("rb") as file:
            file.seek(start)
            said = file.read().decode("utf-8", errors="replace")
    except OSError:
        return []
    return [line for line in said.splitlines() if line.startswith("[WARNING] Chart ")]


def database_source(database: str, schema: str, say: Callable[[str], None],
                    warn: Callable[[str], None] | None = None) -> ViewSource:
    """The database's tiles, built into the cache folder or brought up to date there (nothing is written when no
    chart changed), with one line said about it. A database without charts to draw gives no tiles, and says so in
    that line and in the source's message. What the builder said of charts it draws otherwise or not at all goes
    to warn (by default to say)."""
    from qorvel.tilebuild import build_line

    shown = shown_database(database, schema)
    charts = registered_charts(database, schema)
    message = nothing_to_draw(database, schema, charts)
    if message is not None:
        say(message)
        return ViewSource(EmptyTiles(), f"database {shown}", database, schema, charts, message)
    out = cached_archive_path(database, schema)
    try:
        out.parent.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise TileSourceError(f"cannot make the cache folder {out.parent}: {error.strerror}") from None
    log = out.with_suffix(".log")
    before = log.stat().st_size if log.is_file() else 0
    result = _qorvel_core.build_tiles(database, str(out), schema=schema, log_path=str(log), threads=os.cpu_count() or 1)
    if result["stopped"]:
        raise TileSourceError(f"tiles not written: {result['stopped']} (the builder's lines: {readable(str(log))})")
    for line in chart_lines(log, before):
        (warn or say)(line)
    say(build_line(str(out), result))
    return ViewSource(PmtilesArchive(str(out)), f"database {shown}", database, schema, charts)
