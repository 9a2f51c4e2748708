"""The viewer in a real browser: headless Chromium with software WebGL, driven by selenium, over a shared NOAA
cell. One page load serves most checks; the pixels read are those of known places (the largest land area, a
drying bank, water of each depth band and a lateral buoy of the cell), found in the database itself."""

from __future__ import annotations

import io
import shutil
import time
from collections import Counter
from collections.abc import Iterator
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
        many as the display scale shows) hidden while it is taken."""
        show_only = ("window.qorvelReady = false; const map = window.qorvelMap;"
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


@pytest.fixture(scope="module")
def chart_page(tmp_path_factory: pytest.TempPathFactory) -> Iterator[tuple[Page, dict[str, Place]]]:
    import _qorvel_core
    from qorvel.cli import gdal_data_folder
    from qorvel.view.server import RunningServer
    from qorvel.view.tilesource import archive_source

    folder = tmp_path_factory.mktemp("viewer")
    database = folder / "boston.sqlite"
    resources = gdal_data_folder()
    assert resources is not None
    result = _qorvel_core.convert_charts(str(database), [str(CELL)], resources)
    assert result["written"], result
    tiles = folder / "boston.pmtiles"
    built = _qorvel_core.build_tiles(str(database), str(tiles))
    assert not built["stopped"], built
    places = known_places(database)
    west, south, east, north = BOX
    with RunningServer(archive_source(str(tiles))) as server:
        page = Page(f"{server.url}?bbox={west},{south},{east},{north}")
        try:
            yield page, places
        finally:
            page.close()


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
    import _qorvel_core
    from qorvel.cli import gdal_data_folder
    from qorvel.samplecell import chart_cell
    from qorvel.view.server import RunningServer
    from qorvel.view.tilesource import archive_source

    folder = tmp_path_factory.mktemp("nested")
    cells = {"QA000001.000": chart_cell("QA000001.000", 45000, 4, APPROACH_BOX, ("20", "50")),
             "QH000001.000": chart_cell("QH000001.000", 12000, 5, HARBOUR_BOX, ("0", "10"),
                                        buoys=[(*HARBOUR_BUOY, "29999")])}
    for name, data in cells.items():
        (folder / name).write_bytes(data)
    database = folder / "nested.sqlite"
    resources = gdal_data_folder()
    assert resources is not None
    assert _qorvel_core.convert_charts(str(database), [str(folder / name) for name in cells], resources)["written"]
    tiles = folder / "nested.pmtiles"
    assert not _qorvel_core.build_tiles(str(database), str(tiles))["stopped"]
    west, south, east, north = APPROACH_BOX
    with RunningServer(archive_source(str(tiles))) as server:
        page = Page(f"{server.url}?bbox={west},{south},{east},{north}")
        try:
            yield page
        finally:
            page.close()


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
