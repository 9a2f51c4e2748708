"""The chart style as a document: every picture it names is in the sprite sheet, the mariner's contours set
the depth shading, and the files written for a static host hold what a map asks for."""

from __future__ import annotations

import json
from collections.abc import Iterator
from typing import Any

import pytest

pytest.importorskip("PIL", reason="the sprite sheets are drawn with Pillow")
pytest.importorskip("freetype", reason="the glyph ranges are drawn with freetype-py")

from qorvel.view import ViewError  # noqa: E402
from qorvel.view.palette import DAY, PALETTES, palette_named  # noqa: E402
from qorvel.view.style import Contours, chart_style  # noqa: E402
from qorvel.view.symbols import sprite_sheet  # noqa: E402


def literals(expression: Any) -> Iterator[str]:
    """Every text an expression can give: the outputs of its match and case branches, and plain texts."""
    if isinstance(expression, str):
        yield expression
    elif isinstance(expression, list) and expression:
        operator, arguments = expression[0], expression[1:]
        if operator == "get":
            return
        if operator == "match":
            # input, then label/output pairs, then the fallback: the labels are no pictures.
            for output in arguments[2::2]:
                yield from literals(output)
            yield from literals(arguments[-1])
            return
        if operator == "case":
            for output in arguments[1::2]:
                yield from literals(output)
            yield from literals(arguments[-1])
            return
        for argument in arguments:
            yield from literals(argument)


@pytest.mark.parametrize("palette", PALETTES)
def test_every_picture_the_style_names_is_in_its_sprite_sheet(gdal_data, palette):
    style = chart_style(palette, "http://127.0.0.1:1", 0, 16, None, resource_folder=gdal_data)
    _, index = sprite_sheet(palette_named(palette), 1)
    named = set()
    for layer in style["layers"]:
        for key in ("icon-image", "fill-pattern"):
            value = layer.get("layout", {}).get(key, layer.get("paint", {}).get(key))
            if value is not None and not (isinstance(value, list) and value[0] == "get"):
                named |= {name for name in literals(value) if name}
    assert named, "the style names no pictures"
    assert named - set(index) == set()
    assert style["sprite"] == f"http://127.0.0.1:1/sprites/{palette}"


def test_the_contours_shade_the_depth_areas_and_set_the_soundings_apart(gdal_data):
    def depth_paint(contours: Contours) -> Any:
        style = chart_style("day", "http://h", 0, 16, None, contours, resource_folder=gdal_data)
        layers = {layer["id"]: layer for layer in style["layers"]}
        return layers["depth-areas"]["paint"]["fill-color"], layers["soundings"]["paint"]["text-color"]

    # case: drying, then shallower than each contour in turn, then deep water.
    areas, soundings = depth_paint(Contours(shallow=3, safety=12, deep=40))
    assert [branch[2] for branch in areas[3:9:2]] == [3.0, 12.0, 40.0]
    assert [*areas[4:9:2], areas[-1]] == [DAY.very_shallow, DAY.shallow, DAY.medium_deep, DAY.deep]
    assert soundings[1][2] == 12.0 and soundings[2:] == [DAY.sounding_shoal, DAY.sounding]
    with pytest.raises(ValueError, match="safety contour"):
        Contours(safety=-1)


def test_the_style_for_a_static_host_is_written_whole(tmp_path, gdal_data, monkeypatch):
    import _qorvel_core
    from qorvel.samplecell import chart_cell
    from qorvel.view.export import export_style

    monkeypatch.setenv("GDAL_DATA", gdal_data)
    cell = tmp_path / "QC000001.000"
    cell.write_bytes(chart_cell("QC000001.000", 22000, 4, (-71.0, 42.3, -70.9, 42.4), ("5", "20"),
                                [(-70.95, 42.35, 4.5, "")]))
    database = tmp_path / "charts.sqlite"
    assert _qorvel_core.convert_charts(str(database), [str(cell)], gdal_data)["written"]
    archive = tmp_path / "charts.pmtiles"
    assert not _qorvel_core.build_tiles(str(database), str(archive))["stopped"]

    site = tmp_path / "site"
    lines: list[str] = []
    written = export_style(str(archive), str(site), "https://charts.example.org/enc", say=lines.append)
    assert written == 3 * 5 + 3 * 5 and len(lines) == 1
    for palette in PALETTES:
        style = json.loads((site / "style" / f"{palette}.json").read_text())
        # The chart (1:22,000 at 42.35 degrees north) is cut into tiles to zoom 14, where its source ends, and the
        # map enlarges them past it: the source asks the PMTiles protocol for tiles by address.
        chart_sources = {name: source for name, source in style["sources"].items() if name.startswith("chart")}
        assert list(chart_sources) == ["chart-z14"]
        assert {key: chart_sources["chart-z14"][key] for key in ("tiles", "minzoom", "maxzoom")} == {
            "tiles": ["pmtiles://https://charts.example.org/enc/charts.pmtiles/{z}/{x}/{y}"],
            "minzoom": 0, "maxzoom": 14}
        assert style["metadata"]["qorvel:chart-sources"] == {"chart-z14": "_z14"}
        assert {layer["source-layer"] for layer in style["layers"] if layer.get("source") == "chart-z14"} >= {
            "area_depare_z14", "point_soundg_z14", "point_common_icon_z14"}
        assert style["glyphs"] == "https://charts.example.org/enc/glyphs/{fontstack}/{range}.pbf"
        index = json.loads((site / "sprites" / f"{palette}@2x.json").read_text())
        assert (site / "sprites" / f"{palette}@2x.png").read_bytes().startswith(b"\x89PNG")
        assert all(place["pixelRatio"] == 2 for place in index.values())
    assert (site / "glyphs" / "DejaVu Sans" / "0-255.pbf").stat().st_size > 10_000
    assert not list(site.rglob(".*.partial"))

    with pytest.raises(ViewError, match="tile server"):
        export_style(str(archive.with_suffix(".mbtiles")), str(site), "https://x")
    with pytest.raises(ViewError, match=r"\{z\}"):
        export_style(str(archive), str(site), "https://x", tiles_url="https://x/tiles.pbf")
    with pytest.raises(ViewError, match="no tile archive"):
        export_style(str(tmp_path / "none.pmtiles"), str(site), "https://x")
