"""C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database"""

from collections.abc import Sequence
from typing import TypedDict

class ChartNote(TypedDict):
    path: str
    reason: str

class BatchResult(TypedDict):
    written: list[str]
    replaced: list[str]
    older: list[str]
    cancelled: list[str]
    incomplete: list[ChartNote]
    skipped: list[ChartNote]
    failed: list[ChartNote]
    stopped: str
    updates_applied: list[str]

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
    db_path: str, chart_files: Sequence[str], resource_folder: str = "", apply_updates: bool = False,
    schema: str = "public"
) -> None:
    """Parse S-57 files and output to a SpatiaLite database"""

def write_tiled_areas(
    db_path: str, chart_files: Sequence[str], resource_folder: str = "", apply_updates: bool = False,
    schema: str = "public"
) -> None:
    """Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 and
    AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing"""

def check_resource_folder(resource_folder: str) -> str:
    """Check the catalogue files of a resource folder as process_charts reads them: an empty string when they
    serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)"""

def convert_charts(
    db_path: str, chart_files: Sequence[str], resource_folder: str = "", apply_updates: bool = False,
    schema: str = "public"
) -> BatchResult:
    """Convert S-57 files into a SpatiaLite database as process_charts does, each chart in one transaction, and
    tell what became of each file. Returns a dict: 'written', the paths of the charts now in the database whole;
    'replaced', 'older' and 'cancelled', the paths of charts of a newer version whose rows replaced the old ones,
    of charts older than the version the database holds (not written) and of cancelled charts (edition 0) whose
    rows were deleted; 'incomplete', 'skipped' and 'failed', lists of {'path', 'reason'} for charts kept with the rows written before
    an error in a writer, files that held no chart (unreadable, not a cell) and charts rolled back because a
    database statement failed; 'stopped', why the batch converted nothing at all (empty otherwise); 'updates_applied',
    the names of the update files applied, in order. With apply_updates, each base cell takes the update files beside
    it (CELL.001, CELL.002, ...) and an update file in chart_files stands for its base cell. db_path is a SpatiaLite
    file, or a PostgreSQL connection URI (postgresql://... or postgres://...), which writes the same tables into
    PostGIS, in the schema named by schema (default public; names in lower case)."""

def convert_tiled_areas(
    db_path: str, chart_files: Sequence[str], resource_folder: str = "", apply_updates: bool = False,
    schema: str = "public"
) -> BatchResult:
    """Cut the depth and land areas of S-57 files into the tiled tables as write_tiled_areas does, each chart in
    one transaction, and tell what became of each file. Returns the same dict as convert_charts."""

def table_descriptions() -> list[TableDescription]:
    """Describe the tables a conversion writes, in the order they are created: a list of dicts with 'name' (as in
    the database, level 10), 'short_name' (the summary's column head), 'summary_column' (where the summary shows
    the table, 0 for the chart registry, which it does not show as a column), 'columns' (a list of (name, SQL type)
    in stored order, without the geometry column), 'geometry_type' (the type of the Geometry column, None for the
    registry), 'dimensions' (2, or 3 for soundings; 0 without geometry), 'key_columns' (the columns that tell rows
    apart) and 'tiled' (written only by the tiled writers)"""
