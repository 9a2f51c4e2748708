"""A picture of a converted database, for checking a conversion at a glance.

Depth areas are shaded by DRVAL1 (deeper is darker), land is tan, area outlines and lines are
drawn thin, point features are small markers labelled with their icon CATEGORY, and soundings
are written as depth figures. Geometries are read through SpatiaLite (AsBinary; a GeoPackage's through
GeomFromGPB) and drawn with shapely and matplotlib, the preview extra: pip install 'qorvel[preview]'.
"""

from __future__ import annotations

import difflib
import math
import sqlite3
from collections.abc import Iterable
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from matplotlib.path import Path as MplPath

from qorvel.database import DatabaseError, connect_spatial, geometry_sql, table_name


@dataclass
class View:
    chart: str | None = None
    bbox: tuple[float, float, float, float] | None = None  # west, south, east, north


# A value bound to a statement's placeholder: a chart number or a degree of the box.
Parameter = int | float


def _filters(connection: sqlite3.Connection, view: View, geometry: str) -> tuple[str, list[Parameter]]:
    clauses = ["Geometry IS NOT NULL"]
    parameters: list[Parameter] = []
    if view.chart is not None:
        row = connection.execute("SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = ?", (view.chart,)).fetchone()
        if row is None:
            raise DatabaseError(f"no chart named {view.chart} in the database{_close_names(connection, view.chart)}")
        clauses.append("CHARTID = ?")
        parameters.append(row[0])
    if view.bbox is not None:
        clauses.append(f"MbrIntersects({geometry}, BuildMbr(?, ?, ?, ?))")
        parameters.extend(view.bbox)
    return " WHERE " + " AND ".join(clauses), parameters


def _close_names(connection: sqlite3.Connection, name: str) -> str:
    """The charts the name may have meant, as the end of the line that says it is not there: those whose name
    starts with it (US5BOSDC for US5BOSDC.000), else those spelt alike."""
    names = [row[0] for row in connection.execute("SELECT CHART_NAME FROM CHART_FILE_NAME ORDER BY CHART_NAME")]
    close = [known for known in names if known.upper().startswith(name.upper())][:5]
    close = close or difflib.get_close_matches(name, names, n=3, cutoff=0.6)
    return f"; did you mean {' or '.join(close)}?" if close else ""


def _box_text(bbox: tuple[float, float, float, float]) -> str:
    return ",".join(f"{value:g}" for value in bbox)


def _rows(connection: sqlite3.Connection, sql: str, where: str, parameters: list[Parameter]) -> list[Any]:
    present = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    table = sql.split(" FROM ")[1].split()[0]
    if table not in present:
        return []
    return connection.execute(sql + where, parameters).fetchall()


def _polygon_path(geometry: Any) -> MplPath:
    """A (multi)polygon of shapely, which comes without types, as matplotlib's path of its rings."""
    from matplotlib.path import Path as MplPath

    polygons = getattr(geometry, "geoms", [geometry])
    paths = []
    for polygon in polygons:
        for ring in [polygon.exterior, *polygon.interiors]:
            coords = list(ring.coords)
            codes = [MplPath.MOVETO] + [MplPath.LINETO] * (len(coords) - 2) + [MplPath.CLOSEPOLY]
            paths.append(MplPath(coords, codes))
    return MplPath.make_compound_path(*paths)


def draw(db_path: str, out_path: str, view: View) -> int:
    """Writes the picture; returns the number of features drawn. A box in which nothing lies raises
    DatabaseError, and no picture is written."""
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.collections import LineCollection, PatchCollection
        from matplotlib.patches import PathPatch
        from shapely import from_wkb
    except ImportError:
        raise DatabaseError("the preview needs shapely and matplotlib: pip install 'qorvel[preview]'") from None

    connection = connect_spatial(db_path)
    try:
        geometry = geometry_sql(connection)
        where, parameters = _filters(connection, view, geometry)
        wkb = f"AsBinary({geometry})"
        point = f"X({geometry}), Y({geometry})"
        depth = _rows(connection, f"SELECT {wkb}, DRVAL1 FROM {table_name('depth')}", where, parameters)
        land = _rows(connection, f"SELECT {wkb} FROM {table_name('land')}", where, parameters)
        outlines = _rows(connection, f"SELECT {wkb} FROM {table_name('outline')}", where, parameters)
        lines = _rows(connection, f"SELECT {wkb} FROM {table_name('lines')}", where, parameters)
        icons = _rows(connection, f"SELECT {point}, CATEGORY FROM {table_name('icons')}", where, parameters)
        soundings = _rows(connection, f"SELECT {point}, Z({geometry}) FROM {table_name('soundings')}", where,
                          parameters)
    finally:
        connection.close()
    if view.bbox is not None and not (depth or land or outlines or lines or icons or soundings):
        # An empty picture would look like a drawing that failed: no picture is written.
        of = f" of {view.chart}" if view.chart else ""
        raise DatabaseError(f"nothing{of} lies within --bbox {_box_text(view.bbox)}: no picture written")

    figure, axes = plt.subplots(figsize=(12, 12), dpi=100)
    axes.set_facecolor("#f4f8fb")
    bounds = [math.inf, math.inf, -math.inf, -math.inf]

    def grow(geometry_bounds: tuple[float, float, float, float]) -> None:
        bounds[0] = min(bounds[0], geometry_bounds[0])
        bounds[1] = min(bounds[1], geometry_bounds[1])
        bounds[2] = max(bounds[2], geometry_bounds[2])
        bounds[3] = max(bounds[3], geometry_bounds[3])

    if depth:
        shapes = [(from_wkb(blob), drval1) for blob, drval1 in depth]
        deepest = max((d for _, d in shapes if d is not None), default=1.0) or 1.0
        colours = plt.get_cmap("Blues")
        patches = []
        faces = []
        for geometry, drval1 in shapes:
            patches.append(PathPatch(_polygon_path(geometry)))
            faces.append(colours(0.15 + 0.75 * max(0.0, min(1.0, (drval1 or 0.0) / deepest))))
            grow(geometry.bounds)
        axes.add_collection(PatchCollection(patches, facecolors=faces, edgecolors="none", zorder=1))
    if land:
        patches = []
        for (blob,) in land:
            geometry = from_wkb(blob)
            patches.append(PathPatch(_polygon_path(geometry)))
            grow(geometry.bounds)
        axes.add_collection(PatchCollection(patches, facecolors="#e8d7a8", edgecolors="#8a7a50", linewidths=0.4,
                                            zorder=2))

    def segments(rows: Iterable[tuple[bytes]]) -> list[list[tuple[float, float]]]:
        result = []
        for (blob,) in rows:
            geometry = from_wkb(blob)
            grow(geometry.bounds)
            for part in getattr(geometry, "geoms", [geometry]):
                result.append(list(part.coords))
        return result

    if outlines:
        axes.add_collection(LineCollection(segments(outlines), colors="#7a8a99", linewidths=0.4, zorder=3))
    if lines:
        axes.add_collection(LineCollection(segments(lines), colors="#4a3b2a", linewidths=0.8, zorder=4))
    for x, y, category in icons:
        grow((x, y, x, y))
    if icons:
        axes.scatter([x for x, _, _ in icons], [y for _, y, _ in icons], s=12, c="#c2185b", zorder=6)
        for x, y, category in icons:
            axes.annotate(str(category), (x, y), xytext=(3, 3), textcoords="offset points", fontsize=6, zorder=7)
    for x, y, z in soundings:
        grow((x, y, x, y))
        axes.text(x, y, f"{z:.1f}".rstrip("0").rstrip("."), fontsize=5, color="#333333", ha="center", va="center",
                  zorder=5)

    drawn = len(depth) + len(land) + len(outlines) + len(lines) + len(icons) + len(soundings)
    if view.bbox is not None:
        bounds = list(view.bbox)
    if drawn == 0 and view.bbox is None:
        bounds = [-1.0, -1.0, 1.0, 1.0]
    west, south, east, north = bounds
    margin_x = (east - west) * 0.02 or 0.01
    margin_y = (north - south) * 0.02 or 0.01
    axes.set_xlim(west - margin_x, east + margin_x)
    axes.set_ylim(south - margin_y, north + margin_y)
    middle = max(-80.0, min(80.0, (south + north) / 2))
    axes.set_aspect(1.0 / math.cos(math.radians(middle)))
    title = view.chart or "all charts"
    axes.set_title(f"{title}: {drawn} features")
    axes.set_xlabel("longitude")
    axes.set_ylabel("latitude")
    figure.savefig(out_path, bbox_inches="tight")
    plt.close(figure)
    return drawn
