"""A picture of a converted database, for checking a conversion at a glance: the chart viewer's page, drawn in
headless Chromium over the database's vector tiles (built into the viewer's cache folder, or brought up to date
there), at a chart's extent or a box. Before anything is drawn the view is checked against the database through
SpatiaLite: a chart it does not hold, or a box where nothing lies, is refused and no picture is written.
"""

from __future__ import annotations

import difflib
import sqlite3
from collections.abc import Callable
from dataclasses import dataclass

from qorvel.database import SUMMARY_TABLES, DatabaseError, connect_spatial, geometry_sql
from qorvel.view.defaults import DEFAULT_SIZE

Box = tuple[float, float, float, float]  # west, south, east, north

# The latitude in degrees beyond which a Web Mercator map shows nothing.
MERCATOR_LATITUDE_LIMIT = 85.0511287798066


@dataclass
class View:
    chart: str | None = None
    bbox: Box | None = None
    palette: str = "day"
    size: tuple[int, int] = DEFAULT_SIZE  # the window's width and height in pixels
    display: str = "all"  # base, standard or all: the display categories shown
    date: str | None = None  # the viewing day, YYYY-MM-DD; today when None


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


def _feature_tables() -> list[str]:
    """The tables of features a chart shows: every summary table but the charts' coverage and the tiled copies of
    depth and land areas."""
    return [name for name, short in SUMMARY_TABLES if short != "coverage" and "_TILED_" not in name]


def features_in_view(db_path: str, view: View) -> int:
    """How many features the view holds. A chart the database does not hold raises DatabaseError naming the charts
    it may have meant, and so does a box in which nothing lies."""
    connection = connect_spatial(db_path)
    try:
        present = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        where, parameters = _filters(connection, view, geometry_sql(connection))
        counted = sum(connection.execute(f"SELECT count(*) FROM {table}{where}", parameters).fetchone()[0]
                      for table in _feature_tables() if table in present)
    except sqlite3.Error as error:
        raise DatabaseError(f"cannot read the features of {db_path}: {error}") from None
    finally:
        connection.close()
    if view.bbox is not None and counted == 0:
        # An empty picture would look like a drawing that failed: no picture is written.
        of = f" of {view.chart}" if view.chart else ""
        raise DatabaseError(f"nothing{of} lies within --bbox {_box_text(view.bbox)}: no picture written")
    return int(counted)


def page_query(view: View) -> dict[str, str]:
    """The viewer page's query for the view: the box or the chart it fits, the palette, the display and the viewing
    day, and the preview's mark (no controls, and the page says when the map is drawn)."""
    query = {"palette": view.palette, "preview": "1", "display": view.display}
    if view.date is not None:
        query["date"] = view.date
    if view.bbox is not None:
        query["bbox"] = _box_text(view.bbox)
    if view.chart is not None:
        query["chart"] = view.chart
    return query


def charts_in_view(db_path: str, view: View) -> set[str] | None:
    """The names of the charts the picture shows: the one asked for, those whose extent meets the box, or None for
    every chart."""
    from qorvel.view.charts import chart_extents

    if view.chart is not None:
        return {view.chart}
    if view.bbox is None:
        return None
    west, south, east, north = view.bbox
    return {extent.name for extent in chart_extents(db_path) if extent.bounds is not None
            and extent.bounds[0] <= east and extent.bounds[2] >= west and extent.bounds[1] <= north
            and extent.bounds[3] >= south}


def check_on_the_map(db_path: str, chart: str) -> None:
    """Refuses a chart lying wholly beyond the latitudes a Web Mercator map shows: the picture would be of other
    charts."""
    from qorvel.view.charts import chart_extents

    for extent in chart_extents(db_path):
        if extent.name != chart or extent.bounds is None:
            continue
        south, north = extent.bounds[1], extent.bounds[3]
        if south >= MERCATOR_LATITUDE_LIMIT or north <= -MERCATOR_LATITUDE_LIMIT:
            side = "north of 85.05 degrees N" if south > 0 else "south of 85.05 degrees S"
            raise DatabaseError(f"the chart {chart} lies {side}, beyond the latitudes a Web Mercator map shows: "
                                "no picture written")


def draw(db_path: str, out_path: str, view: View, say: Callable[[str], None] = lambda line: None) -> int:
    """Writes the picture of the view; returns the number of features in it. What the tile builder says of the charts
    in the picture that it draws otherwise (without coverage, up to the map's latitudes) goes to say. A view refused (see features_in_view), a chart beyond the map's
    latitudes, a database without charts to draw, a browser missing or a page that does not finish raise, and no
    picture is written."""
    from qorvel.view.browser import installed_browser, take_picture
    from qorvel.view.tilesource import database_source, nothing_to_draw, registered_charts

    features = features_in_view(db_path, view)
    empty = nothing_to_draw(db_path, "public", registered_charts(db_path, "public"))
    if empty is not None:
        raise DatabaseError(f"{empty}: no picture written")
    if view.chart is not None:
        check_on_the_map(db_path, view.chart)
    browser = installed_browser()
    shown = charts_in_view(db_path, view)

    def warn(line: str) -> None:
        # Of the charts the builder draws otherwise or not at all ("[WARNING] Chart NAME ..."), those in the picture.
        words = line.split()
        if shown is None or (len(words) > 2 and words[2] in shown):
            say(line)

    source = database_source(db_path, "public", say=lambda line: None, warn=warn)
    try:
        take_picture(source, page_query(view), out_path, view.size, browser)
    finally:
        source.close()
    return features
