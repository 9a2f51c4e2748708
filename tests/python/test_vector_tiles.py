"""Vector tiles of a converted database (`qorvel tiles`): the layers and fields, the best chart at every zoom
(depth areas of different charts never overlap, and together cover every place some chart covers, each chart
read from its last zoom's tiles past that zoom as the map enlarges them), SCAMIN and the change of chart at the
display scale of their latitude, a rebuild after an update or a cancellation that re-tiles only the changed
chart's tiles and equals a full build, and bad input refused with one line and nothing left at OUT. The archives
are read back by GDAL's MBTiles driver and by the pmtiles package, readers of their own."""

import json
import math
import os
import shutil
import sqlite3
import subprocess
import sys

import pytest

from qorvel import build_tiles, convert_charts
from qorvel.samplecell import chart_cell

shapely = pytest.importorskip("shapely")
from shapely.geometry import shape  # noqa: E402
from shapely.ops import unary_union  # noqa: E402

pmtiles_reader = pytest.importorskip("pmtiles.reader")

COASTAL_BOX = (-71.0, 42.2, -70.6, 42.6)
HARBOUR_BOX = (-70.9, 42.3, -70.8, 42.4)
# Beyond the latitudes a Web Mercator map shows (85.05 degrees), and reaching beyond them.
POLAR_BOX = (10.0, 86.0, 12.0, 87.0)
REACHING_BOX = (10.0, 84.5, 12.0, 86.0)
# A sounding of the harbour drawn from 1:22,000 (zoom 13.20 at 42.35 degrees north) and one always.
HARBOUR_SOUNDINGS = [(-70.85, 42.35, 3.5, "22000"), (-70.82, 42.32, 7.0, "")]


def coastal(edition="1"):
    return chart_cell("QC000001.000", 180000, 3, COASTAL_BOX, ("20", "50"), edition=edition)


def harbour(edition="1", depths=("0", "10")):
    return chart_cell("QH000001.000", 12000, 5, HARBOUR_BOX, depths, HARBOUR_SOUNDINGS, edition=edition)


def write(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / name
    path.write_bytes(data)
    return str(path)


@pytest.fixture
def database(tmp_path, gdal_data):
    """A database of a coastal chart and a harbour chart inside it."""
    db = str(tmp_path / "charts.sqlite")
    cells = [write(tmp_path / "v1", "QC000001.000", coastal()), write(tmp_path / "v1", "QH000001.000", harbour())]
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    return db


def features(mbtiles, zoom, layer):
    """The layer's features at the zoom as GDAL's MBTiles driver reads them (EPSG:3857), each tile's piece apart."""
    if shutil.which("ogr2ogr") is None:
        pytest.skip("ogr2ogr not installed (Debian's gdal-bin)")
    out = subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", str(mbtiles), layer, "-oo", f"ZOOM_LEVEL={zoom}"],
                         capture_output=True, text=True, check=True).stdout
    return [(item["properties"], shape(item["geometry"])) for item in json.loads(out)["features"]]


def layers_named(mbtiles, layer):
    """The archive's layers of that plain name (one per last zoom of its charts), each with its last zoom."""
    connection = sqlite3.connect(f"file:{mbtiles}?mode=ro", uri=True)
    try:
        described = json.loads(connection.execute("SELECT value FROM metadata WHERE name = 'json'").fetchone()[0])
    finally:
        connection.close()
    return [(item["id"], item["maxzoom"]) for item in described["vector_layers"]
            if item["id"].rsplit("_z", 1)[0] == layer]


def chart_features(mbtiles, zoom, layer):
    """The layer's features as the map draws them at the zoom: each chart's from its tiles of that zoom, or past
    its last zoom from the tiles of that one, which the map enlarges."""
    found = []
    for name, last in layers_named(mbtiles, layer):
        found += features(mbtiles, min(zoom, last), name)
    return found


def web_mercator(box):
    import math

    west, south, east, north = box
    radius = 6378137.0

    def y(lat):
        return radius * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))
    return shapely.geometry.box(radius * math.radians(west), y(south), radius * math.radians(east), y(north))


def depth_areas_by_chart(mbtiles, zoom):
    by_chart = {}
    for properties, geometry in chart_features(mbtiles, zoom, "area_depare"):
        by_chart.setdefault(properties["chart"], []).append(geometry)
    return {chart: unary_union(parts) for chart, parts in by_chart.items()}


def test_the_layers_and_fields_are_in_both_archives(database, tmp_path):
    for name in ("out.mbtiles", "out.pmtiles"):
        result = build_tiles(database, str(tmp_path / name))
        assert result["stopped"] == "" and result["full"], result
        assert result["tiles_in_archive"] > 0 and result["largest_tile_bytes"] <= 500 * 1024
    with open(tmp_path / "out.pmtiles", "rb") as archive:
        reader = pmtiles_reader.Reader(pmtiles_reader.MmapSource(archive))
        header = reader.header()
        layers = {layer["id"]: layer["fields"] for layer in reader.metadata()["vector_layers"]}
        # To the harbour chart's last zoom: 1:12,000 is shown at zoom 14.07 at 42.35 degrees north.
        assert (header["min_zoom"], header["max_zoom"]) == (0, 15)
    # The coastal chart (1:180,000, shown at zoom 10.16) has layers of its own, which end at zoom 11.
    for plain in ("area_depare", "area_lndare", "point_soundg", "line_common_ml", "point_common_icon"):
        assert {f"{plain}_z11", f"{plain}_z15"} <= set(layers)
    assert {"DRVAL1": "Number", "DRVAL2": "Number", "chart": "String", "band": "Number"}.items() <= \
        layers["area_depare_z15"].items()
    assert {"DEPTH", "OBJNAM", "SCAMIN", "minzoom"} <= set(layers["point_soundg_z15"])
    depth = chart_features(tmp_path / "out.mbtiles", 14, "area_depare")
    assert {(p["chart"], p["band"], p["DRVAL1"]) for p, _ in depth} == {("QC000001.000", 3, 20), ("QH000001.000", 5, 0)}


@pytest.mark.parametrize("zoom", [0, 6, 10, 11, 12, 14, 16, 18])
def test_at_every_zoom_charts_never_overlap_and_leave_no_hole(database, tmp_path, zoom):
    out = tmp_path / "out.mbtiles"
    assert build_tiles(database, str(out))["stopped"] == ""
    by_chart = depth_areas_by_chart(out, zoom)
    everything = web_mercator(COASTAL_BOX)
    # The tiles cut areas with a buffer past their edges; measure inside the charts' box only. Vertices are
    # rounded to the tile's units, so an edge may move by up to one unit: areas agree within a unit's width
    # along their outline (of the coarsest tiles read: past its last zoom, 11, the coastal chart's are enlarged).
    unit = 40075016.68557849 / 4096 / 2 ** min(zoom, 11)
    shares = {chart: area.intersection(everything) for chart, area in by_chart.items()}
    assert abs(unary_union(list(shares.values())).area - everything.area) <= everything.length * unit, zoom
    if len(shares) == 2:
        overlap = shares["QC000001.000"].intersection(shares["QH000001.000"]).area
        assert overlap <= web_mercator(HARBOUR_BOX).length * unit, zoom
    # The harbour chart would be drawn from zoom 12, where the display shows four times its scale (1:12,000 at
    # zoom 14.07 at its latitude), but the coastal chart's tiles end at zoom 11 and the map enlarges those past
    # it: they leave the harbour chart its place, which it fills from there. Before that the coastal alone.
    assert ("QH000001.000" in shares) == (zoom >= 11), zoom


def test_scamin_decides_the_first_zoom_of_a_feature(database, tmp_path):
    out = tmp_path / "out.mbtiles"
    assert build_tiles(database, str(out))["stopped"] == ""
    soundings = {zoom: sorted((p["DEPTH"], p.get("minzoom")) for p, _ in chart_features(out, zoom, "point_soundg"))
                 for zoom in (12, 13, 15, 17)}
    # SCAMIN 22,000 is shown from zoom 13.197 at 42.35 degrees north: the tiles of zoom 13 hold it, for the map
    # to show it from that zoom, which it carries.
    assert soundings == {12: [(7.0, None)], 13: [(3.5, 13.2), (7.0, None)], 15: [(3.5, 13.2), (7.0, None)],
                         17: [(3.5, 13.2), (7.0, None)]}


def test_a_danger_that_may_be_isolated_is_in_the_tiles_whatever_its_scamin(tmp_path, gdal_data):
    # Two wrecks drawn from 1:22,000 (zoom 13.20 here) in 20 m water: one of 5 m, an isolated danger for any
    # safety contour above 5 m, and one of 30 m, never a danger to a ship that may go there at all.
    wrecks = [(-70.86, 42.34, "5", "22000"), (-70.84, 42.36, "30", "22000")]
    cells = [write(tmp_path, "QC000001.000", coastal()),
             write(tmp_path, "QH000001.000", chart_cell("QH000001.000", 12000, 5, HARBOUR_BOX, ("20", "50"),
                                                        wrecks=wrecks))]
    db = str(tmp_path / "charts.sqlite")
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    out = tmp_path / "out.mbtiles"
    assert build_tiles(db, str(out))["stopped"] == ""
    held = {zoom: sorted((p["DANGER_DEPTH"], p["WATER_DEPTH"], p["minzoom"])
                         for p, _ in chart_features(out, zoom, "point_common_icon"))
            for zoom in (11, 12, 13, 15)}
    # The shallow one from the harbour chart's first zoom, carrying the zoom its ordinary symbol shows from.
    assert held == {11: [(5.0, 20.0, 13.2)], 12: [(5.0, 20.0, 13.2)],
                    13: [(5.0, 20.0, 13.2), (30.0, 20.0, 13.2)], 15: [(5.0, 20.0, 13.2), (30.0, 20.0, 13.2)]}


def reaches(tile, box):
    """Whether the tile (z, x, y from the north) lies within one tile of the box."""
    z, x, y = tile
    n = 2 ** z
    west, south, east, north = box

    def column(lon):
        return math.floor((lon + 180) / 360 * n)

    def row(lat):
        return math.floor((1 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2 * n)
    return column(west) - 1 <= x <= column(east) + 1 and row(north) - 1 <= y <= row(south) + 1


def tiles_of(path):
    with open(path, "rb") as archive:
        reader = pmtiles_reader.Reader(pmtiles_reader.MmapSource(archive))
        return {(z, x, y): data for (z, x, y), data in pmtiles_reader.all_tiles(reader.get_bytes)}


def test_an_update_retiles_only_its_chart_and_equals_a_full_build(database, tmp_path, gdal_data):
    out = tmp_path / "out.pmtiles"
    first = build_tiles(database, str(out))
    assert build_tiles(database, str(out))["unchanged"]
    before = os.stat(out).st_mtime_ns
    newer = write(tmp_path / "v2", "QH000001.000", harbour(edition="2", depths=("2", "12")))
    assert convert_charts(database, [newer], gdal_data)["replaced"] == [newer]
    again = build_tiles(database, str(out))
    assert not again["full"] and again["changed_charts"] == ["QH000001.000"]
    assert os.stat(out).st_mtime_ns != before
    fresh = tmp_path / "fresh.pmtiles"
    assert build_tiles(database, str(fresh))["full"]
    assert tiles_of(out) == tiles_of(fresh)
    # Only the tiles about the harbour chart were cut again: those reaching its box, one tile around.
    about_harbour = [tile for tile in tiles_of(fresh) if reaches(tile, HARBOUR_BOX)]
    assert again["tiles_built"] == len(about_harbour) < first["tiles_built"]
    # A new edition of the coastal chart: cut again down to its own last zoom (11) only, since deeper the map
    # enlarges its tiles of zoom 11 and the harbour chart's shares do not depend on it.
    coastal_v2 = write(tmp_path / "v2", "QC000001.000", coastal(edition="2"))
    assert convert_charts(database, [coastal_v2], gdal_data)["replaced"] == [coastal_v2]
    third = build_tiles(database, str(out))
    assert third["changed_charts"] == ["QC000001.000"]
    fresh_v2 = tmp_path / "fresh-v2.pmtiles"
    assert build_tiles(database, str(fresh_v2))["full"]
    assert tiles_of(out) == tiles_of(fresh_v2)
    about_coastal = [tile for tile in tiles_of(fresh_v2) if reaches(tile, COASTAL_BOX) and tile[0] <= 11]
    assert third["tiles_built"] == len(about_coastal) < len(tiles_of(fresh_v2))
    check = tmp_path / "check.mbtiles"
    assert build_tiles(database, str(check))["full"]
    assert {p["DRVAL1"] for p, _ in chart_features(check, 16, "area_depare") if p["chart"] == "QH000001.000"} == {2}


def test_any_number_of_threads_writes_the_same_archive(database, tmp_path):
    built = {}
    for threads in (1, 2, 5):
        out = tmp_path / f"out-{threads}.pmtiles"
        result = build_tiles(database, str(out), threads=threads)
        assert result["stopped"] == "" and result["tiles_built"] > 100, result
        built[threads] = out.read_bytes()
    assert built[1] == built[2] == built[5]
    with pytest.raises(ValueError, match="threads"):
        build_tiles(database, str(tmp_path / "none.pmtiles"), threads=0)


def test_cancelling_a_cell_removes_it_and_brings_back_the_chart_beneath(database, tmp_path, gdal_data):
    out = tmp_path / "out.mbtiles"
    # The zooms named: by default the last zoom follows the most detailed chart, and would change with it.
    assert build_tiles(database, str(out), maxzoom=16)["stopped"] == ""
    assert "QH000001.000" in depth_areas_by_chart(out, 16)
    cancelled = write(tmp_path / "v0", "QH000001.000", harbour(edition="0"))
    assert convert_charts(database, [cancelled], gdal_data)["cancelled"] == [cancelled]
    again = build_tiles(database, str(out), maxzoom=16)
    assert again["changed_charts"] == ["QH000001.000"] and not again["full"]
    by_chart = depth_areas_by_chart(out, 16)
    assert set(by_chart) == {"QC000001.000"}
    harbour_area = web_mercator(HARBOUR_BOX)
    assert by_chart["QC000001.000"].intersection(harbour_area).area == pytest.approx(harbour_area.area, rel=1e-4)


def run_tiles(*arguments):
    return subprocess.run([sys.executable, "-m", "qorvel", "tiles", *arguments], capture_output=True, text=True)


def test_bad_input_gets_one_line_and_leaves_nothing_at_out(database, tmp_path, gdal_data):
    # Charts, but none a Web Mercator map can show.
    polar = tmp_path / "polar.sqlite"
    cell = write(tmp_path / "polar", "QP000001.000", chart_cell("QP000001.000", 12000, 5, POLAR_BOX, ("0", "10")))
    assert convert_charts(str(polar), [cell], gdal_data)["written"] == [cell]
    cases = [
        ([str(polar), str(tmp_path / "a.pmtiles")], "holds no chart to tile"),
        ([database, str(tmp_path / "a.geojson")], "must end in .pmtiles or .mbtiles"),
        ([database, str(tmp_path / "a.pmtiles"), "--bbox", "170", "10", "190", "20"], "the box W S E N"),
        ([database, str(tmp_path / "a.pmtiles"), "--minzoom", "9", "--maxzoom", "3"], "are no range"),
        ([str(tmp_path / "missing.sqlite"), str(tmp_path / "a.pmtiles")], "missing.sqlite"),
    ]
    for arguments, said in cases:
        finished = run_tiles(*arguments)
        assert finished.returncode == 1, (arguments, finished.stdout, finished.stderr)
        lines = [line for line in finished.stderr.splitlines() if line.startswith("tiles not written")]
        assert len(lines) == 1 and said in lines[0], (arguments, finished.stderr)
        assert not (tmp_path / "a.pmtiles").exists() and not (tmp_path / "a.geojson").exists()
    # A box that reaches no chart: nothing to write, said once, and still nothing at OUT.
    finished = run_tiles(database, str(tmp_path / "a.pmtiles"), "--bbox", "10", "10", "11", "11")
    assert finished.returncode == 1 and not (tmp_path / "a.pmtiles").exists(), finished.stderr


def test_charts_without_coverage_or_beyond_the_map_are_drawn_as_they_can_be_with_a_line_each(tmp_path, gdal_data):
    from qorvel.samplecell import sample_cell

    db = str(tmp_path / "charts.sqlite")
    cells = [
        # No coverage (as the IHO's test charts): drawn over the extent of its features.
        write(tmp_path, "QV000001.000", sample_cell("QV000001.000")),
        write(tmp_path, "QC000001.000", coastal()),
        # Neither compilation scale nor usage band: left out.
        write(tmp_path, "QU000001.000", chart_cell("QU000001.000", 0, 0, HARBOUR_BOX, ("1", "2"))),
        # Wholly beyond the map's latitudes: left out; reaching beyond them: drawn up to them.
        write(tmp_path, "QP000001.000", chart_cell("QP000001.000", 12000, 5, POLAR_BOX, ("0", "10"))),
        write(tmp_path, "QR000001.000", chart_cell("QR000001.000", 180000, 3, REACHING_BOX, ("20", "50"))),
    ]
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    out = tmp_path / "out.mbtiles"
    finished = run_tiles(db, str(out), "--maxzoom", "12")
    assert finished.returncode == 0, finished.stderr
    said = finished.stdout + finished.stderr
    for line in ["Chart QV000001.000 has no coverage (no M_COVR area of CATCOV 1): drawn over the extent of its "
                 "features",
                 "Chart QU000001.000 has no compilation scale or usage band",
                 "Chart QP000001.000 lies north of 85.05 degrees N, beyond the latitudes a Web Mercator map shows: "
                 "left out of the tiles",
                 "Chart QR000001.000 reaches north of 85.05 degrees N, beyond the latitudes a Web Mercator map shows: "
                 "drawn up to them"]:
        assert said.count(line) == 1, (line, said)
    drawn = {properties["chart"] for properties, _ in chart_features(out, 12, "area_depare")}
    assert drawn == {"QV000001.000", "QC000001.000", "QR000001.000"}
    # The chart without coverage is drawn where its features are, its buoy and sounding included.
    points = {(properties["chart"], layer) for layer in ("point_common_icon", "point_soundg")
              for properties, _ in chart_features(out, 12, layer)}
    assert {("QV000001.000", "point_common_icon"), ("QV000001.000", "point_soundg")} <= points


def test_every_backend_gives_the_same_tiles(output, tmp_path, gdal_data):
    cells = [write(tmp_path / "v1", "QC000001.000", coastal()), write(tmp_path / "v1", "QH000001.000", harbour())]
    schema = output.options[1] if output.options else "public"
    assert convert_charts(output.database, cells, gdal_data, schema=schema)["written"] == cells
    reference = str(tmp_path / "reference.sqlite")
    assert convert_charts(reference, cells, gdal_data)["written"] == cells
    ours = tmp_path / "ours.pmtiles"
    theirs = tmp_path / "reference.pmtiles"
    assert build_tiles(output.database, str(ours), schema=schema)["stopped"] == ""
    assert build_tiles(reference, str(theirs))["stopped"] == ""
    assert tiles_of(ours) == tiles_of(theirs)


def test_convert_writes_the_tiles_after_the_conversion(tmp_path, gdal_data):
    cells = [write(tmp_path / "v1", "QC000001.000", coastal()), write(tmp_path / "v1", "QH000001.000", harbour())]
    archive = tmp_path / "charts.pmtiles"
    finished = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(tmp_path / "charts.sqlite"), *cells,
                               "--resources", gdal_data, "--tiles", str(archive)], capture_output=True, text=True)
    assert finished.returncode == 0, finished.stdout + finished.stderr
    assert f"tiles: {archive} built: zooms 0 to 15" in finished.stdout
    assert len(tiles_of(archive)) > 0


# ---------------------------------------------------------------------------------------------------------------
# The display scale at the chart's latitude.

def display_zoom(scale, latitude):
    """The zoom at which a map of 512-pixel tiles and 0.28 mm pixels shows 1:scale at the latitude."""
    return math.log2(40075016.68557849 * math.cos(math.radians(latitude)) / (512 * 0.00028 * scale))


def evaluate(expression, properties, zoom):
    """A style expression of the kinds our filters use, as MapLibre evaluates it for a feature at a zoom."""
    if not isinstance(expression, list):
        return expression
    operator, *arguments = expression
    value = lambda argument: evaluate(argument, properties, zoom)  # noqa: E731
    if operator == "literal":
        return arguments[0]
    if operator == "zoom":
        return zoom
    if operator == "get":
        return properties.get(arguments[0])
    if operator == "has":
        return arguments[0] in properties
    if operator == "all":
        return all(value(argument) for argument in arguments)
    if operator == "any":
        return any(value(argument) for argument in arguments)
    if operator == "!":
        return not value(arguments[0])
    if operator == "in":
        return value(arguments[0]) in value(arguments[1])
    if operator == "coalesce":
        return next((found for found in map(value, arguments) if found is not None), None)
    comparisons = {"==": lambda a, b: a == b, "!=": lambda a, b: a != b, ">=": lambda a, b: a >= b,
                   "<": lambda a, b: a < b}
    return comparisons[operator](value(arguments[0]), value(arguments[1]))


@pytest.mark.parametrize("latitude", [0.0, 60.0])
def test_scamin_and_the_change_of_chart_follow_the_display_scale_at_their_latitude(tmp_path, gdal_data, latitude):
    from qorvel.view.style import chart_style, last_zooms

    approach_box = (10.0, latitude - 0.2, 10.4, latitude + 0.2)
    harbour_box = (10.15, latitude - 0.05, 10.25, latitude + 0.05)
    buoy = (10.2, latitude + 0.01, "29999")
    cells = [write(tmp_path, "QA000001.000", chart_cell("QA000001.000", 45000, 4, approach_box, ("20", "50"))),
             write(tmp_path, "QH000001.000", chart_cell("QH000001.000", 12000, 5, harbour_box, ("0", "10"),
                                                        [(10.18, latitude, 3.5, "22000")], buoys=[buoy]))]
    db = str(tmp_path / "charts.sqlite")
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    out = tmp_path / "out.mbtiles"
    assert build_tiles(db, str(out))["stopped"] == ""

    # The harbour chart takes over in the tile zoom whose display reaches four times its scale.
    takeover = math.floor(display_zoom(12000, latitude) - 2)
    assert takeover == {0.0: 12, 60.0: 11}[latitude]
    assert "QH000001.000" not in depth_areas_by_chart(out, takeover - 1)
    harbour_area = web_mercator(harbour_box)
    drawn = depth_areas_by_chart(out, takeover)["QH000001.000"].intersection(harbour_area).area
    assert drawn == pytest.approx(harbour_area.area, rel=1e-3)

    style = chart_style("day", "http://h", 0, 15, None, resource_folder=gdal_data,
                        zooms=last_zooms(json.loads(sqlite3.connect(out).execute(
                            "SELECT value FROM metadata WHERE name = 'json'").fetchone()[0])["vector_layers"]))
    layers = {layer["id"]: layer for layer in style["layers"]}
    for plain, style_layer, scamin, depth in (("point_soundg", "soundings", 22000, 3.5),
                                              ("point_common_icon", "point-symbols", 29999, None)):
        shows = display_zoom(scamin, latitude)
        held = {zoom: [p for p, _ in chart_features(out, zoom, plain) if p.get("SCAMIN") == scamin]
                for zoom in range(math.floor(shows) - 1, 17)}
        # In the tiles from the tile zoom drawn where the display reaches 1:SCAMIN, and not before.
        assert held[math.floor(shows) - 1] == [], (plain, shows)
        # (A feature near a tile's edge is also in its neighbour's buffer: one piece per tile.)
        assert all(found for zoom, found in held.items() if zoom >= math.floor(shows)), (plain, held)
        feature = held[math.floor(shows)][0]
        assert shows <= feature["minzoom"] < shows + 0.01
        if depth is not None:
            assert feature["DEPTH"] == depth
        # The style's filter lets it through from that zoom, not before.
        harbour_last = math.floor(display_zoom(12000, latitude)) + 1
        source_layer = [name for name, layer in layers.items() if layer.get("metadata", {}).get("qorvel:layer")
                        == style_layer and layer["source-layer"] == f"{plain}_z{harbour_last}"]
        assert len(source_layer) == 1
        shown_filter = layers[source_layer[0]]["filter"]
        assert evaluate(shown_filter, feature, feature["minzoom"]) is True
        assert evaluate(shown_filter, feature, shows - 0.01) is False


def test_tiles_kept_by_a_build_with_other_layers_are_rebuilt_whole(database, tmp_path):
    out = tmp_path / "charts.pmtiles"
    assert build_tiles(database, str(out))["full"]
    assert build_tiles(database, str(out))["unchanged"]
    # As an older qorvel kept them: its layers and fields were others, which the style of this one does not find.
    state = sqlite3.connect(str(out) + ".state")
    with state:
        state.execute("UPDATE settings SET value = substr(value, 1, instr(value, ' layers ')) || ' layers area_depare()'"
                      " WHERE key = 'build'")
    state.close()
    again = build_tiles(database, str(out))
    assert again["full"] and not again["unchanged"], again
