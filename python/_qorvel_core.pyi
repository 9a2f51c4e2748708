"""C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database"""

from collections.abc import Callable, Sequence
from os import PathLike
from typing import TypeAlias, TypedDict

# A path as the file system has it; a str may hold the bytes of a name that is not UTF-8, as os.listdir gives it.
FilePath: TypeAlias = str | bytes | PathLike[str] | PathLike[bytes]

class LightCategory(TypedDict):
    category: int
    group: str
    hue: str
    flare_colour: int

class MarkShapeRow(TypedDict):
    category: int
    shape: int
    colour: int
    on_floating_aid: bool

class ChartNote(TypedDict):
    path: str
    reason: str

class ExchangeSetCounts(TypedDict):
    catalogues: int
    listed: int
    checked: int
    crc_mismatches: int
    missing: int
    not_listed: int

class ExchangeSetFile(TypedDict):
    path: str
    status: str

class BatchResult(TypedDict):
    written: list[str]
    unchanged: list[str]
    replaced: list[str]
    older: list[str]
    cancelled: list[str]
    incomplete: list[ChartNote]
    skipped: list[ChartNote]
    failed: list[ChartNote]
    stopped: str
    updates_applied: list[str]
    exchange_sets: ExchangeSetCounts
    exchange_set_files: list[ExchangeSetFile]

class ChartProgress(TypedDict):
    index: int
    total: int
    path: str
    outcome: str
    rows: int
    notices: list[str]

class ChartRows(TypedDict):
    uid: int
    name: str
    scale: int
    rows: dict[str, int]

class CatalogueEntry(TypedDict):
    file: str
    impl: str
    bounds: tuple[float, float, float, float] | None
    crc: str | None

class ExchangeCatalogue(TypedDict):
    entries: list[CatalogueEntry]
    refused: list[tuple[str, str]]
    unreadable_records: int

class UnreadableDatabase(Exception):
    """A database that cannot be read as a conversion's output; the message names it, never with its password."""

class LibraryVersion(TypedDict):
    library: str
    built: str
    running: str

class TableDescription(TypedDict):
    name: str
    short_name: str
    summary_column: int
    columns: list[tuple[str, str]]
    geometry_type: str | None
    dimensions: int
    key_columns: list[str]
    tiled: bool

def process_charts(
    db_path: FilePath, chart_files: Sequence[FilePath], resource_folder: FilePath = "", apply_updates: bool = False,
    schema: str = "public", threads: int = 1
) -> None:
    """Parse S-57 files and output to a SpatiaLite database. With threads above 1, the next chart is read, set up
    and portrayed on a second thread while the current one is written; the rows, the printed lines and the result
    are those of threads=1, which converts on one thread."""

def write_tiled_areas(
    db_path: FilePath, chart_files: Sequence[FilePath], resource_folder: FilePath = "", apply_updates: bool = False,
    schema: str = "public", threads: int = 1
) -> None:
    """Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 and
    AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing. With threads above 1, the
    next chart is read, set up and portrayed on a second thread while the current one is written; the rows, the
    printed lines and the result are those of threads=1, which converts on one thread."""

class TilesetMetadata(TypedDict, total=False):
    name: str
    description: str
    vector_layers: list[dict[str, object]]
    bounds: tuple[float, float, float, float]
    center: tuple[float, float, int]

class TileArchiveResult(TypedDict):
    stopped: str
    unchanged: bool
    full: bool
    changed_charts: list[str]
    minzoom: int
    maxzoom: int
    tiles_built: int
    tiles_in_archive: int
    largest_tile: str
    largest_tile_bytes: int
    archive_bytes: int

def build_tiles(
    db_path: str, out: FilePath, minzoom: int | None = None, maxzoom: int | None = None,
    bbox: tuple[float, float, float, float] | None = None, schema: str = "public", log_path: FilePath = "",
    threads: int = 1
) -> TileArchiveResult:
    """Write the vector tiles of a converted database (a SpatiaLite or GeoPackage file, or a PostgreSQL URI with
    schema) as a PMTiles or MBTiles archive (by out's extension): one layer per display table and last zoom of its
    charts, the best chart at every zoom, SCAMIN honoured. Built again, it re-tiles only where charts changed (its
    state is kept beside it, OUT.state) and writes nothing when none did. minzoom and maxzoom default to 0 and the
    last zoom of the most detailed chart (each chart's features go into tiles down to the zoom just past its
    scale, which maps enlarge deeper); bbox (west, south, east, north in degrees) keeps only the tiles reaching
    it. With log_path, the lines go to that file. threads (1 or more) cut the tiles at once; the archive is the
    same on any number. 'stopped' says why nothing was written (empty otherwise)."""

def write_pmtiles(
    path: FilePath, tiles: Sequence[tuple[int, int, int, bytes]], metadata: TilesetMetadata,
    tile_compression: str = "gzip"
) -> None:
    """Write a PMTiles archive of vector tiles at path from a list of (z, x, y, bytes), rows counted from the
    north, the bytes compressed as tile_compression says ('gzip' or 'none'); equal bytes are stored once. metadata
    is a dict with 'name' and 'description' (str), 'vector_layers' (a list, stored as JSON), 'bounds' ((west,
    south, east, north) in degrees; without it, the tiles' extent) and 'center' ((lon, lat, zoom); without it, the
    middle of the bounds at the lowest zoom). The archive is written beside path and renamed over it once whole.
    Raises RuntimeError, naming the archive, when a tile is off the grid, comes twice or has no bytes, when there
    are no tiles or a write fails; path is then as it was"""

def check_resource_folder(resource_folder: FilePath) -> str:
    """Check the catalogue files of a resource folder as process_charts reads them: an empty string when they
    serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)"""

def convert_charts(
    db_path: FilePath,
    chart_files: Sequence[FilePath],
    resource_folder: FilePath = "",
    apply_updates: bool = False,
    schema: str = "public",
    progress: Callable[[ChartProgress], object] | None = None,
    log_path: FilePath = "",
    threads: int = 1,
) -> BatchResult:
    """Convert S-57 files into a SpatiaLite database as process_charts does, each chart in one transaction, and tell
    what became of each file. Returns a dict: 'written', the paths of the charts now in the database whole;
    'unchanged', those of them whose version the database held already (nothing added); 'replaced', 'older' and
    'cancelled', the paths of charts of a newer version whose rows replaced the old ones, of charts older than the
    version the database holds (not written) and of cancelled charts (edition 0) whose rows were deleted;
    'incomplete', 'skipped' and 'failed', lists of {'path', 'reason'} for charts kept with the rows written before
    an error in a writer, files that held no chart (unreadable, not a cell) and charts rolled back because a
    database statement failed; 'stopped', why the batch converted nothing at all (empty otherwise);
    'updates_applied', the names of the update files applied, in order; 'exchange_sets', what was found of the
    exchange sets the cells came from (a CATALOG.031 in a cell's folder or up to four above it, whose listed CRCs are
    checked before a file is loaded): a dict of 'catalogues' (read), 'listed', 'checked', 'crc_mismatches',
    'missing' and 'not_listed' (files counted), all 0 without catalogues; 'exchange_set_files', a list of {'path',
    'status'}, status one of 'CRC checked', 'CRC mismatch' (the cell is failed, not converted), 'missing', 'not
    listed', 'refused' and 'catalogue unreadable'. Paths may be str, bytes or os.PathLike, and
    every text returned is valid UTF-8, a byte of a file name or a cell that is not shown as \\xNN. With
    apply_updates, each base cell takes the update files beside it (CELL.001, CELL.002, ...) and an update file in
    chart_files stands for its base cell.
    db_path is a SpatiaLite file, or a PostgreSQL connection URI (postgresql://... or postgres://...), which writes
    the same tables into PostGIS, in the schema named by schema (default public; names in lower case). With
    progress, a callable, it is called after each chart file with a dict: 'index' (1 for the first file read),
    'total', 'path', 'outcome' (the result list the file joined, or 'unchanged'), 'rows' (rows handed to the
    database) and 'notices'. With log_path, every line the conversion says is appended to that file (created where
    missing) instead of the console, and 'notices' holds the lines said for the chart that are no [DEBUG] notes. The
    interpreter is free while a chart converts; an interrupt (Ctrl-C) or an exception from progress stops the batch
    after the chart just finished, which stays whole in the database, and is raised once the database is closed.
    With threads above 1, the next chart is read, set up and portrayed on a second thread while the current one is
    written; the rows, the printed lines and the result are those of threads=1, which converts on one thread."""

def convert_tiled_areas(
    db_path: FilePath,
    chart_files: Sequence[FilePath],
    resource_folder: FilePath = "",
    apply_updates: bool = False,
    schema: str = "public",
    progress: Callable[[ChartProgress], object] | None = None,
    log_path: FilePath = "",
    threads: int = 1,
) -> BatchResult:
    """Cut the depth and land areas of S-57 files into the tiled tables as write_tiled_areas does, each chart in
    one transaction, and tell what became of each file. Returns the same dict as convert_charts, and takes
    progress, log_path and threads as it does."""

def postgis_chart_rows(uri: str, schema: str = "public") -> list[ChartRows]:
    """Read a PostGIS schema as convert's summary shows it, through the converter's own connection: a list of
    dicts, one per registered chart by chart number, with 'uid', 'name', 'scale' and 'rows' (the chart's rows in
    each summary table the schema holds, by the table's name at level 10, in the summary's order). Raises
    UnreadableDatabase, its message naming the database without its password, when the schema name is no plain
    identifier, the server cannot be reached, the schema holds no converted charts or a statement fails."""

# What a depth or dredged area's DRVAL1 or DRVAL2 holds where the cell gives none.
DEPTH_RANGE_NOT_GIVEN: float

def icon_rule_tables() -> dict[str, tuple[list[str], list[tuple[list[str], int]]]]:
    """The point icon rules' tables by class acronym: (columns, rows of (cells, category))."""
    ...

def light_categories() -> list[LightCategory]:
    """Every icon category the light rule gives, from the table the rule reads: 'category', 'group' ('short
    range', '10 miles or more', 'sector', 'strip', 'flood'), 'hue' ('red', 'green', 'white', 'other') and
    'flare_colour' (the COLOUR code its flare and a sector's arc are drawn in)."""
    ...

def danger_category_meanings() -> dict[str, dict[int, str]]:
    """What each icon category of the danger rules (OBSTRN, UWTROC, WRECKS) says: by class acronym, category to a
    few words ('foul ground', 'sounded, covers and uncovers', 'dangerous, depth unknown', ...)."""
    ...

def other_point_category_meanings() -> dict[str, dict[int, str]]:
    """What each icon category of the other point rules that are tables (BUISGL, SILTNK, MORFAC, ...) says: by
    class acronym, category to a few words ('conspicuous church', 'water tower', ...)."""
    ...

def line_and_area_code_meanings() -> dict[str, dict[str, dict[int, str]]]:
    """What each value the line and area rules compute says: by column ('LINE_COMMON_ML.CATEGORY',
    'AREA_COMMON_L.LineType', 'AREA_COMMON_A.FillType'), then by class acronym, value to a few words ('always dry',
    'conspicuous', 'covers and uncovers', ...)."""
    ...

def mark_shape_categories() -> dict[str, list[MarkShapeRow]]:
    """The categories the topmark and daymark rules give after their first tables, by class (TOPMAR, DAYMAR): each
    way one is given, with its 'shape' (TOPSHP; 0 any other), 'colour' (COLOUR; 0 any) and 'on_floating_aid', in the
    order the rule tries them."""
    ...

def versions() -> list[LibraryVersion]:
    """The libraries the core uses, GDAL, SQLite, SpatiaLite and the PostgreSQL client (libpq), in that order: a
    list of dicts with 'library' (its name), 'built' (the version whose headers the core was built with) and
    'running' (the version loaded now)"""

def table_descriptions() -> list[TableDescription]:
    """Describe the tables a conversion writes, in the order they are created: a list of dicts with 'name' (as in
    the database, level 10), 'short_name' (the summary's column head), 'summary_column' (where the summary shows
    the table, 0 for the chart registry and the text tables, which it does not show as columns), 'columns' (a list
    of (name, SQL type) in stored order, without the geometry column), 'geometry_type' (the type of the Geometry
    column, None for the registry and the text tables), 'dimensions' (2, or 3 for soundings; 0 without geometry),
    'key_columns' (the columns that tell rows apart) and 'tiled' (written only by the tiled writers)"""

def is_postgres_uri(db_path: FilePath) -> bool:
    """Whether db_path is a PostgreSQL connection URI (postgresql://... or postgres://...), which the conversion
    functions write into PostGIS, rather than a SpatiaLite file"""

def plain_schema_name(schema: str) -> str | None:
    """The schema name as PostgreSQL takes it unquoted (in lower case), or None when it is no plain identifier (a
    letter or underscore, then letters, digits, underscores or $, at most 63)"""

def update_file_number(path: FilePath) -> int | None:
    """The update number of the update file the path names (CELL.001 gives 1; its extension three digits other than
    000), or None for a base cell and any other file"""

def read_exchange_catalogue(path: FilePath) -> ExchangeCatalogue:
    """Read an exchange set's catalogue (CATALOG.031): a dict with 'entries' (a list of dicts, one per file listed:
    'file', its path relative to the catalogue's folder with '/' between names, 'impl' (BIN, ASC or TXT as listed),
    'bounds' ((south, west, north, east) in degrees, or None) and 'crc' (8 hex digits as listed, or None)),
    'refused' (a list of (file, reason): names that would lead out of the exchange set, absolute or with '..') and
    'unreadable_records' (how many CATD records could not be read; each costs that record only). Raises
    RuntimeError, naming the catalogue and why, when it cannot be read at all"""

def file_crc32(path: FilePath) -> str:
    """The CRC-32 of the file's bytes, as zip and zlib compute it, as 8 upper-case hex digits (a catalogue's CRCS).
    Raises RuntimeError naming the file when it cannot be read"""

def base_cell_path(path: FilePath) -> str:
    """The base cell beside the update file the path names (CELL.000 for CELL.001, in the same folder), any other
    path as it is; a str, as os.fsdecode gives it"""

def is_encrypted_cell(path: FilePath) -> bool:
    """Whether the file is an encrypted S-63 cell: its first 24 bytes are no ISO 8211 leader and SERIAL.ENC or
    PERMIT.TXT is in its folder or above it, up to the exchange set's root; a batch skips such a cell"""
