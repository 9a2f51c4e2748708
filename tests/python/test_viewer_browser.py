"""The viewer in a real browser: headless Chromium with software WebGL, driven by selenium, over a shared NOAA
cell. One page load serves most checks; the pixels read are those of known places (the largest land area, a
drying bank, water of each depth band and a lateral buoy of the cell), found in the database itself. The
mariner's safety settings are checked over a cell built here, whose every depth, danger and light is known."""

from __future__ import annotations

import io
import shutil
import time
from collections import Counter
from collections.abc import Iterator
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Any

import pytest

from conftest import SHARED_ENC

webdriver = pytest.importorskip("selenium.webdriver", reason="the browser tests need selenium: pip install selenium")
Image = pytest.importorskip("PIL.Image", reason="the browser tests read pixels with Pillow")

from qorvel.database import connect_spatial  # noqa: E402
from qorvel.view.palette import DAY, NIGHT  # noqa: E402

CELL = SHARED_ENC / "noaa" / "US5BOSDC" / "US5BOSDC.000"
# Boston's inner harbour: the Mystic River's mouth, with its channel, banks, piers and buoys.
BOX = (-71.075, 42.375, -71.03, 42.395)
WINDOW = (1200, 900)
# The layers whose colours say the depth and the land.
SHADING = {"background", "depth-areas", "dredged-areas", "land"}


def chromium_paths() -> tuple[str, str] | None:
    browser = next((found for name in ("chromium", "chromium-browser", "google-chrome")
                    if (found := shutil.which(name))), None)
    driver = shutil.which("chromedriver")
    return (browser, driver) if browser and driver else None


pytestmark = [
    pytest.mark.skipif(chromium_paths() is None, reason="Chromium and chromedriver are not installed "
                       "(apt install chromium chromium-driver)"),
]
needs_cell = pytest.mark.skipif(not CELL.is_file(), reason=f"the shared cell {CELL} is absent")


@dataclass(frozen=True)
class Place:
    name: str
    lon: float
    lat: float


def known_places(database: Path) -> dict[str, Place]:
    """The point inside the largest area of each kind within the box, and a lateral buoy in it."""
    connection = connect_spatial(str(database))
    west, south, east, north = BOX
    inside = f"MbrWithin(PointOnSurface(Geometry), BuildMbr({west}, {south}, {east}, {north}))"
    kinds = {
        "land": f"SELECT X(PointOnSurface(Geometry)), Y(PointOnSurface(Geometry)) FROM AREA_LNDARE_10 "
                f"WHERE {inside} ORDER BY Area(Geometry) DESC LIMIT 1",
        "drying": "DRVAL1 < 0 AND DRVAL2 <= 0",
        "very_shallow": "DRVAL1 >= 0 AND DRVAL1 < 2",
        "shallow": "DRVAL1 >= 2 AND DRVAL1 < 10",
        # Deeper than the default safety contour, shallower than 15 m: shallow once the safety depth is 15 m.
        "medium_deep": "DRVAL1 >= 10 AND DRVAL1 < 15",
    }
    places = {}
    try:
        for kind, condition in kinds.items():
            sql = condition if condition.startswith("SELECT") else (
                f"SELECT X(PointOnSurface(Geometry)), Y(PointOnSurface(Geometry)) FROM AREA_DEPARE_10 "
                f"WHERE {condition} AND {inside} ORDER BY Area(Geometry) DESC LIMIT 1")
            row = connection.execute(sql).fetchone()
            assert row is not None, f"no {kind} area within {BOX} of {CELL.name}"
            places[kind] = Place(kind, row[0], row[1])
        row = connection.execute(
            "SELECT X(Geometry), Y(Geometry) FROM POINT_COMMON_ICON_10 WHERE OBJL = 17 AND "
            f"MbrWithin(Geometry, BuildMbr({west + 0.005}, {south + 0.005}, {east - 0.005}, {north - 0.005})) "
            "ORDER BY RCID LIMIT 1").fetchone()
        assert row is not None, "no lateral buoy within the box"
        places["buoy"] = Place("buoy", row[0], row[1])
    finally:
        connection.close()
    return places


class Page:
    """The viewer page in headless Chromium: waiting for it, reading its pixels and its console."""

    def __init__(self, url: str) -> None:
        from selenium.webdriver.chrome.service import Service

        browser, driver = chromium_paths() or ("", "")
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--no-sandbox",
                         "--hide-scrollbars", f"--window-size={WINDOW[0]},{WINDOW[1]}"):
            options.add_argument(argument)
        options.binary_location = browser
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(driver), options=options)
        self.driver.get(url)
        self.wait_until_drawn()

    def close(self) -> None:
        self.driver.quit()

    def wait_until_drawn(self, timeout: float = 60.0) -> None:
        deadline = time.monotonic() + timeout
        while not self.driver.execute_script("return window.qorvelReady === true"):
            assert time.monotonic() < deadline, "the page did not finish drawing within a minute"
            time.sleep(0.1)

    def restyle(self, **changes: Any) -> None:
        self.driver.execute_script("window.qorvelRestyle(arguments[0])", changes)
        self.wait_until_drawn()

    def set_visibility(self, layer: str, visibility: str) -> None:
        """The style's layer of that id, in every chart source it is repeated for."""
        self.driver.execute_script(
            "window.qorvelReady = false; const map = window.qorvelMap;"
            "for (const layer of map.getStyle().layers) {"
            "  const plain = layer.metadata && layer.metadata['qorvel:layer'] || layer.id;"
            "  if (plain === arguments[0]) map.setLayoutProperty(layer.id, 'visibility', arguments[1]); }",
            layer, visibility)
        self.wait_until_drawn()

    def jump(self, lon: float, lat: float, zoom: float) -> None:
        self.driver.execute_script("window.qorvelReady = false; window.qorvelMap.jumpTo(arguments[0])",
                                   {"center": [lon, lat], "zoom": zoom})
        self.wait_until_drawn()

    def rendered(self, layer: str) -> list[dict[str, Any]]:
        """The properties of the features the map draws in the style's layer of that id (in every chart source)."""
        found: list[dict[str, Any]] = self.driver.execute_script(
            "const map = window.qorvelMap;"
            "const ids = map.getStyle().layers.filter((layer) =>"
            "  (layer.metadata && layer.metadata['qorvel:layer'] || layer.id) === arguments[0]).map((l) => l.id);"
            "return map.queryRenderedFeatures({layers: ids}).map((f) => f.properties);", layer)
        return found

    def pixel_of(self, place: Place) -> tuple[int, int]:
        x, y = self.driver.execute_script(
            "const p = window.qorvelMap.project(arguments[0]); return [p.x, p.y];", [place.lon, place.lat])
        return round(x), round(y)

    def screenshot(self) -> Any:
        return Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")

    def shading(self) -> Any:
        """A picture of the depth shading and the land alone: the lines, figures and symbols drawn over them (as
        many as the display scale shows), and the settings panel over the map's corner, hidden while it is taken."""
        show_only = ("window.qorvelReady = false; const map = window.qorvelMap;"
                     "document.getElementById('panel').hidden = arguments[1] === 'none';"
                     "for (const layer of map.getStyle().layers) {"
                     "  const plain = layer.metadata && layer.metadata['qorvel:layer'] || layer.id;"
                     "  if (!arguments[0].includes(plain)) map.setLayoutProperty(layer.id, 'visibility', arguments[1]);"
                     "}")
        self.driver.execute_script(show_only, sorted(SHADING), "none")
        self.wait_until_drawn()
        try:
            return self.screenshot()
        finally:
            self.driver.execute_script(show_only, sorted(SHADING), "visible")
            self.wait_until_drawn()

    def colour_at(self, picture: Any, place: Place, reach: int = 3) -> tuple[int, int, int]:
        """The commonest colour about the place: a sounding's figure or a line nearby does not sway it."""
        x, y = self.pixel_of(place)
        colours = Counter(picture.getpixel((x + dx, y + dy))
                          for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))
        colour: tuple[int, int, int] = colours.most_common(1)[0][0]
        return colour

    def console_errors(self) -> list[str]:
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]


def rgb(hex_colour: str) -> tuple[int, int, int]:
    value = hex_colour.lstrip("#")
    return int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16)


def near(colour: tuple[int, int, int], expected: str, tolerance: int = 6) -> bool:
    return all(abs(a - b) <= tolerance for a, b in zip(colour, rgb(expected)))


def luminance(colour: tuple[int, int, int]) -> float:
    return 0.2126 * colour[0] + 0.7152 * colour[1] + 0.0722 * colour[2]


@contextmanager
def page_over(folder: Path, cells: list[Path], box: tuple[float, float, float, float]) -> Iterator[tuple[Page, Path]]:
    """The cells converted into a database in the folder and tiled, and the viewer's page over the box, served from
    those tiles; with the database, for what a test looks up in it."""
    import _qorvel_core
    from qorvel.cli import gdal_data_folder
    from qorvel.view.server import RunningServer
    from qorvel.view.tilesource import archive_source

    database = folder / "charts.sqlite"
    resources = gdal_data_folder()
    assert resources is not None
    converted = _qorvel_core.convert_charts(str(database), [str(cell) for cell in cells], resources)
    assert converted["written"], converted
    tiles = folder / "charts.pmtiles"
    built = _qorvel_core.build_tiles(str(database), str(tiles))
    assert not built["stopped"], built
    west, south, east, north = box
    with RunningServer(archive_source(str(tiles))) as server:
        page = Page(f"{server.url}?bbox={west},{south},{east},{north}")
        try:
            yield page, database
        finally:
            page.close()


@pytest.fixture(scope="module")
def chart_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[tuple[Page, dict[str, Place]]]:
    with page_over(tmp_path_factory.mktemp("viewer"), [CELL], BOX) as (page, database):
        yield page, known_places(database)


@needs_cell
def test_the_page_draws_the_chart_in_its_palettes_and_contours(chart_page: tuple[Page, dict[str, Place]]) -> None:
    page, places = chart_page
    assert page.console_errors() == []

    day = page.shading()
    expected = {"land": DAY.land, "drying": DAY.drying, "very_shallow": DAY.very_shallow, "shallow": DAY.shallow,
                "medium_deep": DAY.medium_deep}
    seen = {kind: page.colour_at(day, places[kind]) for kind in expected}
    wrong = {kind: (seen[kind], colour) for kind, colour in expected.items() if not near(seen[kind], colour)}
    assert not wrong, f"colours (seen, expected) at known places: {wrong}"

    # The safety contour is the viewer's: raised to 15 m, water of 10 to 15 m is shaded as shallow.
    page.restyle(safety=15)
    deeper_safety = page.shading()
    assert near(page.colour_at(deeper_safety, places["medium_deep"]), DAY.shallow)
    assert near(page.colour_at(deeper_safety, places["land"]), DAY.land)

    # Night: every known place darker than by day, in the night palette's own colours.
    page.restyle(palette="night", safety=10)
    night = page.shading()
    for kind in expected:
        colour = page.colour_at(night, places[kind])
        assert luminance(colour) < luminance(seen[kind]), f"{kind} is not darker at night: {colour}"
    assert near(page.colour_at(night, places["land"]), NIGHT.land)
    assert near(page.colour_at(night, places["medium_deep"]), NIGHT.medium_deep)
    page.restyle(palette="day")
    assert page.console_errors() == []


@needs_cell
def test_a_buoy_is_drawn_where_it_is_and_a_click_on_it_shows_its_attributes(
        chart_page: tuple[Page, dict[str, Place]]) -> None:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    page, places = chart_page
    buoy = places["buoy"]
    # Close enough for the buoy's SCAMIN.
    page.driver.execute_script("window.qorvelReady = false; window.qorvelMap.jumpTo(arguments[0])",
                               {"center": [buoy.lon, buoy.lat], "zoom": 16})
    page.wait_until_drawn()
    x, y = page.pixel_of(buoy)
    with_symbols = page.screenshot()
    page.set_visibility("point-symbols", "none")
    without_symbols = page.screenshot()
    page.set_visibility("point-symbols", "visible")

    changed = sum(1 for dx in range(-10, 11) for dy in range(-12, 11)
                  if with_symbols.getpixel((x + dx, y + dy)) != without_symbols.getpixel((x + dx, y + dy)))
    assert changed > 30, f"the buoy's symbol changed only {changed} pixels about its position"
    # A lateral buoy is red or green.
    buoy_colours = [with_symbols.getpixel((x + dx, y + dy)) for dx in range(-10, 11) for dy in range(-12, 11)]
    assert any(near(colour, DAY.colours[3], 40) or near(colour, DAY.colours[4], 40) for colour in buoy_colours)

    canvas = page.driver.find_element(By.CSS_SELECTOR, "#map canvas")
    size = canvas.size
    ActionChains(page.driver).move_to_element_with_offset(
        canvas, x - size["width"] // 2, y - size["height"] // 2).click().perform()
    popup = WebDriverWait(page.driver, 10).until(lambda driver: driver.find_element(By.ID, "feature-attributes"))
    text = popup.text
    assert "BOYLAT" in text and "US5BOSDC.000" in text, text
    assert page.console_errors() == []


# ---------------------------------------------------------------------------------------------------------------
# The display scale: SCAMIN at the map's own zoom, and a chart enlarged past its last zoom.

LATITUDE = 60.0
APPROACH_BOX = (10.0, LATITUDE - 0.2, 10.4, LATITUDE + 0.2)
HARBOUR_BOX = (10.15, LATITUDE - 0.05, 10.25, LATITUDE + 0.05)
HARBOUR_BUOY = (10.2, LATITUDE + 0.01)
# In open water of the approach chart, well away from the harbour chart.
APPROACH_PLACE = (10.33, LATITUDE - 0.12)


def display_zoom(scale: float, latitude: float) -> float:
    """The zoom at which the map (512-pixel tiles, 0.28 mm pixels) shows 1:scale at the latitude."""
    import math

    return math.log2(40075016.68557849 * math.cos(math.radians(latitude)) / (512 * 0.00028 * scale))


@pytest.fixture(scope="module")
def nested_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Page]:
    """The viewer over an approach chart (1:45,000) with a harbour chart (1:12,000) inside it at 60 degrees north,
    the harbour's buoy shown from 1:29,999."""
    from qorvel.samplecell import chart_cell

    folder = tmp_path_factory.mktemp("nested")
    cells = {"QA000001.000": chart_cell("QA000001.000", 45000, 4, APPROACH_BOX, ("20", "50")),
             "QH000001.000": chart_cell("QH000001.000", 12000, 5, HARBOUR_BOX, ("0", "10"),
                                        buoys=[(*HARBOUR_BUOY, "29999")])}
    for name, data in cells.items():
        (folder / name).write_bytes(data)
    with page_over(folder, [folder / name for name in cells], APPROACH_BOX) as (page, _):
        yield page


def test_a_buoy_shows_from_the_zoom_its_scamin_reaches_not_the_next_whole_zoom(nested_page: Page) -> None:
    page = nested_page
    shows = display_zoom(29999, LATITUDE)  # 12.19: between whole zooms, where MapLibre alone would wait for 13
    assert 12 < shows < 12.8
    page.jump(*HARBOUR_BUOY, shows - 0.05)
    assert [p for p in page.rendered("point-symbols") if p.get("chart") == "QH000001.000"] == []
    page.jump(*HARBOUR_BUOY, shows + 0.05)
    buoys = [p for p in page.rendered("point-symbols") if p.get("chart") == "QH000001.000"]
    assert len(buoys) >= 1 and all(p["SCAMIN"] == 29999 for p in buoys), buoys
    assert page.console_errors() == []


def test_past_its_last_zoom_a_chart_is_still_drawn_where_no_finer_one_covers(nested_page: Page) -> None:
    page = nested_page
    last = int(display_zoom(45000, LATITUDE)) + 1  # the approach chart's tiles end at zoom 12
    assert last == 12
    for zoom in (last, last + 3.5):
        page.jump(*APPROACH_PLACE, zoom)
        charts = {p.get("chart") for p in page.rendered("depth-areas")}
        assert charts == {"QA000001.000"}, (zoom, charts)
        picture = page.screenshot()
        assert near(page.colour_at(picture, Place("approach", *APPROACH_PLACE)), DAY.medium_deep), zoom
    # Over the harbour chart, deeper still, the harbour chart alone.
    page.jump(*HARBOUR_BUOY, 16.5)
    assert {p.get("chart") for p in page.rendered("depth-areas")} == {"QH000001.000"}
    assert page.console_errors() == []


# The approach chart's west edge, where no other chart is, and the harbour chart's, inside it.
APPROACH_EDGE = (APPROACH_BOX[0], LATITUDE)
HARBOUR_EDGE = (HARBOUR_BOX[0], LATITUDE)


def shown_text(page: Page, element_id: str) -> str | None:
    """The text of an element of the page as shown, or None when it is hidden."""
    text: str | None = page.driver.execute_script(
        "const element = document.getElementById(arguments[0]);"
        "return element && !element.hidden && element.offsetParent !== null ? element.textContent : null;",
        element_id)
    return text


def rendered_about(page: Page, layer: str, lon: float, lat: float, reach: int = 4) -> list[dict[str, Any]]:
    """The properties of what the style's layer of that id draws within `reach` pixels of the place."""
    found: list[dict[str, Any]] = page.driver.execute_script(
        "const map = window.qorvelMap; const p = map.project(arguments[1]); const r = arguments[2];"
        "const ids = map.getStyle().layers.filter((layer) =>"
        "  (layer.metadata && layer.metadata['qorvel:layer'] || layer.id) === arguments[0]).map((l) => l.id);"
        "return map.queryRenderedFeatures([[p.x - r, p.y - r], [p.x + r, p.y + r]], {layers: ids})"
        "  .map((f) => f.properties);", layer, [lon, lat], reach)
    return found


def pattern_columns(page: Page, lon: float, lat: float, half: int = 24) -> tuple[int, int]:
    """About the place, the columns of pixels the over-scale pattern changes, and of those how many it changes
    from top to bottom (a vertical line)."""
    shown = page.screenshot()
    page.set_visibility("overscale-pattern", "none")
    without = page.screenshot()
    page.set_visibility("overscale-pattern", "visible")
    x, y = page.pixel_of(Place("pattern", lon, lat))
    changed = [[shown.getpixel((x + dx, y + dy)) != without.getpixel((x + dx, y + dy)) for dy in range(-half, half)]
               for dx in range(-half, half)]
    columns = [column for column in changed if any(column)]
    return len(columns), sum(1 for column in columns if all(column))


def test_past_twice_its_scale_a_chart_is_patterned_and_its_factor_shown(nested_page: Page) -> None:
    page = nested_page
    # The approach chart (1:45,000) is over-scaled from 1:22,500 at its middle latitude.
    over = display_zoom(22500, LATITUDE)
    page.jump(*APPROACH_PLACE, over - 0.05)
    assert page.rendered("overscale-pattern") == []
    assert pattern_columns(page, *APPROACH_PLACE) == (0, 0)
    page.jump(*APPROACH_PLACE, over + 0.05)
    assert {p["chart"] for p in page.rendered("overscale-pattern")} == {"QA000001.000"}
    assert {p["cscale"] for p in page.rendered("overscale-pattern")} == {45000}
    columns, lines = pattern_columns(page, *APPROACH_PLACE)
    assert columns >= 4 and lines == columns, (columns, lines)
    # The harbour chart, at its scale there, is not.
    page.jump(*HARBOUR_BUOY, over + 0.05)
    assert {p["chart"] for p in page.rendered("overscale-pattern")} == {"QA000001.000"}
    assert rendered_about(page, "overscale-pattern", *HARBOUR_BUOY) == []

    # The factor of the chart at the screen's centre, from the display scale there.
    for scale, factor in ((60000, None), (40000, "x1.1"), (9000, "x5.0")):
        page.jump(*APPROACH_PLACE, display_zoom(scale, APPROACH_PLACE[1]))
        assert shown_text(page, "scale-text") == f"1:{scale:,}"
        assert shown_text(page, "overscale-text") == factor, scale
    page.jump(*HARBOUR_BUOY, display_zoom(2400, HARBOUR_BUOY[1]))
    assert shown_text(page, "overscale-text") == "x5.0"
    assert page.console_errors() == []


def test_a_scale_boundary_where_charts_of_different_scales_meet_and_none_at_the_datas_edge(nested_page: Page) -> None:
    page = nested_page
    for zoom in (12.5, 15.0):
        page.jump(*HARBOUR_EDGE, zoom)
        along = rendered_about(page, "scale-boundary", *HARBOUR_EDGE)
        assert along and {p["chart"] for p in along} == {"QA000001.000"}, zoom
        # Away from the harbour chart's edge, inside it or outside, no line.
        assert rendered_about(page, "scale-boundary", HARBOUR_EDGE[0] + 0.01, LATITUDE) == []
        assert rendered_about(page, "scale-boundary", HARBOUR_EDGE[0] - 0.01, LATITUDE) == []
    page.jump(*APPROACH_EDGE, 12.5)
    assert rendered_about(page, "scale-boundary", *APPROACH_EDGE, reach=20) == []
    # Drawn: the line darkens the pixels along the harbour chart's edge.
    page.jump(*HARBOUR_EDGE, 12.5)
    shown = page.screenshot()
    page.set_visibility("scale-boundary", "none")
    without = page.screenshot()
    page.set_visibility("scale-boundary", "visible")
    x, y = page.pixel_of(Place("edge", *HARBOUR_EDGE))
    changed = sum(1 for dy in range(-20, 21) for dx in range(-2, 3)
                  if shown.getpixel((x + dx, y + dy)) != without.getpixel((x + dx, y + dy)))
    assert changed >= 41, changed
    assert page.console_errors() == []


def test_the_display_scale_and_the_unit_of_depths_are_always_on_the_page(nested_page: Page) -> None:
    page = nested_page
    page.jump(*APPROACH_PLACE, display_zoom(12000, APPROACH_PLACE[1]))
    assert shown_text(page, "scale-text") == "1:12,000"
    assert shown_text(page, "depth-unit-text") == "Depths in metres"
    try:
        for units, said in (("feet", "Depths in feet"), ("fathoms-feet", "Depths in fathoms and feet")):
            page.restyle(units=units)
            assert shown_text(page, "depth-unit-text") == said
    finally:
        page.restyle(units="metres")
    # The picture the preview takes shows them too, with the settings panel hidden.
    page.driver.execute_script("document.body.classList.add('preview')")
    try:
        assert shown_text(page, "scale-text") == "1:12,000"
        assert shown_text(page, "depth-unit-text") == "Depths in metres"
    finally:
        page.driver.execute_script("document.body.classList.remove('preview')")
    assert page.console_errors() == []


# ---------------------------------------------------------------------------------------------------------------
# The mariner's safety settings, over a cell built here: strips of land, depth areas 0-10, 10-20, 20-30 and 30-50 m
# and a channel dredged to 5 m, from west to east, with dangers, soundings and lights in them.

SAFETY_SOUTH, SAFETY_NORTH = 42.34, 42.36
# Each strip's west edge, what it is and its depths (DRVAL1, DRVAL2); the last strip ends at SAFETY_EAST.
SAFETY_STRIPS = [(-70.900, "land", ("", "")), (-70.892, "depth", ("0", "10")), (-70.884, "depth", ("10", "20")),
                 (-70.876, "depth", ("20", "30")), (-70.868, "depth", ("30", "50")), (-70.860, "dredged", ("5", ""))]
SAFETY_EAST = -70.856
SAFETY_CONTOURS = {2: "10", 3: "20", 4: "30"}  # DEPCNT on the edges west of these strips, VALDCO
# name: lon, lat, OBJL, attributes (CATWRK 71, VALSOU 179, WATLEV 187, LITCHR 107, SIGGRP 141, SIGPER 142, COLOUR 75,
# HEIGHT 95, VALNMR 178)
SAFETY_POINTS = {
    "deep wreck": (-70.864, 42.352, 159, {71: "2", 179: "5", 187: "3"}),
    "shallow wreck": (-70.888, 42.352, 159, {71: "2", 179: "5", 187: "3"}),
    "drying rock": (-70.888, 42.345, 153, {179: "-1.2", 187: "4"}),
    "flashing light": (-70.872, 42.357, 75, {107: "2", 141: "(2)", 142: "6", 75: "3", 95: "13", 178: "7"}),
    "isophase light": (-70.880, 42.3505, 75, {107: "7", 142: "2", 75: "1", 178: "5"}),
}
# One occulting light of three sectors (COLOUR, SECTR1, SECTR2 as bearings from seaward, VALNMR).
SECTOR_LIGHT = (-70.8625, 42.3425)
SECTORS = [("1", "250", "270", "8"), ("3", "270", "290", "6"), ("4", "230", "250", "6")]
SOUNDINGS = {"3.2": (-70.886, 42.356, 3.2), "drying 1.5": (-70.890, 42.342, -1.5), "10": (-70.880, 42.345, 10.0),
             "12.4": (-70.880, 42.355, 12.4), "25": (-70.872, 42.345, 25.0), "41": (-70.864, 42.345, 41.0),
             "channel 5.3": (-70.858, 42.35, 5.3)}


def safety_cell() -> bytes:
    from qorvel.samplecell import CellWriter

    cell = CellWriter("QS000001.000", scale=12000, band=5)
    wests = [west for west, _, _ in SAFETY_STRIPS] + [SAFETY_EAST]
    for index, lon in enumerate(wests):
        cell.connected_node(1 + 2 * index, lon, SAFETY_SOUTH)
        cell.connected_node(2 + 2 * index, lon, SAFETY_NORTH)
        cell.edge(100 + index, 1 + 2 * index, 2 + 2 * index)  # northwards at this longitude
    for index in range(len(SAFETY_STRIPS)):
        cell.edge(200 + index, 1 + 2 * index, 3 + 2 * index)  # eastwards along the south
        cell.edge(300 + index, 2 + 2 * index, 4 + 2 * index)  # eastwards along the north

    def ring(first: int, last: int) -> list[tuple[int, int, int]]:
        """The strips first to last as one area: south edges, east edge, north edges back, west edge back."""
        return ([(130, 200 + i, 1) for i in range(first, last + 1)] + [(130, 100 + last + 1, 1)]
                + [(130, 300 + i, 2) for i in range(last, first - 1, -1)] + [(130, 100 + first, 2)])

    cell.feature(1, 3, 302, {18: "1"}, ring(0, len(SAFETY_STRIPS) - 1))  # M_COVR
    for index, (_, kind, (drval1, drval2)) in enumerate(SAFETY_STRIPS):
        if kind == "land":
            cell.feature(10 + index, 3, 71, {}, ring(index, index))  # LNDARE
        elif kind == "depth":
            cell.feature(10 + index, 3, 42, {87: drval1, 88: drval2}, ring(index, index))  # DEPARE
        else:
            cell.feature(10 + index, 3, 46, {87: drval1}, ring(index, index))  # DRGARE
    cell.feature(30, 2, 30, {}, [(130, 101)])  # COALNE between the land and the water
    for index, value in SAFETY_CONTOURS.items():
        cell.feature(30 + index, 2, 43, {174: value}, [(130, 100 + index)])  # DEPCNT
    for index, (lon, lat, objl, attributes) in enumerate(SAFETY_POINTS.values()):
        cell.isolated_node(500 + index, lon, lat)
        cell.feature(50 + index, 1, objl, attributes, [(110, 500 + index)])
    cell.isolated_node(600, *SECTOR_LIGHT)
    for index, (colour, first, second, miles) in enumerate(SECTORS):
        cell.feature(70 + index, 1, 75, {107: "8", 142: "4", 75: colour, 136: first, 137: second, 178: miles},
                     [(110, 600)])
    cell.sounding_node(900, list(SOUNDINGS.values()))
    cell.feature(90, 1, 129, {}, [(110, 900)])  # SOUNDG
    return cell.bytes()


@pytest.fixture(scope="module")
def safety_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Page]:
    folder = tmp_path_factory.mktemp("safety")
    (folder / "QS000001.000").write_bytes(safety_cell())
    box = (SAFETY_STRIPS[0][0], SAFETY_SOUTH, SAFETY_EAST, SAFETY_NORTH)
    with page_over(folder, [folder / "QS000001.000"], box) as (page, _):
        yield page


def drawn_edges(page: Page) -> set[tuple[float, float | None]]:
    """The depth edges drawn as the safety contour: (the deeper side's DRVAL1, the shallower side's or None)."""
    return {(p["DEEP_DRVAL1"], p.get("SHALLOW_DRVAL1")) for p in page.rendered("safety-contour")}


def test_the_safety_contour_and_the_isolated_dangers_move_with_the_setting(safety_page: Page) -> None:
    page = safety_page
    # Edges against land and the data's edge have no shallower side: on the contour wherever deep enough.
    cases = [
        (10, {(10, 0), (30, 5), (10, None), (20, None), (30, None)}, {"deep wreck"}),
        (15, {(20, 10), (30, 5), (20, None), (30, None)}, {"deep wreck"}),  # no 15 m contour: the 20 m one
        (30, {(30, 20), (30, 5), (30, None)}, {"deep wreck"}),
        (4, {(10, 0), (10, None), (20, None), (30, None), (5, None)}, set()),  # shallower than the wreck
    ]
    wrecks = {(lon, lat): name for name, (lon, lat, objl, _) in SAFETY_POINTS.items() if objl == 159}
    for safety, edges, isolated in cases:
        page.restyle(safety=safety)
        assert drawn_edges(page) == edges, safety
        found = page.driver.execute_script(
            "const map = window.qorvelMap;"
            "const ids = map.getStyle().layers.filter((l) => l.metadata && l.metadata['qorvel:layer'] ==="
            "  'isolated-danger').map((l) => l.id);"
            "return map.queryRenderedFeatures({layers: ids}).map((f) => f.geometry.coordinates);")
        assert {wrecks.get((round(lon, 3), round(lat, 3)), (lon, lat)) for lon, lat in found} == isolated, safety
    page.restyle(safety=10)
    # The contours' values along them.
    assert {p["VALDCO"] for p in page.rendered("contour-labels")} == {float(v) for v in SAFETY_CONTOURS.values()}
    assert page.console_errors() == []


def inked_in(darkest: tuple[int, int, int]) -> str:
    """Which of the soundings' two inks a figure's darkest pixel is nearer in lightness (small figures never
    reach their ink's full colour)."""
    return min((DAY.sounding_shoal, DAY.sounding), key=lambda ink: abs(luminance(darkest) - luminance(rgb(ink))))


def darkest_about(picture: Any, page: Page, lon: float, lat: float, reach: int = 9) -> tuple[int, int, int]:
    x, y = page.pixel_of(Place("", lon, lat))
    pixels = [picture.getpixel((x + dx, y + dy)) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)]
    return min(pixels, key=luminance)


def test_soundings_at_the_safety_depth_are_black_and_follow_the_mariners_unit(safety_page: Page) -> None:
    page = safety_page
    page.restyle(safety=10, safetydepth=None, units="metres")
    picture = page.screenshot()
    at_safety, deeper = (darkest_about(picture, page, *SOUNDINGS[name][:2]) for name in ("10", "12.4"))
    # The same water about both: the figure's ink alone tells them apart.
    assert inked_in(at_safety) == DAY.sounding_shoal, at_safety
    assert inked_in(deeper) == DAY.sounding, deeper
    # A safety depth of its own, shallower: the 10 m sounding is grey.
    page.restyle(safetydepth=9)
    assert inked_in(darkest_about(page.screenshot(), page, *SOUNDINGS["10"][:2])) == DAY.sounding
    page.restyle(safetydepth=None)

    # Over the background alone, the figures themselves: 3.2 m in feet (10) prints as 10 m does in metres.
    def figures(*names: str) -> list[Any]:
        page.set_visibility("depth-areas", "none")  # until the next restyle
        picture = page.screenshot()
        page.set_visibility("depth-areas", "visible")
        places = [page.pixel_of(Place(name, *SOUNDINGS[name][:2])) for name in names]
        return [picture.crop((x - 14, y - 9, x + 14, y + 9)) for x, y in places]

    ten_metres, metres_3_2 = figures("10", "3.2")
    page.restyle(units="feet")
    try:
        [feet_3_2] = figures("3.2")
        assert page.driver.find_element("id", "depth-unit").text == "ft"
        assert page.driver.find_element("id", "safety").get_attribute("value") == "32.8"
        assert "units=feet" in page.driver.current_url
    finally:
        page.restyle(units="metres")

    def difference(a: Any, b: Any) -> float:
        pairs = zip(a.get_flattened_data(), b.get_flattened_data())
        return sum(abs(p - q) for pa, pb in pairs for p, q in zip(pa, pb)) / (a.width * a.height)

    assert difference(feet_3_2, ten_metres) < difference(metres_3_2, ten_metres) / 3, "3.2 m is not printed 10 in feet"
    assert page.console_errors() == []


def test_a_drying_height_is_underlined(safety_page: Page) -> None:
    page = safety_page
    page.restyle(units="metres")
    page.set_visibility("depth-areas", "none")
    try:
        picture = page.screenshot()
    finally:
        page.set_visibility("depth-areas", "visible")
    background = rgb(DAY.no_data)

    def longest_dark_row(name: str) -> int:
        """The longest run of sounding ink along one row below the figure's middle."""
        x, y = page.pixel_of(Place(name, *SOUNDINGS[name][:2]))
        longest = 0
        for row in range(y + 2, y + 10):
            run = 0
            for column in range(x - 15, x + 16):
                dark = luminance(picture.getpixel((column, row))) < luminance(background) - 80
                run = run + 1 if dark else 0
                longest = max(longest, run)
        return longest

    assert longest_dark_row("drying 1.5") >= 10, "the drying height has no underline"
    assert longest_dark_row("3.2") < 6, "a depth is underlined"


def test_light_descriptions_and_sector_legs_to_the_lights_range(safety_page: Page) -> None:
    page = safety_page
    page.restyle(safety=10)
    described = {p["LIGHT_DESCRIPTION"] for p in page.rendered("light-description")}
    assert "Fl(2)R.6s13m7M" in described and len(described) >= 3, described

    def legs() -> list[float]:
        """The lengths of the sector legs the page drew, in nautical miles, each line once."""
        import math

        lines = {tuple(map(tuple, line)) for line in page.driver.execute_script(
            "return window.qorvelMap.getStyle().sources['light-sectors'].data.features"
            "  .filter((f) => f.properties.part === 'leg').map((f) => f.geometry.coordinates);")}
        lengths = []
        for (lon0, lat0), (lon1, lat1) in lines:
            dy = math.radians(lat1 - lat0) * 6378137
            dx = math.radians(lon1 - lon0) * 6378137 * math.cos(math.radians(lat0))
            lengths.append(round(math.hypot(dx, dy) / 1852, 2))
        return sorted(lengths)

    # Neighbouring sectors share a limit: four legs of one length on screen, at 50, 70, 90 and 110 degrees.
    short = legs()
    assert len(short) == 4 and max(short) < 0.5, short
    page.restyle(legs=True)
    assert legs() == [6.0, 6.0, 6.0, 6.0, 8.0, 8.0]
    assert "legs=1" in page.driver.current_url
    page.restyle(legs=False)
    assert page.console_errors() == []


def test_the_shallow_pattern_is_shown_when_asked(safety_page: Page) -> None:
    page = safety_page
    page.restyle(safety=10, shallowpattern=False)
    assert page.rendered("shallow-pattern") == [] and page.rendered("shallow-pattern-dredged") == []
    page.restyle(shallowpattern=True)
    assert {p["DRVAL1"] for p in page.rendered("shallow-pattern")} == {0}
    assert {p["DRVAL1"] for p in page.rendered("shallow-pattern-dredged")} == {5}
    page.restyle(safety=15)
    assert {p["DRVAL1"] for p in page.rendered("shallow-pattern")} == {0, 10}
    page.restyle(safety=10, shallowpattern=False)
    assert page.console_errors() == []


def test_the_panel_takes_the_safety_contour_in_the_mariners_unit(safety_page: Page) -> None:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    page = safety_page
    page.restyle(safety=10, units="feet")
    try:
        field = page.driver.find_element(By.ID, "safety")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("50", Keys.TAB)  # 15.24 m: the 20 m contour is the next deeper one
        page.wait_until_drawn()
        assert page.driver.execute_script("return window.qorvelSettings.safety") == pytest.approx(15.24)
        assert "safety=15.24" in page.driver.current_url and "units=feet" in page.driver.current_url
        assert drawn_edges(page) == {(20, 10), (30, 5), (20, None), (30, None)}
        # The safety depth follows the contour until set: shown in feet too.
        assert page.driver.find_element(By.ID, "safetydepth").get_attribute("value") == "50"
    finally:
        page.restyle(safety=10, units="metres")
    assert page.console_errors() == []


# ---------------------------------------------------------------------------------------------------------------
# Names: one per area, however many tiles it reaches; a value the cell does not give is shown as not given.

NAMED_BOX = (-70.9, 42.3, -70.7, 42.4)
NAMED_ISLAND = (-70.89, 42.31, -70.86, 42.33)


def named_areas_cell() -> bytes:
    """A sea area over the whole chart and a named island in it, over a depth area without DRVAL2."""
    from qorvel.samplecell import CellWriter

    cell = CellWriter("QL000001.000", scale=22000, band=5)
    for first, (west, south, east, north) in ((1, NAMED_BOX), (5, NAMED_ISLAND)):
        for offset, (lon, lat) in enumerate([(west, south), (east, south), (east, north), (west, north)]):
            cell.connected_node(first + offset, lon, lat)
        for offset in range(4):
            cell.edge(10 * first + offset, first + offset, first + (offset + 1) % 4)
    outer = [(130, 10 + offset) for offset in range(4)]
    island = [(130, 50 + offset) for offset in range(4)]
    cell.feature(1, 3, 302, {18: "1"}, outer)  # M_COVR
    cell.feature(2, 3, 42, {87: "5"}, outer)  # DEPARE: DRVAL1 alone, under the island too
    cell.feature(3, 3, 119, {116: "LOWES GULF"}, outer)  # SEAARE
    cell.feature(4, 3, 71, {116: "Maui"}, island)  # LNDARE
    return cell.bytes()


@pytest.fixture(scope="module")
def named_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Page]:
    folder = tmp_path_factory.mktemp("names")
    (folder / "QL000001.000").write_bytes(named_areas_cell())
    with page_over(folder, [folder / "QL000001.000"], NAMED_BOX) as (page, _):
        yield page


def test_an_area_is_named_once_however_many_tiles_it_reaches(named_page: Page) -> None:
    page = named_page
    # At zoom 13 the sea area reaches some 15 tiles, half a dozen of them on the screen.
    page.jump(-70.84, 42.34, 13.0)
    tiles = page.driver.execute_script(
        "return window.qorvelMap.queryRenderedFeatures().filter((f) => f.properties.OBJNAM === 'LOWES GULF'"
        " && f.layer.type === 'fill').length")
    assert tiles > 4, f"the sea area reaches only {tiles} tiles on the screen"
    water = [f["OBJNAM"] for f in page.rendered("water-names")]
    land = [f["OBJNAM"] for f in page.rendered("land-names")]
    assert water == ["LOWES GULF"] and land == ["Maui"], (water, land)
    # Where the sea area's name and the island's would meet, one is left out rather than printed over the other.
    page.jump(-70.8, 42.35, 11.0)
    boxes = page.driver.execute_script(
        "const map = window.qorvelMap; const ids = map.getStyle().layers.filter((l) => l.type === 'symbol')"
        ".map((l) => l.id); return map.queryRenderedFeatures({layers: ids}).filter((f) => f.properties.OBJNAM)"
        ".map((f) => f.properties.OBJNAM);")
    assert len(boxes) == len(set(boxes)), boxes
    assert page.console_errors() == []


def test_a_value_the_cell_does_not_give_is_shown_as_not_given(named_page: Page) -> None:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    page = named_page
    page.jump(-70.88, 42.38, 13.0)
    canvas = page.driver.find_element(By.CSS_SELECTOR, "#map canvas")
    ActionChains(page.driver).move_to_element(canvas).click().perform()
    popup = WebDriverWait(page.driver, 10).until(lambda driver: driver.find_element(By.ID, "feature-attributes"))
    rows = dict(line.split(" ", 1) for line in popup.text.splitlines() if line.startswith("DRVAL"))
    assert rows == {"DRVAL1": "5", "DRVAL2": "(not given)"}, popup.text


# ---- Light flares -----------------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def lights_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Page]:
    from light_cells import BOX as LIGHTS_BOX, CELL_NAME, lights_cell

    folder = tmp_path_factory.mktemp("lights")
    (folder / CELL_NAME).write_bytes(lights_cell())
    with page_over(folder, [folder / CELL_NAME], LIGHTS_BOX) as (page, _):
        yield page


def flare_colour_drawn(picture: Any, page: Page, lon: float, lat: float, palette: Any) -> int:
    """The COLOUR code whose palette colour most pixels along a light's flare show (it points down to the right of
    the light), 0 for none."""
    x, y = page.pixel_of(Place("", lon, lat))
    pixels = [picture.getpixel((x + d + side, y + d - side)) for d in range(3, 12) for side in (-1, 0, 1)]
    counts = {code: sum(1 for pixel in pixels if near(pixel, palette.colours.get(code, palette.magenta), 40))
              for code in (3, 4, 6, 12)}
    best = max(counts, key=lambda code: counts[code])
    return best if counts[best] > 0 else 0


@pytest.mark.parametrize("palette", [DAY, NIGHT], ids=["day", "night"])
def test_each_light_groups_flare_is_drawn_in_the_colour_of_its_light(lights_page: Page, palette: Any) -> None:
    from light_cells import light_cases

    from qorvel.view.symbols import sprite_pictures

    page = lights_page
    page.restyle(palette=palette.name)
    cases = light_cases()
    page.jump(sum(case.lon for case in cases) / len(cases), sum(case.lat for case in cases) / len(cases), 15)
    # The sprite the flares' layer gives each light, by its RCID (the feature's id).
    sprites = dict(page.driver.execute_script(
        "const map = window.qorvelMap;"
        "const ids = map.getStyle().layers.filter((l) => (l.metadata && l.metadata['qorvel:layer'] || l.id) ==="
        "  'light-flares').map((l) => l.id);"
        "return map.queryRenderedFeatures({layers: ids}).map((f) => {"
        "  const image = f.layer.layout['icon-image'];"
        "  return [f.id, typeof image === 'string' ? image : image.name]; });"))
    pictures = sprite_pictures()
    # The descriptions beside the lights and the settings panel over the map's corner hidden while it is taken.
    page.set_visibility("light-description", "none")
    page.driver.execute_script("document.getElementById('panel').hidden = true")
    try:
        picture = page.screenshot()
    finally:
        page.driver.execute_script("document.getElementById('panel').hidden = false")
        page.set_visibility("light-description", "visible")
    sprite_colours, drawn, expected = {}, {}, {}
    for case in cases:
        key = (case.group, case.colour)
        sprite_colours[key] = pictures[sprites[case.rcid]].colours[0]
        drawn[key] = flare_colour_drawn(picture, page, case.lon, case.lat, palette)
        expected[key] = case.flare
    assert sprite_colours == expected
    assert drawn == expected
    assert page.console_errors() == []


def test_an_area_of_a_class_no_table_takes_is_drawn_with_a_question_mark(lights_page: Page) -> None:
    from light_cells import UNKNOWN_AREA

    page = lights_page
    page.restyle(palette="day")
    lon = sum(lon for lon, _ in UNKNOWN_AREA) / 3
    lat = sum(lat for _, lat in UNKNOWN_AREA) / 3
    page.jump(lon, lat, 15.5)
    assert {p["MarkerName1"] for p in page.rendered("marker-1")} == {"QUESMRK1"}
    assert 163 in {p["OBJL"] for p in page.rendered("outline-structure")}  # NEWOBJ
    # The question mark, magenta, about the area's centre.
    picture = page.screenshot()
    x, y = page.pixel_of(Place("", lon, lat))
    assert any(near(picture.getpixel((x + dx, y + dy)), DAY.magenta, 40)
               for dx in range(-6, 7) for dy in range(-8, 9))


# ---------------------------------------------------------------------------------------------------------------
# The display categories and the viewing day, over a cell built here: one depth area 20 to 40 m deep with a wreck of
# 5 m in it (an isolated danger at the default safety contour), buoys (standard) undated, dated last year and in
# station from 15 March to 1 December each year, and a landmark that is not conspicuous (other).

DISPLAY_BOX = (-70.90, 42.30, -70.86, 42.33)
# name: lon, lat, OBJL, attributes (BOYSHP 4, CATLAM 36, COLOUR 75, VALSOU 179, DATEND 85, PERSTA 119, PEREND 118)
LAST_YEAR = time.localtime().tm_year - 1
DISPLAY_POINTS = {
    "buoy": (-70.890, 42.310, 17, {4: "2", 36: "1", 75: "3"}),
    "buoy of last year": (-70.885, 42.315, 17, {4: "2", 36: "1", 75: "3", 85: f"{LAST_YEAR}1231"}),
    "seasonal buoy": (-70.880, 42.320, 17, {4: "2", 36: "2", 75: "4", 119: "--0315", 118: "--1201"}),
    "landmark": (-70.875, 42.310, 74, {}),
    "wreck": (-70.870, 42.320, 159, {179: "5"}),
}


def display_cell() -> bytes:
    from qorvel.samplecell import CellWriter, covered_square

    cell = CellWriter("QD000001.000", scale=12000, band=5)
    covered_square(cell, DISPLAY_BOX, ("20", "40"))
    for index, (lon, lat, objl, attributes) in enumerate(DISPLAY_POINTS.values()):
        cell.isolated_node(500 + index, lon, lat)
        cell.feature(50 + index, 1, objl, attributes, [(110, 500 + index)])
    return cell.bytes()


@pytest.fixture(scope="module")
def display_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Page]:
    folder = tmp_path_factory.mktemp("display")
    (folder / "QD000001.000").write_bytes(display_cell())
    with page_over(folder, [folder / "QD000001.000"], DISPLAY_BOX) as (page, _):
        yield page


def shown_points(page: Page, layer: str = "point-symbols") -> set[str]:
    """The names of the cell's points the layer draws, by their positions."""
    found = page.driver.execute_script(
        "const map = window.qorvelMap;"
        "const ids = map.getStyle().layers.filter((l) => l.metadata && l.metadata['qorvel:layer'] === arguments[0])"
        "  .map((l) => l.id);"
        "return map.queryRenderedFeatures({layers: ids}).map((f) => f.geometry.coordinates);", layer)
    names = {(round(lon, 3), round(lat, 3)): name for name, (lon, lat, _, _) in DISPLAY_POINTS.items()}
    return {names.get((round(lon, 3), round(lat, 3)), f"{lon},{lat}") for lon, lat in found}


def test_the_display_leaves_out_standard_and_other_features_but_never_base(display_page: Page) -> None:
    page = display_page
    # Today: the buoy of last year is gone, whatever the display.
    today = time.strftime("%Y-%m-%d")
    season = "03-15" <= today[5:] <= "12-01"
    every = {"buoy", "landmark", "wreck"} | ({"seasonal buoy"} if season else set())
    assert shown_points(page) == every
    for display, points in [("standard", every - {"landmark", "wreck"}), ("base", set()), ("all", every)]:
        page.restyle(display=display)
        assert shown_points(page) == points, display
        # Base stays: the depth area, and the wreck's isolated-danger mark, which the safety contour makes Base.
        assert {p["DISPLAY_CATEGORY"] for p in page.rendered("depth-areas")} == {"base"}, display
        assert shown_points(page, "isolated-danger") == {"wreck"}, display
        assert f"display={display}" in page.driver.current_url
    assert page.console_errors() == []


def test_the_viewing_day_hides_what_is_out_of_its_dates_and_marks_what_depends_on_one(display_page: Page) -> None:
    page = display_page
    page.restyle(display="all")
    try:
        for day, shown in [(f"{LAST_YEAR}-06-01", {"buoy of last year", "seasonal buoy"}),
                           (f"{LAST_YEAR + 1}-01-15", set()),
                           (f"{LAST_YEAR + 2}-07-01", {"seasonal buoy"}),
                           (f"{LAST_YEAR + 2}-12-02", set())]:
            page.restyle(date=day)
            dated = {"buoy of last year", "seasonal buoy"}
            assert shown_points(page) & dated == shown, day
            # Each dated point shown has its clock beside it, and no other point has one.
            assert shown_points(page, "date-mark-points") == shown, day
            assert f"date={day}" in page.driver.current_url
    finally:
        page.restyle(date=None)
    assert "date=" not in page.driver.current_url
    assert page.console_errors() == []


# ---- Shoreline constructions ----------------------------------------------------------------------------------

SHORE_BOX = (-70.90, 42.300, -70.86, 42.330)
SHORE_WEST, SHORE_EAST = -70.895, -70.865
# Each construction's attributes (WATLEV 187, CATSLC 60), its latitude and whether it is drawn dashed: one always
# dry is drawn solid, as a wharf is; one that covers and uncovers dashed.
SHORELINES = {"always dry": ({187: "2"}, 42.309, False), "covers and uncovers": ({187: "4"}, 42.315, True),
              "wharf": ({60: "6"}, 42.321, False)}


def shoreline_cell() -> bytes:
    """Deep water over the box and, across it, one shoreline construction (SLCONS line) per case."""
    from qorvel.samplecell import CellWriter, covered_square

    cell = CellWriter("QL000001.000", scale=12000, band=5)
    covered_square(cell, SHORE_BOX, ("30", "50"))
    for index, (attributes, lat, _) in enumerate(SHORELINES.values()):
        cell.connected_node(21 + 2 * index, SHORE_WEST, lat)
        cell.connected_node(22 + 2 * index, SHORE_EAST, lat)
        cell.edge(41 + index, 21 + 2 * index, 22 + 2 * index)
        cell.feature(3 + index, 2, 122, attributes, [(130, 41 + index)])  # SLCONS
    return cell.bytes()


def test_a_shoreline_construction_always_dry_is_drawn_solid_and_one_that_covers_dashed(
        tmp_path_factory: pytest.TempPathFactory) -> None:
    folder = tmp_path_factory.mktemp("shorelines")
    (folder / "QL000001.000").write_bytes(shoreline_cell())
    with page_over(folder, [folder / "QL000001.000"], SHORE_BOX) as (page, _):
        page.jump((SHORE_WEST + SHORE_EAST) / 2, 42.315, 14.0)
        page.driver.execute_script("document.getElementById('panel').hidden = true")
        picture = page.screenshot()
        layers, dark_share = {}, {}
        for name, (_, lat, _) in SHORELINES.items():
            x, y = page.pixel_of(Place(name, (SHORE_WEST + SHORE_EAST) / 2, lat))
            layers[name] = sorted(set(page.driver.execute_script(
                "const map = window.qorvelMap;"
                "return map.queryRenderedFeatures([[arguments[0] - 2, arguments[1] - 2],"
                "  [arguments[0] + 2, arguments[1] + 2]]).filter((f) => f.layer.type === 'line')"
                ".map((f) => f.layer.metadata && f.layer.metadata['qorvel:layer'] || f.layer.id);", x, y)))
            # The darkest of the three rows about the line, along 200 pixels of it: a dashed line shows gaps.
            darkest = [min(luminance(picture.getpixel((x + dx, y + dy))) for dy in (-1, 0, 1))
                       for dx in range(-100, 100)]
            dark_share[name] = sum(1 for value in darkest if value < 100) / len(darkest)
        assert layers == {name: ["line-shoreline-uncovering" if dashed else "line-shoreline"]
                          for name, (_, _, dashed) in SHORELINES.items()}
        for name, (_, _, dashed) in SHORELINES.items():
            assert (0.3 < dark_share[name] < 0.85) if dashed else dark_share[name] > 0.95, (name, dark_share)
        assert page.console_errors() == []
