"""Each chart of a converted database with its extent, for the viewer to fit a chart in the window: the extent of
its coverage rows, or where it has none, of its features."""

from __future__ import annotations

import math
import sqlite3
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

import _qorvel_core

from qorvel.database import SUMMARY_TABLES, DatabaseError, connect_spatial, geometry_sql, table_name

Box = tuple[float, float, float, float]  # west, south, east, north in degrees


@dataclass(frozen=True)
class ChartExtent:
    name: str
    scale: int
    bounds: Box | None  # None: the chart has no rows with a geometry


def grown(box: Box | None, other: Box | None) -> Box | None:
    if box is None or other is None:
        return box or other
    return min(box[0], other[0]), min(box[1], other[1]), max(box[2], other[2]), max(box[3], other[3])


def extent_row(row: tuple[Any, ...]) -> Box | None:
    """The four numbers of an extent query's row, or None when the chart had no geometry there."""
    values = row[-4:]
    if any(value is None for value in values):
        return None
    box = (float(values[0]), float(values[1]), float(values[2]), float(values[3]))
    return box if all(math.isfinite(value) for value in box) else None


def charts_with_extents(charts: list[tuple[Any, ...]], extents: Callable[[str], dict[int, Box | None]]) \
        -> list[ChartExtent]:
    """The charts (number, name, scale), each with the extent of its coverage rows, else of its features in every
    feature table; extents(table) gives a table's extent per chart number."""
    coverage = extents(table_name("coverage"))
    features: dict[int, Box | None] = {}
    if any(coverage.get(uid) is None for uid, _, _ in charts):
        for table, short in SUMMARY_TABLES:
            if short != "coverage":
                for uid, box in extents(table).items():
                    features[uid] = grown(features.get(uid), box)
    return [ChartExtent(str(name), int(scale or 0), coverage.get(uid) or features.get(uid))
            for uid, name, scale in charts]


def sqlite_extents(db_path: str) -> list[ChartExtent]:
    """A SpatiaLite file's or GeoPackage's charts, through SpatiaLite's functions."""
    connection = connect_spatial(db_path)
    try:
        present = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        geometry = geometry_sql(connection)
        charts = connection.execute(
            "SELECT CHART_UID, CHART_NAME, CHART_SCALE FROM CHART_FILE_NAME ORDER BY CHART_UID").fetchall()

        def extents(table: str) -> dict[int, Box | None]:
            if table not in present:
                return {}
            return {row[0]: extent_row(row) for row in connection.execute(
                f"SELECT CHARTID, MIN(MbrMinX({geometry})), MIN(MbrMinY({geometry})), MAX(MbrMaxX({geometry})), "
                f"MAX(MbrMaxY({geometry})) FROM {table} WHERE Geometry IS NOT NULL GROUP BY CHARTID")}

        return charts_with_extents(charts, extents)
    except sqlite3.Error as error:
        raise DatabaseError(f"cannot read the charts' extents of {db_path}: {error}") from None
    finally:
        connection.close()


def postgis_extents(uri: str, schema: str) -> list[ChartExtent]:
    """A PostGIS schema's charts, read with psycopg (the postgis extra); without it the charts are listed without
    their extents."""
    try:
        import psycopg
        from psycopg import sql
    except ImportError:
        from qorvel.database import postgis_chart_rows

        return [ChartExtent(chart.name, chart.scale, None) for chart in postgis_chart_rows(uri, schema)]
    try:
        with psycopg.connect(uri) as db:
            present = {row[0] for row in db.execute("SELECT tablename FROM pg_tables WHERE schemaname = %s",
                                                    (schema,))}
            charts = db.execute(sql.SQL("SELECT chart_uid, chart_name, chart_scale FROM {} ORDER BY chart_uid")
                                .format(sql.Identifier(schema, "chart_file_name"))).fetchall()

            def extents(table: str) -> dict[int, Box | None]:
                if table.lower() not in present:
                    return {}
                query = sql.SQL("SELECT chartid, ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM "
                                "(SELECT chartid, ST_Extent(geometry) AS e FROM {} GROUP BY chartid) AS extents")
                return {row[0]: extent_row(row) for row in db.execute(
                    query.format(sql.Identifier(schema, table.lower()))).fetchall()}

            return charts_with_extents(charts, extents)
    except psycopg.Error as error:
        raise DatabaseError(f"cannot read the charts' extents of the schema {schema}: {error}") from None


def chart_extents(database: str, schema: str = "public") -> list[ChartExtent]:
    """The database's charts in the order of their numbers, each with its extent."""
    if _qorvel_core.is_postgres_uri(database):
        return postgis_extents(database, schema)
    return sqlite_extents(database)
