"""The chart viewer's web server (qorvel view) over a PMTiles archive, an MBTiles archive and a database (tiled into
the cache folder, or holding no charts): tiles as stored, 204 for a tile the archive lacks, nothing outside the
routes, view.json and charts.json, MapLibre served, a failing handler answering 500 with one line; the command's
one line, and the preview drawn through the page in headless Chromium. The PMTiles reader is held against the
pmtiles package, a reader of its own."""

import datetime
import json
import os
import signal
import sqlite3
import subprocess
import sys
import urllib.error
import urllib.request
from pathlib import Path

import pytest
from conftest import COASTAL_BOX, HARBOUR_BOX

from qorvel import build_tiles, convert_charts
from qorvel.view.server import RunningServer
from qorvel.view.tilesource import EmptyTiles, archive_source, database_source, tile_id
from qorvel.view.viewing import Viewing

pmtiles_reader = pytest.importorskip("pmtiles.reader")
pmtiles_tile = pytest.importorskip("pmtiles.tile")

STATIC = Path(__file__).resolve().parents[2] / "python" / "qorvel" / "view" / "static"


@pytest.fixture(scope="session")
def archives(charted):
    """The database's tiles as a PMTiles and an MBTiles archive, by the builder."""
    paths = {}
    for kind in ("pmtiles", "mbtiles"):
        paths[kind] = charted.parent / f"charts.{kind}"
        assert build_tiles(str(charted), str(paths[kind]))["stopped"] == ""
    return paths


def stored_tiles(kind, path):
    """Every tile of the archive by (z, x, y), rows from the north, as another reader reads it."""
    if kind == "pmtiles":
        with open(path, "rb") as archive:
            return {address: bytes(data)
                    for address, data in pmtiles_reader.all_tiles(pmtiles_reader.MmapSource(archive))}
    with sqlite3.connect(path) as db:
        return {(z, x, (1 << z) - 1 - row): bytes(data)
                for z, x, row, data in db.execute("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles")}


def get(url):
    """Status, headers and body of a GET, whatever the status."""
    try:
        with urllib.request.urlopen(url, timeout=60) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


@pytest.fixture(params=["pmtiles", "mbtiles"])
def served_archive(request, archives):
    source = archive_source(str(archives[request.param]))
    with RunningServer(source) as server:
        yield request.param, archives[request.param], source, server.url
    source.close()


def test_tile_ids_are_those_of_the_pmtiles_package():
    addresses = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 0, 1), (1, 1, 1), (3, 5, 2), (12, 1234, 3000),
                 (16, 9935, 24242), (20, 1 << 19, (1 << 20) - 1), (30, (1 << 30) - 1, 0)]
    assert [tile_id(*address) for address in addresses] == \
        [pmtiles_tile.zxy_to_tileid(*address) for address in addresses]


def test_an_archive_with_leaf_directories_is_read_through_them(tmp_path):
    from _qorvel_core import write_pmtiles

    from qorvel.view.tilesource import PmtilesArchive

    # Tiles scattered over a zoom, each with bytes of its own: too many entries for the root directory.
    import random

    scatter = random.Random(1)
    places = sorted({(scatter.randrange(1 << 14), scatter.randrange(1 << 14)) for _ in range(20000)})
    tiles = [(14, x, y, b"%d/%d" % (x, y) * scatter.randrange(1, 9)) for x, y in places]
    path = tmp_path / "leaves.pmtiles"
    write_pmtiles(str(path), tiles, {"name": "leaves", "description": "", "vector_layers": []},
                  tile_compression="none")
    with open(path, "rb") as archive:
        assert pmtiles_reader.Reader(pmtiles_reader.MmapSource(archive)).header()["leaf_directory_length"] > 0
    source = PmtilesArchive(str(path))
    try:
        assert all(source.tile(z, x, y) == data for z, x, y, data in tiles)
        absent = [(14, x, y) for x, y in [(1, 1), (16383, 16383), (8000, 123)] if (x, y) not in places]
        assert [source.tile(*address) for address in absent + [(13, 0, 0), (15, 9, 9)]] == [None] * (len(absent) + 2)
    finally:
        source.close()


def test_the_source_holds_every_tile_of_the_archive_and_no_other(served_archive):
    kind, path, view_source, _ = served_archive
    source = view_source.tiles
    stored = stored_tiles(kind, path)
    # (Leaf directories are read in their own test: the charts' tiles end at their scale, and fit the root.)
    assert len(stored) > 100
    assert all(source.tile(*address) == data for address, data in stored.items())
    assert source.tile(3, 0, 0) is None and source.tile(15, 0, 0) is None  # far from the charts
    assert (source.metadata.minzoom, source.metadata.maxzoom) == (0, 15)
    assert source.metadata.bounds == pytest.approx(COASTAL_BOX)
    assert {"area_depare_z11", "area_depare_z15", "point_soundg_z15"} <= \
        {layer["id"] for layer in source.metadata.vector_layers}


def test_tiles_over_http(served_archive):
    kind, path, _, url = served_archive
    stored = stored_tiles(kind, path)
    present = [(0, 0, 0), max(stored, key=lambda address: len(stored[address])), max(stored)]
    for address in present:
        status, headers, body = get(url + "tiles/{}/{}/{}.pbf".format(*address))
        assert (status, headers["Content-Type"], headers["Content-Encoding"]) == \
            (200, "application/x-protobuf", "gzip"), address
        assert body == stored[address] and body[:2] == b"\x1f\x8b"
    # Inside the grid but not in the archive: empty, not an error.
    assert (2, 0, 0) not in stored and get(url + "tiles/2/0/0.pbf")[:1] == (204,)


# A path that is no route, or names a tile off the grid, and the status it gets: never a file's text.
OUTSIDE = [
    ("/static/../palette.py", 404), ("/static/%2e%2e/palette.py", 404), ("/static/%2E%2E%2Fpalette.py", 404),
    ("/static//etc/passwd", 404), ("/static/%2fetc%2fpasswd", 404), ("/static/..%5c..%5cpalette.py", 404),
    ("/static/", 404), ("/static/.hidden", 404), ("/static/../../database.py", 404), ("/maplibre/../server.py", 404),
    ("/tiles/1/2/0.pbf", 404), ("/tiles/1/0/2.pbf", 404), ("/tiles/-1/0/0.pbf", 404), ("/tiles/31/0/0.pbf", 404),
    ("/tiles/3/-1/0.pbf", 404), ("/tiles/99999999999999999999/0/0.pbf", 404),
    ("/tiles/a/0/0.pbf", 400), ("/tiles/0/0/0.5.pbf", 400), ("/tiles/0/x/0.pbf", 400),
    ("/glyphs/Noto%20Sans/0-256.pbf", 400), ("/glyphs/Noto%20Sans/a-b.pbf", 400),
    ("/style/sepia.json", 404), ("/sprites/sepia.png", 404), ("/nothing", 404), ("/view.json/x", 404),
]


@pytest.mark.parametrize("path, status", OUTSIDE, ids=[row[0] for row in OUTSIDE])
def test_paths_outside_the_routes_are_refused(served_archive, path, status):
    *_, url = served_archive
    answered, headers, body = get(url.rstrip("/") + path)
    assert answered == status
    assert headers["Content-Type"].startswith("text/plain") and body.count(b"\n") == 1
    assert b"PALETTES" not in body and b"root:" not in body and b"import" not in body


def test_the_page_its_files_and_maplibre(served_archive):
    *_, url = served_archive
    for path, name, content_type in [("", "index.html", "text/html"), ("static/viewer.js", "viewer.js",
                                                                       "text/javascript")]:
        status, headers, body = get(url + path)
        assert (status, headers["Content-Type"].split(";")[0], body) == \
            (200, content_type, (STATIC / name).read_bytes())
    import importlib.util

    maplibre = importlib.util.find_spec("maplibre")
    for name, content_type in [("maplibre-gl.js", "text/javascript"), ("maplibre-gl.css", "text/css")]:
        status, headers, body = get(url + "maplibre/" + name)
        if maplibre is None:
            assert status == 503 and b"pip install maplibre" in body
            continue
        srcjs = Path(maplibre.submodule_search_locations[0]) / "srcjs" / name
        assert (status, headers["Content-Type"].split(";")[0], body) == (200, content_type, srcjs.read_bytes())
    assert "maplibre" not in sys.modules  # found, not imported


def test_view_json_of_an_archive(served_archive):
    kind, path, _, url = served_archive
    status, headers, body = get(url + "view.json")
    view = json.loads(body)
    assert (status, headers["Content-Type"]) == (200, "application/json")
    assert view["palettes"] == ["day", "dusk", "night"]
    assert (view["minzoom"], view["maxzoom"], view["charts"], view["message"]) == (0, 15, None, None)
    assert view["bounds"] == pytest.approx(list(COASTAL_BOX)) and len(view["center"]) == 3
    assert view["source"] == f"{'PMTiles' if kind == 'pmtiles' else 'MBTiles'} archive {path}"
    assert get(url + "charts.json")[2] == b"[]"


class GlyphError(ValueError):
    pass


def test_style_sprites_and_glyphs_come_from_their_modules(served_archive, monkeypatch):
    """The routes that hand over to the style, symbols and glyphs modules, with stand-ins for them: what they are
    asked, and what comes back; without the modules, 503 with a line."""
    import types

    import qorvel.view.style

    *_, url = served_archive
    asked = []
    monkeypatch.setattr(qorvel.view.style, "chart_style",
                        lambda *args, **named: asked.append((*args, named)) or {"version": 8})
    contours = qorvel.view.style.Contours
    symbols = types.ModuleType("qorvel.view.symbols")
    symbols.sprite_sheet = lambda palette, ratio: (f"PNG {palette.name} {ratio}".encode(), {"buoy": {"x": ratio}})
    glyphs = types.ModuleType("qorvel.view.glyphs")
    glyphs.GlyphError = GlyphError

    def glyph_range(fontstack, start):
        if fontstack != "Noto Sans Regular":
            raise GlyphError(f"no font {fontstack}")
        return b"glyphs %d" % start

    glyphs.glyph_range = glyph_range
    monkeypatch.setitem(sys.modules, "qorvel.view.symbols", symbols)
    monkeypatch.setitem(sys.modules, "qorvel.view.glyphs", glyphs)
    cases = [
        ("style/dusk.json", 200, "application/json", b'{"version": 8}'),
        ("style/night.json?shallow=3&safety=12.5&deep=40", 200, "application/json", b'{"version": 8}'),
        ("style/day.json?safetydepth=8.5&units=fathoms-feet&shallowpattern=1", 200, "application/json",
         b'{"version": 8}'),
        ("style/day.json?display=base&date=2027-01-15", 200, "application/json", b'{"version": 8}'),
        ("sprites/night.json", 200, "application/json", b'{"buoy": {"x": 1}}'),
        ("sprites/night@2x.json", 200, "application/json", b'{"buoy": {"x": 2}}'),
        ("sprites/day.png", 200, "image/png", b"PNG day 1"),
        ("sprites/day@2x.png", 200, "image/png", b"PNG day 2"),
        ("glyphs/Noto%20Sans%20Regular/256-511.pbf", 200, "application/x-protobuf", b"glyphs 256"),
        ("glyphs/Nowhere/0-255.pbf", 404, "text/plain; charset=utf-8", b"no font Nowhere\n"),
    ]
    for path, status, content_type, body in cases:
        answered, headers, answer = get(url + path)
        assert (answered, headers["Content-Type"]) == (status, content_type), path
        assert answer == body if body is not None else answer.count(b"\n") == 1, path
    # A wrong setting is named in the answer's one line, and no style is made for it.
    wrong = [("safety=deep", "safety="), ("deep=-1", "deep="), ("safetydepth=nan", "safetydepth="),
             ("shallow=12001", "shallow="), ("units=yards", "units="), ("shallowpattern=yes", "shallowpattern="),
             ("display=other", "display="), ("date=2027-02-30", "date=")]
    for query, named in wrong:
        answered, headers, answer = get(f"{url}style/night.json?{query}")
        assert (answered, headers["Content-Type"]) == (400, "text/plain; charset=utf-8"), query
        assert answer.count(b"\n") == 1 and named.encode() in answer, (query, answer)
    # The sources of the charts' last zooms: the coastal chart's tiles end at 11, the harbour chart's at 15.
    # The display and the viewing day: all and the server's today unless the address says.
    display = qorvel.view.style.Display
    today = Viewing("all", datetime.date.today())
    zooms = {"zooms": [11, 15], "display": display(), "viewing": today}
    assert asked == [("dusk", url.rstrip("/"), 0, 15, pytest.approx(COASTAL_BOX), contours(), zooms),
                     ("night", url.rstrip("/"), 0, 15, pytest.approx(COASTAL_BOX), contours(3, 12.5, 40), zooms),
                     ("day", url.rstrip("/"), 0, 15, pytest.approx(COASTAL_BOX), contours(safety_depth=8.5),
                      {"zooms": [11, 15], "display": display("fathoms-feet", shallow_pattern=True), "viewing": today}),
                     ("day", url.rstrip("/"), 0, 15, pytest.approx(COASTAL_BOX), contours(),
                      {**zooms, "viewing": Viewing("base", datetime.date(2027, 1, 15))})]
    monkeypatch.setitem(sys.modules, "qorvel.view.symbols", None)  # as when the module is not there
    monkeypatch.setitem(sys.modules, "qorvel.view.glyphs", None)
    for path in ("sprites/dusk.png", "glyphs/Noto%20Sans%20Regular/0-255.pbf"):  # dusk: not drawn before
        status, _, body = get(url + path)
        assert status == 503 and body.count(b"\n") == 1 and b"is missing" in body, path


def test_a_failing_handler_answers_500_with_one_line(served_archive, capsys):
    _, _, source, url = served_archive

    def broken(z, x, y):
        raise RuntimeError("the archive went away\nwith a second line")

    source.tiles.tile = broken
    status, headers, body = get(url + "tiles/0/0/0.pbf")
    assert status == 500 and headers["Content-Type"].startswith("text/plain")
    assert body.decode() == "internal error: RuntimeError: the archive went away with a second line\n"
    assert get(url + "view.json")[0] == 200  # the server goes on
    logged = capsys.readouterr().err.splitlines()
    assert logged == ["qorvel view: /tiles/0/0/0.pbf: RuntimeError: the archive went away with a second line"]


@pytest.fixture
def cache(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    return tmp_path / "cache" / "qorvel" / "view"


def test_a_database_is_tiled_into_the_cache_once(charted, cache):
    said = []
    first = database_source(str(charted), "public", said.append)
    archives = list(cache.glob("*.pmtiles"))
    assert len(archives) == 1 and said == [said[0]] and said[0].startswith(f"tiles: {archives[0]} built: zooms 0 to")
    written = archives[0].stat().st_mtime_ns
    with RunningServer(first) as server:
        view = json.loads(get(server.url + "view.json")[2])
        charts = json.loads(get(server.url + "charts.json")[2])
        assert get(server.url + "tiles/0/0/0.pbf")[0] == 200
    first.close()
    assert (view["charts"], view["message"], view["source"]) == (2, None, f"database {charted}")
    assert [(chart["name"], chart["scale"]) for chart in charts] == [("QC000001.000", 180000), ("QH000001.000", 12000)]
    assert [chart["bounds"] for chart in charts] == [pytest.approx(list(COASTAL_BOX)), pytest.approx(list(HARBOUR_BOX))]
    second = database_source(str(charted), "public", said.append)
    second.close()
    assert said[1] == f"tiles: {archives[0]} is up to date, no chart changed"
    assert archives[0].stat().st_mtime_ns == written and list(cache.glob("*.pmtiles")) == archives


def test_a_database_without_charts_serves_an_empty_chart(tmp_path, cache, gdal_data):
    not_a_cell = tmp_path / "NOCHART1.000"
    not_a_cell.write_text("not a cell\n")
    database = tmp_path / "none.sqlite"
    convert_charts(str(database), [str(not_a_cell)], gdal_data)
    said = []
    source = database_source(str(database), "public", said.append)
    assert said == [f"the database {database} holds no charts"] and isinstance(source.tiles, EmptyTiles)
    with RunningServer(source) as server:
        view = json.loads(get(server.url + "view.json")[2])
        assert get(server.url + "tiles/5/3/7.pbf")[0] == 204
        assert get(server.url + "charts.json")[2] == b"[]"
    assert (view["charts"], view["message"], view["bounds"], view["center"]) == (0, said[0], None, None)
    assert not cache.exists() or not list(cache.glob("*.pmtiles"))


def qorvel_view(*args, env):
    """`qorvel view ... --port 0` started with Ctrl-C as from a terminal; its lines up to the listening one."""
    process = subprocess.Popen([sys.executable, "-m", "qorvel", "view", *args, "--port", "0"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    lines = []
    while not lines or not lines[-1].startswith("viewing "):
        line = process.stdout.readline()
        if not line:
            break
        lines.append(line.rstrip("\n"))
    return process, lines


def test_the_view_command_says_one_line_serves_the_page_and_stops_on_ctrl_c(archives, tmp_path):
    env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")}
    process, lines = qorvel_view(str(archives["pmtiles"]), env=env)
    try:
        assert len(lines) == 1, lines
        prefix = f"viewing PMTiles archive {archives['pmtiles']} at http://127.0.0.1:"
        assert lines[0].startswith(prefix) and lines[0].endswith("/ (Ctrl-C to stop)"), lines
        url = lines[0].split(" at ")[1].split()[0]
        status, _, body = get(url)
        assert status == 200 and body == (STATIC / "index.html").read_bytes()
    finally:
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
    assert (process.returncode, out, err) == (0, "", "")


@pytest.mark.parametrize("args, line", [
    (["{tmp}/none.pmtiles"], "qorvel: no such tile archive: {tmp}/none.pmtiles"),
    (["{tmp}/none.sqlite"], "qorvel: no database at {tmp}/none.sqlite"),
    (["{tmp}/x.pmtiles", "--schema", "charts"], "qorvel: --schema is for a PostGIS database"),
    (["{tmp}/notes.pmtiles"], "qorvel: {tmp}/notes.pmtiles is not a PMTiles archive this viewer reads: it does not "
                              "start as a version 3 archive does"),
])
def test_the_view_command_refuses_what_it_cannot_show_in_one_line(tmp_path, args, line):
    (tmp_path / "notes.pmtiles").write_text("notes\n" * 40)
    result = subprocess.run([sys.executable, "-m", "qorvel", "view", *[arg.format(tmp=tmp_path) for arg in args],
                             "--port", "0"], capture_output=True, text=True, timeout=60)
    assert result.returncode != 0 and result.stdout == ""
    assert len(result.stderr.splitlines()) == 1 and result.stderr.startswith(line.format(tmp=tmp_path)), result.stderr


def test_preview_draws_the_page_through_chromium(charted, tmp_path, chromium):
    out = tmp_path / "harbour.png"
    env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")}
    result = subprocess.run([sys.executable, "-m", "qorvel", "preview", str(charted), "--chart", "QH000001.000",
                             "--palette", "night", "--size", "640x480", "--out", str(out)],
                            capture_output=True, text=True, env=env, timeout=300)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == f"wrote {out}: 2 features, night palette, 640x480\n"
    png = out.read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert (int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")) == (640, 480)
    assert len(list((tmp_path / "cache" / "qorvel" / "view").glob("*.pmtiles"))) == 1


def test_preview_asks_the_page_for_its_display_and_viewing_day():
    from qorvel.preview import View, page_query

    assert page_query(View(bbox=(-71.5, 42.0, -70.5, 42.5), display="base", date="2027-01-15")) == {
        "palette": "day", "preview": "1", "display": "base", "date": "2027-01-15", "bbox": "-71.5,42,-70.5,42.5"}
    # Today, where the page is read, unless a day is given.
    assert "date" not in page_query(View(chart="QH000001.000"))


@pytest.mark.parametrize("day", ["2027-02-30", "20270115", "tomorrow"])
def test_preview_refuses_a_day_the_calendar_lacks(tmp_path, day):
    result = subprocess.run([sys.executable, "-m", "qorvel", "preview", str(tmp_path / "x.sqlite"), "--out",
                             str(tmp_path / "x.png"), "--date", day], capture_output=True, text=True, timeout=60)
    assert result.returncode == 2 and f"not a day as YYYY-MM-DD: {day}" in result.stderr, result.stderr


def test_a_map_that_meets_an_error_gives_no_picture(archives, tmp_path, chromium):
    from qorvel.view.browser import PictureError, take_picture

    source = archive_source(str(archives["pmtiles"]))

    def broken(z, x, y):
        raise RuntimeError("the archive went away")

    source.tiles.tile = broken
    out = tmp_path / "broken.png"
    try:
        with pytest.raises(PictureError, match="^the viewer page met an error, no picture written: "):
            take_picture(source, {"bbox": ",".join(map(str, HARBOUR_BOX)), "preview": "1"}, str(out), (400, 300))
    finally:
        source.close()
    assert not out.exists()


def test_a_features_text_files_come_from_the_database(tmp_path, served_archive):
    """The popup's texts: each file a feature names, with its text, or null for one the exchange set lacked; an
    archive holds no texts, and a query without a chart or a whole record number is refused."""
    import _qorvel_core
    from backends import write_text_cells
    from qorvel.view.tilesource import ViewSource

    cells, resources = write_text_cells(tmp_path / "cells")
    database = tmp_path / "texts.sqlite"
    assert _qorvel_core.convert_charts(str(database), cells, resources)["written"]
    _, _, archived, archive_url = served_archive
    source = ViewSource(archived.tiles, "texts", database=str(database), charts=1)
    with RunningServer(source) as server:
        cases = {"QT000001.000&id=101": [{"attribute": "TXTDSC", "file": "NOTE1.TXT",
                                          "text": "Keep clear \u2013 caf\u00e9\r\n"}],
                 "QT000001.000&id=102": [{"attribute": "TXTDSC", "file": "GONE.TXT", "text": None}],
                 "QT000001.000&id=999": [], "NOSUCH.000&id=101": []}
        for query, expected in cases.items():
            status, _, body = get(f"{server.url}texts.json?chart={query}")
            assert (status, json.loads(body)) == (200, expected), query
        for query in ("chart=QT000001.000", "id=101", "chart=QT000001.000&id=1e3", "chart=&id=1"):
            assert get(f"{server.url}texts.json?{query}")[0] == 400, query
    status, _, body = get(f"{archive_url}texts.json?chart=QT000001.000&id=101")
    assert (status, json.loads(body)) == (200, [])
