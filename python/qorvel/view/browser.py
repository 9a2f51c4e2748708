"""The viewer page as a picture: the server started on a thread over a source, the page opened in headless
Chromium (driven by selenium through Debian's chromedriver), and the window saved as PNG once the page says the map
is drawn (window.qorvelReady)."""

from __future__ import annotations

import os
import shutil
from dataclasses import dataclass
from urllib.parse import urlencode

from qorvel.view import ViewError
from qorvel.view.server import RunningServer
from qorvel.view.tilesource import ViewSource

CHROMIUM_NAMES = ("chromium", "chromium-browser", "google-chrome")
CHROMEDRIVER_NAMES = ("chromedriver",)
INSTALL_BROWSER = "apt install chromium chromium-driver"
INSTALL_SELENIUM = "pip install 'qorvel[view]'"
# Software rendering (SwiftShader) for WebGL, as a machine without a GPU has it; no sandbox, for root and containers.
CHROMIUM_FLAGS = ("--headless=new", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--no-sandbox",
                  "--disable-gpu-sandbox", "--hide-scrollbars")
READY_SECONDS = 60.0


class PictureError(ViewError):
    """The picture could not be taken; the message names what is missing or what did not finish."""


@dataclass(frozen=True)
class Browser:
    chromium: str
    chromedriver: str


def first_found(names: tuple[str, ...]) -> str | None:
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def installed_browser() -> Browser:
    """Chromium, its driver and selenium as installed; PictureError naming what to install when one is missing.
    Selenium is never left to fetch a driver of its own."""
    chromium = first_found(CHROMIUM_NAMES)
    chromedriver = first_found(CHROMEDRIVER_NAMES)
    missing = [name for name, path in (("Chromium", chromium), ("chromedriver", chromedriver)) if path is None]
    if missing:
        raise PictureError(f"the preview needs {' and '.join(missing)}: {INSTALL_BROWSER}")
    try:
        import selenium  # noqa: F401
    except ImportError:
        raise PictureError(f"the preview needs selenium: {INSTALL_SELENIUM}") from None
    assert chromium is not None and chromedriver is not None
    return Browser(chromium, chromedriver)


def page_address(base_url: str, query: dict[str, str]) -> str:
    return base_url + ("?" + urlencode(query, safe=",") if query else "")


def take_picture(source: ViewSource, query: dict[str, str], out: str, size: tuple[int, int],
                 browser: Browser | None = None, ready_seconds: float = READY_SECONDS) -> None:
    """Serves the source on 127.0.0.1 (a free port), opens the viewer page with the query (bbox, chart, palette,
    preview) in headless Chromium of the given window size (width, height), waits for window.qorvelReady and
    writes the window as PNG to out. The browser and the server are stopped however it ends."""
    browser = browser or installed_browser()
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.wait import WebDriverWait

    os.environ["SE_OFFLINE"] = "true"  # selenium's manager stays away from the network
    width, height = size
    options = webdriver.ChromeOptions()
    options.binary_location = browser.chromium
    for flag in (*CHROMIUM_FLAGS, f"--window-size={width},{height}"):
        options.add_argument(flag)
    server = RunningServer(source, "127.0.0.1", 0)
    driver = None
    try:
        address = page_address(server.url, query)
        try:
            driver = webdriver.Chrome(options=options, service=Service(executable_path=browser.chromedriver))
        except WebDriverException as error:
            raise PictureError(f"cannot start Chromium ({browser.chromium}) through {browser.chromedriver}: "
                               f"{first_line(error.msg)}") from None
        # The window's frame would take its part of the window size: the page is given the whole of it.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        driver.set_page_load_timeout(ready_seconds)
        try:
            driver.get(address)
            # Until the map is drawn, or has met an error (after which it may never be idle).
            WebDriverWait(driver, ready_seconds, poll_frequency=0.2).until(lambda page: page.execute_script(
                "return window.qorvelReady === true || window.qorvelError !== undefined"))
        except TimeoutException:
            raise PictureError(f"the viewer page {address} did not finish within {ready_seconds:g} s: "
                               f"{what_did_not_finish(driver)}") from None
        # A map that met an error (a style, tile, sprite or glyph it could not use) draws what it could: that
        # picture would pass for the chart, so none is written.
        page_error = driver.execute_script(
            "return window.qorvelError === undefined ? null : String(window.qorvelError)")
        if page_error:
            raise PictureError(f"the viewer page met an error, no picture written: {first_line(str(page_error))}")
        if not driver.save_screenshot(out):
            raise PictureError(f"cannot write the picture {out}")
    except WebDriverException as error:
        raise PictureError(f"the browser failed on the viewer page: {first_line(error.msg)}") from None
    finally:
        if driver is not None:
            driver.quit()
        server.stop()


def first_line(text: str | None) -> str:
    lines = (text or "").strip().splitlines()
    return lines[0] if lines else "no reason given"


def what_did_not_finish(driver: object) -> str:
    """What the page had done when the wait ended: loaded or not, MapLibre there or not, the map made or not."""
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.remote.webdriver import WebDriver

    assert isinstance(driver, WebDriver)
    try:
        state = driver.execute_script(
            "return [document.readyState, typeof maplibregl !== 'undefined', String(window.qorvelReady)]")
    except WebDriverException:
        return "the page did not load"
    if not isinstance(state, list) or len(state) != 3:
        return "the page could not be asked"
    ready_state, maplibre, ready = state
    if ready_state != "complete":
        return f"the page did not finish loading (document {ready_state})"
    if not maplibre:
        return "MapLibre GL JS did not load (/maplibre/maplibre-gl.js)"
    return f"the map never became idle (window.qorvelReady is {ready}, not true)"
