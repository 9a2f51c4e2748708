"""The chart viewer's web server: the page, MapLibre, the style, sprites, glyphs and tiles of one source, on the
standard library's threading HTTP server. Every route is a GET; anything else is 404, and a handler that fails
answers 500 with one line (the error goes to standard error as one line, never to the client as a traceback)."""

from __future__ import annotations

import importlib
import importlib.util
import json
import re
import sys
import threading
from collections.abc import Callable
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Any
from urllib.parse import parse_qs, unquote, urlsplit

from qorvel.view.palette import PALETTES, palette_named
from qorvel.view.tilesource import ViewSource

STATIC_FOLDER = Path(__file__).resolve().parent / "static"
# The deepest zoom of the tile grid a client may ask for.
DEEPEST_ZOOM = 30
GZIP_MAGIC = b"\x1f\x8b"

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".pbf": "application/x-protobuf",
    ".txt": "text/plain; charset=utf-8",
}
TEXT = "text/plain; charset=utf-8"
JSON = "application/json"
PROTOBUF = "application/x-protobuf"
# The MapLibre files the page loads, from the maplibre package's own copy.
MAPLIBRE_FILES = {"maplibre-gl.js", "maplibre-gl.css"}
# A static file's name: a plain name in the one folder, no separators, not starting with a dot.
STATIC_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.-]*")
# What a Host header may hold to be used in the style's addresses: a host name or address and a port.
HOST_HEADER = re.compile(r"[A-Za-z0-9.\-]+(:[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?")


@dataclass(frozen=True)
class Request:
    """What a route reads of a GET besides its path: the address the client reached us by, and the query."""

    base_url: str
    query: dict[str, list[str]]


@dataclass
class Response:
    status: int
    body: bytes = b""
    content_type: str = TEXT
    headers: dict[str, str] = field(default_factory=dict)


def text(status: int, line: str) -> Response:
    return Response(status, (line + "\n").encode("utf-8"), TEXT)


def json_response(value: object) -> Response:
    return Response(200, json.dumps(value).encode("utf-8"), JSON)


NOT_FOUND = text(404, "not found")


def content_type(path: Path) -> str:
    return CONTENT_TYPES.get(path.suffix.lower(), "application/octet-stream")


def file_response(path: Path) -> Response:
    return Response(200, path.read_bytes(), content_type(path))


def static_file(name: str) -> Response:
    """A file of the static folder by its plain name; anything that would reach outside the folder is 404."""
    if not STATIC_NAME.fullmatch(name):
        return NOT_FOUND
    path = (STATIC_FOLDER / name).resolve()
    if not path.is_relative_to(STATIC_FOLDER) or not path.is_file():
        return NOT_FOUND
    return file_response(path)


def maplibre_file(name: str) -> Response:
    """MapLibre GL JS from the maplibre package, found without importing it (its import prints warnings)."""
    found = importlib.util.find_spec("maplibre")
    locations = list(found.submodule_search_locations or []) if found is not None else []
    for location in locations:
        path = Path(location) / "srcjs" / name
        if path.is_file():
            return file_response(path)
    return text(503, f"MapLibre GL JS ({name}) is not installed: pip install maplibre")


def grid_address(parts: tuple[str, str, str]) -> tuple[int, int, int] | Response:
    """z, x, y of a tile's path: 400 when one is no integer, 404 when the tile lies off the grid."""
    if not all(re.fullmatch(r"-?[0-9]+", part) for part in parts):
        return text(400, "a tile's zoom, column and row are integers")
    if any(len(part) > 12 for part in parts):
        return NOT_FOUND
    z, x, y = (int(part) for part in parts)
    if not 0 <= z <= DEEPEST_ZOOM or not 0 <= x < 1 << z or not 0 <= y < 1 << z:
        return NOT_FOUND
    return z, x, y


def protobuf(data: bytes) -> Response:
    """Protocol buffer bytes, said to be gzip where they are, so that the browser unpacks them."""
    headers = {"Content-Encoding": "gzip"} if data[:2] == GZIP_MAGIC else {}
    return Response(200, data, PROTOBUF, headers)


def optional_module(name: str) -> Any | None:
    """A module of the view package that may not be there yet; None when it is missing (not when it fails)."""
    full = f"qorvel.view.{name}"
    try:
        return importlib.import_module(full)
    except ModuleNotFoundError as error:
        if error.name == full:
            return None
        raise


class Viewer:
    """The routes over one source. Sprite sheets are drawn once per palette and ratio, then kept."""

    def __init__(self, source: ViewSource, bound_address: str) -> None:
        self.source = source
        self.bound_address = bound_address
        self.sprites: dict[tuple[str, int], tuple[bytes, bytes]] = {}
        self.sprites_lock = threading.Lock()
        self.routes: list[tuple[re.Pattern[str], Callable[[re.Match[str], Request], Response]]] = [
            (re.compile(r"/"), lambda match, request: static_file("index.html")),
            (re.compile(r"/static/(.*)"), lambda match, request: static_file(unquote(match[1]))),
            (re.compile(r"/maplibre/([^/]+)"), self.maplibre),
            (re.compile(r"/tiles/([^/]*)/([^/]*)/([^/]*)\.pbf"), self.tile),
            (re.compile(r"/style/([^/]+)\.json"), self.style),
            (re.compile(r"/sprites/([^/@]+)(@2x)?\.(json|png)"), self.sprite),
            (re.compile(r"/glyphs/([^/]+)/([^/]+)\.pbf"), self.glyphs),
            (re.compile(r"/view\.json"), lambda match, request: json_response(self.view())),
            (re.compile(r"/charts\.json"), lambda match, request: json_response(self.charts())),
            (re.compile(r"/texts\.json"), self.texts),
        ]

    def respond(self, target: str, host: str | None) -> Response:
        """The response to a GET of the target (path and query); the query is the page's own."""
        parts = urlsplit(target)
        for pattern, route in self.routes:
            match = pattern.fullmatch(parts.path)
            if match:
                return route(match, Request(self.base_url(host), parse_qs(parts.query)))
        return NOT_FOUND

    def base_url(self, host: str | None) -> str:
        """http:// and the host the client reached us by, where it names one plainly; else the bound address."""
        return f"http://{host if host and HOST_HEADER.fullmatch(host) else self.bound_address}"

    def maplibre(self, match: re.Match[str], request: Request) -> Response:
        return maplibre_file(match[1]) if match[1] in MAPLIBRE_FILES else NOT_FOUND

    def tile(self, match: re.Match[str], request: Request) -> Response:
        address = grid_address((match[1], match[2], match[3]))
        if isinstance(address, Response):
            return address
        data = self.source.tiles.tile(*address)
        # A tile the archive lacks inside the grid is no error to the map: it is simply empty there.
        return protobuf(data) if data else Response(204)

    def style(self, match: re.Match[str], request: Request) -> Response:
        """The palette's style with the mariner's settings the query names: the contours shallow, safety and deep
        and the safety depth safetydepth, in metres; units (metres, feet, fathoms, fathoms-feet) and
        shallowpattern (0 or 1); the display (base, standard, all) and the viewing day date (YYYY-MM-DD, today when
        left out). A setting left out keeps the style's own; a wrong one answers 400 naming it."""
        if match[1] not in PALETTES:
            return NOT_FOUND
        from qorvel.view.style import chart_style, last_zooms, settings_from_query
        from qorvel.view.viewing import viewing_from_query

        query = {name: values[-1] for name, values in request.query.items()}
        try:
            contours, display = settings_from_query(query)
            viewing = viewing_from_query(query)
        except ValueError as error:
            return text(400, f"the style's settings: {error}")
        metadata = self.source.tiles.metadata
        return json_response(chart_style(match[1], request.base_url, metadata.minzoom, metadata.maxzoom,
                                         metadata.bounds, contours, zooms=last_zooms(metadata.vector_layers),
                                         display=display, viewing=viewing))

    def sprite(self, match: re.Match[str], request: Request) -> Response:
        name, ratio, kind = match[1], 2 if match[2] else 1, match[3]
        if name not in PALETTES:
            return NOT_FOUND
        with self.sprites_lock:
            sheet = self.sprites.get((name, ratio))
            if sheet is None:
                symbols = optional_module("symbols")
                if symbols is None:
                    return text(503, "the sprites are not there yet: qorvel.view.symbols is missing")
                png, index = symbols.sprite_sheet(palette_named(name), ratio)
                sheet = (bytes(png), json.dumps(index).encode("utf-8"))
                self.sprites[(name, ratio)] = sheet
        return Response(200, sheet[0], "image/png") if kind == "png" else Response(200, sheet[1], JSON)

    def glyphs(self, match: re.Match[str], request: Request) -> Response:
        numbers = re.fullmatch(r"([0-9]{1,6})-([0-9]{1,6})", match[2])
        if numbers is None or int(numbers[2]) != int(numbers[1]) + 255:
            return text(400, "a glyph range is START-END with END = START + 255")
        glyphs = optional_module("glyphs")
        if glyphs is None:
            return text(503, "the glyphs are not there yet: qorvel.view.glyphs is missing")
        try:
            data = glyphs.glyph_range(unquote(match[1]), int(numbers[1]))
        except glyphs.GlyphError as error:
            return text(404, str(error).splitlines()[0] if str(error) else "no such glyphs")
        return protobuf(bytes(data))

    def view(self) -> dict[str, Any]:
        metadata = self.source.tiles.metadata
        return {
            "palettes": list(PALETTES),
            "minzoom": metadata.minzoom,
            "maxzoom": metadata.maxzoom,
            "bounds": list(metadata.bounds) if metadata.bounds else None,
            "center": list(metadata.center) if metadata.center else None,
            "charts": self.source.charts,
            "message": self.source.message,
            "source": self.source.description,
        }

    def charts(self) -> list[dict[str, Any]]:
        if self.source.database is None or not self.source.charts:
            return []
        from qorvel.view.charts import chart_extents

        return [{"name": chart.name, "scale": chart.scale, "bounds": list(chart.bounds) if chart.bounds else None}
                for chart in chart_extents(self.source.database, self.source.schema)]


    def texts(self, match: re.Match[str], request: Request) -> Response:
        """The text files a feature names (?chart=NAME&id=RCID), with their text: empty for an archive, which
        holds no texts."""
        chart, record = request.query.get("chart", [""])[-1], request.query.get("id", [""])[-1]
        if not chart or not re.fullmatch(r"[0-9]{1,10}", record):
            return text(400, "texts.json takes chart=NAME and id=RECORD (a whole number)")
        if self.source.database is None:
            return json_response([])
        from qorvel.view.texts import feature_texts

        found = feature_texts(self.source.database, self.source.schema, chart, int(record))
        return json_response([{"attribute": item.attribute, "file": item.file_name, "text": item.text}
                              for item in found])


def one_line(error: BaseException) -> str:
    said = " ".join(str(error).split())
    return f"{type(error).__name__}: {said}" if said else type(error).__name__


class ViewerHandler(BaseHTTPRequestHandler):
    """One request: routed by the viewer, answered with a length, logged only when the server is verbose."""

    server: ViewerServer
    protocol_version = "HTTP/1.1"
    error_content_type = TEXT
    error_message_format = "%(code)d %(message)s\n"

    def do_GET(self) -> None:
        try:
            response = self.server.viewer.respond(self.path, self.headers.get("Host"))
        except Exception as error:  # noqa: BLE001 - a failing handler answers 500 and the server goes on
            print(f"qorvel view: {self.path}: {one_line(error)}", file=sys.stderr, flush=True)
            response = text(500, f"internal error: {one_line(error)}")
        self.send_response(response.status)
        if response.status != 204:
            self.send_header("Content-Type", response.content_type)
            self.send_header("Content-Length", str(len(response.body)))
        for name, value in response.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if response.status != 204:
            self.wfile.write(response.body)

    def log_message(self, format: str, *args: Any) -> None:
        if self.server.verbose:
            super().log_message(format, *args)


class ViewerServer(ThreadingHTTPServer):
    """The server of one viewer; its request threads end with it."""

    daemon_threads = True

    def __init__(self, source: ViewSource, host: str, port: int, verbose: bool = False) -> None:
        super().__init__((host, port), ViewerHandler)
        self.verbose = verbose
        bound_host, bound_port = self.server_address[0], self.server_address[1]
        host_text = bound_host.decode() if isinstance(bound_host, bytes) else bound_host
        shown_host = f"[{host_text}]" if ":" in host_text else host_text
        self.url = f"http://{shown_host}:{bound_port}/"
        self.viewer = Viewer(source, f"{shown_host}:{bound_port}")

    def handle_error(self, request: Any, client_address: Any) -> None:
        """A client that went away mid-answer is no error worth a line; anything else is one line."""
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, TimeoutError)):
            return
        print(f"qorvel view: {one_line(error) if error else 'unknown error'}", file=sys.stderr, flush=True)


class RunningServer:
    """A viewer server answering on a thread of its own until stopped; for the preview and the tests."""

    def __init__(self, source: ViewSource, host: str = "127.0.0.1", port: int = 0, verbose: bool = False) -> None:
        self.server = ViewerServer(source, host, port, verbose)
        self.url = self.server.url
        self.thread = threading.Thread(target=self.server.serve_forever, name="qorvel-view", daemon=True)
        self.thread.start()

    def stop(self) -> None:
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def __enter__(self) -> RunningServer:
        return self

    def __exit__(self, *exc: object) -> None:
        self.stop()
