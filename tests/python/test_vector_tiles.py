"""Vector tiles of a converted database (`qorvel tiles`): the layers and fields, the best chart at every zoom
(depth areas of different charts never overlap, and together cover every place some chart covers), SCAMIN, a
rebuild after an update or a cancellation that re-tiles only the changed chart's tiles and equals a full build,
and bad input refused with one line and nothing left at OUT. The archives are read back by GDAL's MBTiles driver
and by the pmtiles package, readers of their own."""

import json
import os
import shutil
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
# A sounding of the harbour drawn from 1:22,000 (zoom 15) and one always.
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


def web_mercator(box):
    import math

    west, south, east, north = box
    radius = 6378137.0

    def y(lat):
        return radius * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))
    return shapely.geometry.box(radius * math.radians(west), y(south), radius * math.radians(east), y(north))


def depth_areas_by_chart(mbtiles, zoom):
    by_chart = {}
    for properties, geometry in features(mbtiles, zoom, "area_depare"):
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
        assert (header["min_zoom"], header["max_zoom"]) == (0, 16)
    assert {"area_depare", "area_lndare", "point_soundg", "line_common_ml", "point_common_icon"} <= set(layers)
    assert {"DRVAL1": "Number", "DRVAL2": "Number", "chart": "String", "band": "Number"}.items() <= \
        layers["area_depare"].items()
    assert {"DEPTH", "OBJNAM", "SCAMIN"} <= set(layers["point_soundg"])
    depth = features(tmp_path / "out.mbtiles", 14, "area_depare")
    assert {(p["chart"], p["band"], p["DRVAL1"]) for p, _ in depth} == {("QC000001.000", 3, 20), ("QH000001.000", 5, 0)}


@pytest.mark.parametrize("zoom", [0, 6, 10, 12, 14, 16])
def test_at_every_zoom_charts_never_overlap_and_leave_no_hole(database, tmp_path, zoom):
    out = tmp_path / "out.mbtiles"
    assert build_tiles(database, str(out))["stopped"] == ""
    by_chart = depth_areas_by_chart(out, zoom)
    everything = web_mercator(COASTAL_BOX)
    # The tiles cut areas with a buffer past their edges; measure inside the charts' box only. Vertices are
    # rounded to the tile's units, so an edge may move by up to one unit: areas agree within a unit's width
    # along their outline.
    unit = 40075016.68557849 / 4096 / 2 ** zoom
    shares = {chart: area.intersection(everything) for chart, area in by_chart.items()}
    assert abs(unary_union(list(shares.values())).area - everything.area) <= everything.length * unit, zoom
    if len(shares) == 2:
        overlap = shares["QC000001.000"].intersection(shares["QH000001.000"]).area
        assert overlap <= web_mercator(HARBOUR_BOX).length * unit, zoom
    # The harbour chart is drawn from zoom 14, its scale's zoom 16 less two; before that the coastal alone.
    assert ("QH000001.000" in shares) == (zoom >= 14), zoom


def test_scamin_decides_the_first_zoom_of_a_feature(database, tmp_path):
    out = tmp_path / "out.mbtiles"
    assert build_tiles(database, str(out))["stopped"] == ""
    depths = {zoom: sorted(p["DEPTH"] for p, _ in features(out, zoom, "point_soundg")) for zoom in (14, 15, 16)}
    assert depths == {14: [7.0], 15: [3.5, 7.0], 16: [3.5, 7.0]}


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
    assert 0 < again["tiles_built"] < first["tiles_built"] / 10
    assert os.stat(out).st_mtime_ns != before
    fresh = tmp_path / "fresh.pmtiles"
    assert build_tiles(database, str(fresh))["full"]
    assert tiles_of(out) == tiles_of(fresh)
    check = tmp_path / "check.mbtiles"
    assert build_tiles(database, str(check))["full"]
    assert {p["DRVAL1"] for p, _ in features(check, 16, "area_depare") if p["chart"] == "QH000001.000"} == {2}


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
    from qorvel.samplecell import sample_cell

    # Charts, but none with coverage.
    uncovered = tmp_path / "uncovered.sqlite"
    cell = write(tmp_path / "plain", "QV000001.000", sample_cell("QV000001.000"))
    assert convert_charts(str(uncovered), [cell], gdal_data)["written"] == [cell]
    cases = [
        ([str(uncovered), str(tmp_path / "a.pmtiles")], "holds no chart to tile"),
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


def test_a_chart_without_coverage_or_scale_and_band_is_left_out_with_a_line(tmp_path, gdal_data):
    from qorvel.samplecell import sample_cell

    db = str(tmp_path / "charts.sqlite")
    unscaled = chart_cell("QU000001.000", 0, 0, HARBOUR_BOX, ("1", "2"))
    cells = [write(tmp_path, "QV000001.000", sample_cell("QV000001.000")), write(tmp_path, "QC000001.000", coastal()),
             write(tmp_path, "QU000001.000", unscaled)]
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    finished = run_tiles(db, str(tmp_path / "out.pmtiles"), "--maxzoom", "8")
    assert finished.returncode == 0, finished.stderr
    said = finished.stdout + finished.stderr
    assert said.count("Chart QV000001.000 has no coverage") == 1, said
    assert said.count("Chart QU000001.000 has no compilation scale or usage band") == 1, said
    assert (tmp_path / "out.pmtiles").exists()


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
    assert f"tiles: {archive} built: zooms 0 to 16" in finished.stdout
    assert len(tiles_of(archive)) > 0
