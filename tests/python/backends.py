"""The databases a conversion writes into, for tests that run over every backend: a SpatiaLite file, a GeoPackage
and a PostGIS schema, each started in a child process alike and read back as the same rows."""

import os
import sqlite3
import subprocess
import sys
import uuid
from dataclasses import dataclass, field
from pathlib import Path

from qorvel import convert_charts, convert_tiled_areas, table_descriptions
from qorvel.database import connect_spatial
from qorvel.samplecell import grid_cell

TABLES = table_descriptions()
LEVEL_TABLES = [table["name"] for table in TABLES if table["geometry_type"] is not None and not table["tiled"]]


def write_grid_cells(folder, count, size=40, sizes=None, edition="1"):
    """Grid cells QG000001.000, ... of `size` x `size` depth areas, or each of its own size."""
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for index, cell_size in enumerate(sizes or [size] * count, start=1):
        name = f"QG{index:06d}.000"
        (folder / name).write_bytes(grid_cell(name, size=cell_size, sounding_groups=10, soundings_per_group=200,
                                              edition=edition))
        paths.append(str(folder / name))
    return paths


def convert_child(database, cells, resources, options=(), **kwargs):
    """`python -m qorvel convert DATABASE CELLS [OPTIONS] --verbose` in a child process, started but not waited
    for."""
    return subprocess.Popen([sys.executable, "-m", "qorvel", "convert", str(database), *cells,
                             "--resources", resources, *options, "--verbose"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def is_geopackage(database):
    return str(database).lower().endswith(".gpkg")


def wkb_of_geometry(database):
    """The SQL that reads a row's geometry as WKB through SpatiaLite: its own blob, or a GeoPackage's."""
    return "AsBinary(GeomFromGPB(Geometry))" if is_geopackage(database) else "AsBinary(Geometry)"


def sqlite_rows(database):
    """Every table's rows, each chart's under its name, geometries as WKB; without the row numbers."""
    with connect_spatial(str(database)) as db:
        names = dict(db.execute("SELECT CHART_UID, CHART_NAME FROM CHART_FILE_NAME"))
        present = {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        rows = {}
        for table in (t for t in TABLES if t["name"] in present):
            columns = [name for name, _ in table["columns"] if name not in ("PK_UID", "CHART_UID")]
            selected = ", ".join(columns + ([wkb_of_geometry(database)] if table["geometry_type"] else []))
            chart = columns.index("CHARTID") if "CHARTID" in columns else None
            rows[table["name"]] = sorted(
                (tuple(names.get(v, v) if i == chart else v for i, v in enumerate(row))
                 for row in db.execute(f"SELECT {selected} FROM {table['name']}")), key=repr)
        return rows


def postgis_rows(uri, schema):
    """The same of a PostGIS schema, its lower-case names read back under the described ones."""
    import psycopg
    from psycopg import sql

    with psycopg.connect(uri) as db:
        def query(text, *names):
            return db.execute(sql.SQL(text).format(*[sql.Identifier(schema, n) for n in names])).fetchall()

        names = dict(query("SELECT chart_uid, chart_name FROM {}", "chart_file_name"))
        present = {row[0] for row in db.execute("SELECT tablename FROM pg_tables WHERE schemaname = %s", (schema,))}
        rows = {}
        for table in (t for t in TABLES if t["name"].lower() in present):
            columns = [name.lower() for name, _ in table["columns"] if name not in ("PK_UID", "CHART_UID")]
            selected = ", ".join(columns + (["ST_AsBinary(geometry)"] if table["geometry_type"] else []))
            chart = columns.index("chartid") if "chartid" in columns else None
            rows[table["name"]] = sorted(
                (tuple(names.get(v, v) if i == chart else (bytes(v) if isinstance(v, memoryview) else v)
                       for i, v in enumerate(row))
                 for row in query(f"SELECT {selected} FROM {{}}", table["name"].lower())), key=repr)
        return rows


def postgis_registered(uri, schema):
    """The chart names of a PostGIS schema's registry, in the order of their numbers."""
    import psycopg
    from psycopg import sql

    with psycopg.connect(uri) as db:
        return [row[0] for row in db.execute(
            sql.SQL("SELECT chart_name FROM {} ORDER BY chart_uid").format(sql.Identifier(schema, "chart_file_name")))]


def sqlite_registered(database):
    """The chart names of a SQLite file's registry, in the order of their numbers. A read-write connection: it
    rolls back what a killed writer left unfinished before it reads."""
    with sqlite3.connect(database) as db:
        return [row[0] for row in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME ORDER BY CHART_UID")]


def spatialite_reference(folder, cells, resources, tiled=False, **kwargs):
    """The rows of a clean conversion of the cells into a SpatiaLite file of its own, as sqlite_rows reads them."""
    database = folder / f"reference-{uuid.uuid4().hex[:6]}.sqlite"
    assert not convert_charts(str(database), cells, resources, **kwargs)["failed"]
    if tiled:
        assert not convert_tiled_areas(str(database), cells, resources, **kwargs)["failed"]
    return sqlite_rows(database)


@dataclass
class Output:
    """Where a test converts into: `database` and `options` as `convert` takes them; `path` for a file."""

    backend: str
    database: str
    options: list[str] = field(default_factory=list)
    path: Path | None = None

    def registered(self):
        if self.path is None:
            return postgis_registered(self.database, self.options[1])
        return sqlite_registered(self.path)

    def rows(self):
        if self.path is None:
            return postgis_rows(self.database, self.options[1])
        return sqlite_rows(self.path)


def file_output(backend, path):
    return Output(backend, str(path), path=path)


def postgis_output(uri, schema):
    return Output("postgis", uri, ["--schema", schema])


def rtree_differences(database):
    """What the R-tree of each feature table of a GeoPackage holds that its rows do not say: an entry without a
    row, a row with a geometry without its entry, or bounds other than the geometry's. The R-tree stores 32-bit
    floats rounded outward (SQLite moves a bound that rounding took inward out by 2^-23 of it, then rounds
    again), so a bound lies outside the geometry's, by at most 2^-22 of it."""
    differences = []
    with connect_spatial(str(database)) as db:
        tables = [row[0] for row in db.execute("SELECT table_name FROM gpkg_geometry_columns ORDER BY table_name")]
        for table in tables:
            entries = {row[0]: row[1:] for row in db.execute(
                f'SELECT id, minx, maxx, miny, maxy FROM "rtree_{table}_Geometry"')}
            rows = {row[0]: row[1:] for row in db.execute(
                f"SELECT PK_UID, ST_MinX(g), ST_MaxX(g), ST_MinY(g), ST_MaxY(g) FROM "
                f"(SELECT PK_UID, GeomFromGPB(Geometry) AS g FROM {table}) WHERE g IS NOT NULL AND NOT ST_IsEmpty(g)")}
            differences += [f"{table}: entry {key} without a row" for key in entries.keys() - rows.keys()]
            differences += [f"{table}: row {key} without an entry" for key in rows.keys() - entries.keys()]
            for key in entries.keys() & rows.keys():
                (min_x, max_x, min_y, max_y), (row_min_x, row_max_x, row_min_y, row_max_y) = entries[key], rows[key]
                lower = all(0 <= exact - stored <= abs(exact) * 2 ** -22
                            for stored, exact in ((min_x, row_min_x), (min_y, row_min_y)))
                upper = all(0 <= stored - exact <= abs(exact) * 2 ** -22
                            for stored, exact in ((max_x, row_max_x), (max_y, row_max_y)))
                if not (lower and upper):
                    differences.append(f"{table}: row {key} has bounds {rows[key]}, its entry {entries[key]}")
            if len(differences) > 20:
                break
    return differences


def basenames(paths):
    return [os.path.basename(path) for path in paths]


TXTDSC = 104


def write_text_cells(folder):
    """A cell whose features name text files beside it: NOTE1.TXT in UTF-16LE with its mark, spelt in lower case on
    disk, named by two features, and GONE.TXT, which is missing; with a resource folder whose catalogue names TXTDSC.
    Returns (cells, resources)."""
    from conftest import acronyms_the_rules_name, whole_catalogue
    from qorvel.samplecell import CellWriter

    folder.mkdir(parents=True, exist_ok=True)
    cell = CellWriter("QT000001.000")
    for rcid, (lon, lat) in enumerate([(-70.9, 42.3), (-70.8, 42.3), (-70.8, 42.4)], start=1):
        cell.connected_node(rcid, lon, lat)
    cell.edge(11, 1, 2)
    cell.edge(12, 2, 3)
    cell.edge(13, 3, 1)
    cell.isolated_node(21, -70.85, 42.35)
    area = [(130, 11), (130, 12), (130, 13)]
    cell.feature(101, 3, 71, {116: "Isle", TXTDSC: "NOTE1.TXT"}, area)
    cell.feature(102, 3, 42, {87: "0", 88: "10", TXTDSC: "GONE.TXT"}, area)
    cell.feature(103, 1, 17, {TXTDSC: "NOTE1.TXT"}, [(110, 21)])
    (folder / "QT000001.000").write_bytes(cell.bytes())
    (folder / "note1.txt").write_bytes("\ufeffKeep clear \u2013 caf\u00e9\r\n".encode("utf-16-le"))
    resources = folder / "res"
    resources.mkdir()
    (resources / "s57objectclasses.csv").write_text(whole_catalogue(
        "Code,ObjectClass,Acronym,Primitives", [(17, "BOYLAT"), (42, "DEPARE"), (71, "LNDARE")],
        acronyms_the_rules_name("ObjectClassesTheRulesName")))
    (resources / "s57attributes.csv").write_text(whole_catalogue(
        "Code,Attribute,Acronym,Attributetype", [(87, "DRVAL1"), (88, "DRVAL2"), (116, "OBJNAM"), (TXTDSC, "TXTDSC")],
        acronyms_the_rules_name("AttributesTheRulesName")))
    return [str(folder / "QT000001.000")], str(resources)
