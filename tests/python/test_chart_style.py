"""The chart style as a document: every picture it names is in the sprite sheet, the mariner's contours set
the depth shading, and the files written for a static host hold what a map asks for."""

from __future__ import annotations

import json
import re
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


# ---------------------------------------------------------------------------------------------------------------
# The mariner's safety settings, read by evaluating the style's own expressions on features' properties.

def evaluate(expression: Any, properties: dict[str, Any]) -> Any:
    """The value of a MapLibre expression for a feature, for the operators the chart style uses; a formatted text
    comes back as its sections, (text, font scale)."""
    if not isinstance(expression, list):
        return expression
    operator, arguments = expression[0], expression[1:]
    value = lambda index: evaluate(arguments[index], properties)  # noqa: E731
    if operator == "literal":
        return arguments[0]
    if operator == "get":
        return properties.get(arguments[0])
    if operator == "has":
        return arguments[0] in properties
    if operator == "all":
        return all(evaluate(part, properties) for part in arguments)
    if operator == "any":
        return any(evaluate(part, properties) for part in arguments)
    if operator == "!":
        return not value(0)
    if operator == "case":
        for condition, output in zip(arguments[:-1:2], arguments[1:-1:2]):
            if evaluate(condition, properties):
                return evaluate(output, properties)
        return value(-1)
    if operator == "coalesce":
        return next((found for part in arguments if (found := evaluate(part, properties)) is not None), None)
    if operator == "to-number":
        for index in range(len(arguments)):
            try:
                return float(value(index))
            except (TypeError, ValueError):
                continue
        raise AssertionError(f"no number in {expression}")
    if operator == "concat":
        return "".join(str(evaluate(part, properties)) for part in arguments)
    if operator == "to-string":
        number = value(0)
        if number is None:
            return ""
        return str(int(number)) if isinstance(number, float) and number.is_integer() else str(number)
    if operator == "slice":
        return value(0)[int(value(1)):int(value(2))] if len(arguments) > 2 else value(0)[int(value(1)):]
    if operator == "format":
        return [(evaluate(text, properties), options.get("font-scale", 1.0))
                for text, options in zip(arguments[::2], arguments[1::2])]
    if operator == "in":
        return value(0) in value(1)
    import math
    unary = {"abs": abs, "floor": math.floor, "round": lambda x: math.floor(x + 0.5)}
    if operator in unary:
        return float(unary[operator](value(0)))
    binary = {"<": lambda a, b: a < b, "<=": lambda a, b: a <= b, ">": lambda a, b: a > b,
              ">=": lambda a, b: a >= b, "==": lambda a, b: a == b, "-": lambda a, b: a - b,
              "/": lambda a, b: a / b}
    if operator in binary:
        return binary[operator](value(0), value(1))
    if operator in ("+", "*"):
        numbers = [evaluate(part, properties) for part in arguments]
        return sum(numbers) if operator == "+" else math.prod(numbers)
    raise AssertionError(f"the test's evaluator does not know {operator!r}")


def style_layers(gdal_data: str, contours: Contours | None = None, display: Any = None) -> dict[str, Any]:
    style = chart_style("day", "http://h", 0, 16, None, contours, resource_folder=gdal_data, display=display)
    return {layer["id"]: layer for layer in style["layers"]}


# Edges between depth areas as the tiles carry them: the deeper side's DRVAL1, and the shallower side's where
# there is water there (none: land, unsurveyed ground or the data's edge).
EDGES = {"0|10": {"DEEP_DRVAL1": 10.0, "SHALLOW_DRVAL1": 0.0}, "10|20": {"DEEP_DRVAL1": 20.0, "SHALLOW_DRVAL1": 10.0},
         "20|30": {"DEEP_DRVAL1": 30.0, "SHALLOW_DRVAL1": 20.0}, "5|30": {"DEEP_DRVAL1": 30.0, "SHALLOW_DRVAL1": 5.0},
         "land|10": {"DEEP_DRVAL1": 10.0}, "land|0": {"DEEP_DRVAL1": 0.0}}


@pytest.mark.parametrize("safety, on_contour", [
    (10, {"0|10", "5|30", "land|10"}),  # a contour at the safety depth
    (15, {"10|20", "5|30"}),  # none at 15 m: the next deeper one, at 20 m
    (30, {"20|30", "5|30"}),  # the deepest there is
    (0, {"land|0", "land|10"}),  # nothing shallower than 0 m: only water against land
    (31, set()),  # deeper than every area: no contour
])
def test_the_safety_contour_is_the_first_contour_at_or_deeper_than_the_setting(gdal_data, safety, on_contour):
    layer = style_layers(gdal_data, Contours(safety=safety))["safety-contour"]
    assert layer["source-layer"] == "line_depth_edge"
    drawn = {name for name, properties in EDGES.items() if evaluate(layer["filter"], properties)}
    assert drawn == on_contour


DANGERS = {"wreck 5 m in 30 m water": {"DANGER_DEPTH": 5.0, "WATER_DEPTH": 30.0},
           "wreck 5 m in 3 m water": {"DANGER_DEPTH": 5.0, "WATER_DEPTH": 3.0},
           "rock 8 m in 10 m water": {"DANGER_DEPTH": 8.0, "WATER_DEPTH": 10.0},
           "wreck of unknown depth": {"WATER_DEPTH": 30.0},
           "wreck outside depth areas": {"DANGER_DEPTH": 5.0},
           "buoy": {}}


@pytest.mark.parametrize("safety, isolated", [
    (10, {"wreck 5 m in 30 m water", "rock 8 m in 10 m water"}),
    (4, set()),  # every danger is deeper than the contour
    (5, set()),  # a danger at the contour's depth is no danger to it
    (20, {"wreck 5 m in 30 m water"}),  # the rock's water is shallower than the contour: the contour warns of it
])
def test_a_danger_is_isolated_when_shallower_than_the_safety_contour_in_water_deeper_than_it(
        gdal_data, safety, isolated):
    layers = style_layers(gdal_data, Contours(safety=safety))
    layer = layers["isolated-danger"]
    assert {name for name, properties in DANGERS.items() if evaluate(layer["filter"], properties)} == isolated
    # Over everything else, and whatever the feature's SCAMIN.
    assert list(layers)[-1] == "isolated-danger"
    assert layer["metadata"]["qorvel:scamin"] is False and "minzoom" not in json.dumps(layer["filter"])
    assert layer["layout"]["icon-image"] == "ISODGR51"
    assert layer["layout"]["icon-allow-overlap"] is True and layer["layout"]["icon-ignore-placement"] is True


@pytest.mark.parametrize("contours, black, grey", [
    (Contours(safety=10), [-1.5, 0.0, 9.9, 10.0], [10.1, 25.0]),  # at the safety depth: black
    (Contours(safety=10, safety_depth=12.5), [10.0, 12.5], [12.6]),  # a safety depth of its own
    (Contours(safety=30, safety_depth=4), [3.9, 4.0], [4.1, 10.0]),
])
def test_soundings_at_or_shallower_than_the_safety_depth_are_black(gdal_data, contours, black, grey):
    colour = style_layers(gdal_data, contours)["soundings"]["paint"]["text-color"]
    assert {depth: evaluate(colour, {"DEPTH": depth}) for depth in black + grey} == {
        **{depth: DAY.sounding_shoal for depth in black}, **{depth: DAY.sounding for depth in grey}}


@pytest.mark.parametrize("safety, pattern", [(10, {0.0, 5.0, 9.9}), (2, {0.0}), (0, set())])
def test_the_shallow_pattern_hatches_water_shallower_than_the_safety_contour(gdal_data, safety, pattern):
    from qorvel.view.style import Display

    depths = [0.0, 5.0, 9.9, 10.0, 30.0]
    for shown in (False, True):
        layers = style_layers(gdal_data, Contours(safety=safety), Display(shallow_pattern=shown))
        for layer_id, source_layer in (("shallow-pattern", "area_depare"), ("shallow-pattern-dredged", "area_drgare")):
            layer = layers[layer_id]
            assert layer["source-layer"] == source_layer
            assert layer["layout"]["visibility"] == ("visible" if shown else "none")
            assert {depth for depth in depths if evaluate(layer["filter"], {"DRVAL1": depth})} == pattern


# (depth in metres, unit) → the figures printed: (text, font scale) sections; a drying height loses its sign.
DEPTH_TEXTS = [
    (12.4, "metres", [("12", 1.0), ("4", 0.75)]),
    (10.0, "metres", [("10", 1.0)]),
    (-1.5, "metres", [("1", 1.0), ("5", 0.75)]),
    (41.6, "metres", [("42", 1.0)]),  # whole metres from 31 m, rounded
    (10.0, "feet", [("32", 1.0)]),  # 32.8 ft, to the shoaler foot
    (3.048, "feet", [("10", 1.0)]),  # exactly ten feet
    (-1.5, "feet", [("4", 1.0)]),
    (12.4, "fathoms", [("6", 1.0), ("7", 0.75)]),  # 6.78 fathoms
    (25.0, "fathoms", [("13", 1.0)]),  # from 11 fathoms, whole fathoms
    (3.2, "fathoms-feet", [("1", 1.0), ("4", 0.75)]),  # 10.5 ft: 1 fathom 4 feet
    (1.2, "fathoms-feet", [("0", 1.0), ("3", 0.75)]),  # 3.9 ft
    (10.9728, "fathoms-feet", [("6", 1.0)]),  # six fathoms exactly
    (25.0, "fathoms-feet", [("13", 1.0)]),
]


@pytest.mark.parametrize("depth, units, printed", DEPTH_TEXTS)
def test_soundings_and_contour_labels_are_printed_in_the_mariners_unit(gdal_data, depth, units, printed):
    from qorvel.view.style import Display

    layers = style_layers(gdal_data, display=Display(units))
    assert evaluate(layers["soundings"]["layout"]["text-field"], {"DEPTH": depth}) == printed
    label = layers["contour-labels"]
    assert evaluate(label["layout"]["text-field"], {"VALDCO": abs(depth)}) == printed
    assert label["layout"]["symbol-placement"] == "line"
    depth_contours = {"OBJL": 43, "VALDCO": 10.0}
    assert evaluate(label["filter"], depth_contours) and not evaluate(label["filter"], {"OBJL": 30})
    # A drying height is underlined, a depth not.
    icon = layers["soundings"]["layout"]["icon-image"]
    assert evaluate(icon, {"DEPTH": depth}) == ("sounding-underline" if depth < 0 else "")


@pytest.mark.parametrize("properties, metres, fathoms_feet", [
    ({"OBJL": 86, "OBJNAM": "6.4", "DANGER_DEPTH": 6.4}, [("6", 1.0), ("4", 0.75)], [("3", 1.0), ("2", 0.75)]),  # 20.99 ft
    ({"OBJL": 153, "OBJNAM": "-1.2", "DANGER_DEPTH": -1.2}, [("-1", 1.0), ("2", 0.75)], [("-0", 1.0), ("3", 0.75)]),
    ({"OBJL": 153, "OBJNAM": "2", "DANGER_DEPTH": 2.0}, [("2", 1.0)], [("1", 1.0)]),
    # A wreck with a sounding shows the depth over it; one without shows nothing, its symbol saying "Wk".
    ({"OBJL": 159, "OBJNAM": "Wk", "DANGER_DEPTH": 5.0, "VAL1": 5.0}, [("5", 1.0)], [("2", 1.0), ("4", 0.75)]),
    ({"OBJL": 159, "OBJNAM": "Wk", "DANGER_DEPTH": -15.0}, "", ""),
    ({"OBJL": 86, "OBJNAM": "Pier 8"}, "Pier 8", "Pier 8"),
    ({"OBJL": 17, "OBJNAM": "5"}, "5", "5"),  # a buoy named by a number
])
def test_a_dangers_depth_label_follows_the_mariners_unit(gdal_data, properties, metres, fathoms_feet):
    from qorvel.view.style import Display

    for units, printed in (("metres", metres), ("fathoms-feet", fathoms_feet)):
        label = style_layers(gdal_data, display=Display(units))["point-names"]["layout"]["text-field"]
        assert evaluate(label, properties) == printed, units


@pytest.mark.parametrize("query, wrong", [
    ({"safety": "deep"}, "safety="), ({"safetydepth": "-2"}, "safetydepth="), ({"deep": "inf"}, "deep="),
    ({"units": "yards"}, "units="), ({"shallowpattern": "yes"}, "shallowpattern="),
])
def test_a_wrong_setting_is_named(query, wrong):
    from qorvel.view.style import settings_from_query

    with pytest.raises(ValueError, match=wrong):
        settings_from_query(query)


def test_the_settings_come_from_the_address_in_metres():
    from qorvel.view.style import Display, settings_from_query

    assert settings_from_query({}) == (Contours(), Display())
    contours, display = settings_from_query({"safety": "12", "safetydepth": "8.5", "units": "feet",
                                             "shallowpattern": "1"})
    assert (contours.safety, contours.sounding_depth, display) == (12.0, 8.5, Display("feet", True))
    assert Contours(safety=12).sounding_depth == 12.0


def test_the_restyled_layers_keep_one_id_per_chart_source(gdal_data):
    """The layers a restyling map looks for: each once per chart source, under ID_zN, naming ID in its metadata;
    only the isolated dangers are free of SCAMIN."""
    stable = ("safety-contour", "isolated-danger", "soundings", "light-description", "shallow-pattern",
              "contour-labels")
    style = chart_style("day", "http://h", 0, 16, None, resource_folder=gdal_data, zooms=[12, 15])
    for layer_id in stable:
        copies = [layer for layer in style["layers"] if layer.get("metadata", {}).get("qorvel:layer") == layer_id]
        assert [(copy["id"], copy["source"]) for copy in copies] == [
            (f"{layer_id}_z12", "chart-z12"), (f"{layer_id}_z15", "chart-z15")], layer_id
        assert all(copy["metadata"]["qorvel:scamin"] is (layer_id != "isolated-danger") for copy in copies)
        scamin = ["any", ["!", ["has", "minzoom"]], [">=", ["zoom"], ["get", "minzoom"]]]
        with_scamin = [copy["filter"] == scamin or scamin in copy["filter"] for copy in copies]
        assert with_scamin == [layer_id != "isolated-danger"] * 2, layer_id


# ---------------------------------------------------------------------------------------------------------------
# Line categories, outline and fill types: the style draws each value as what the core says it means.

def drawn_values(gdal_data: str, column: str) -> Iterator[tuple[str, int, str, dict[str, Any]]]:
    """Every (class, value, meaning) the core names for the column, with the properties of a feature of it."""
    import _qorvel_core
    from qorvel.view.style import object_classes

    codes = object_classes(gdal_data)
    field = column.split(".")[1]
    for acronym, meanings in _qorvel_core.line_and_area_code_meanings()[column].items():
        for value, meaning in meanings.items():
            yield acronym, value, meaning, {"OBJL": codes[acronym][0], field: value}


# How each shoreline construction is drawn: dashed where its line is uncertain or it is under water at times. One
# that is always dry is drawn solid, as a wharf is.
SHORELINE_DASHED = {"position uncertain, under construction or ruined": True, "wharf": False, "always dry": False,
                    "always under water or covers and uncovers": True, "other": False}


def test_each_shoreline_construction_is_drawn_as_what_its_category_means(gdal_data):
    layers = style_layers(gdal_data)
    dashed, solid = layers["line-shoreline-uncovering"], layers["line-shoreline"]
    assert dashed["paint"]["line-dasharray"] and "line-dasharray" not in solid["paint"]
    drawn = {}
    for acronym, _, meaning, properties in drawn_values(gdal_data, "LINE_COMMON_ML.CATEGORY"):
        if acronym == "SLCONS":
            is_dashed, is_solid = evaluate(dashed["filter"], properties), evaluate(solid["filter"], properties)
            assert is_dashed != is_solid, (meaning, properties)
            drawn[meaning] = is_dashed
    assert drawn == SHORELINE_DASHED


# An outline drawn heavier is one the core calls conspicuous: a LineType 1 is also a causeway that covers and
# uncovers, a dock with a condition given, a flood barrage, a cable ferry...
HEAVY_OUTLINES = {"conspicuous", "conspicuous refinery, tank farm or wind farm"}


def test_an_outline_is_drawn_heavier_only_where_the_core_calls_it_conspicuous(gdal_data):
    layer = style_layers(gdal_data)["outline-structure"]
    heavy, plain = set(), set()
    for acronym, _, meaning, properties in drawn_values(gdal_data, "AREA_COMMON_L.LineType"):
        if evaluate(layer["filter"], properties):
            width = evaluate(layer["paint"]["line-width"], properties)
            (heavy if width > 1.0 else plain).add((acronym, meaning))
    assert heavy == {(acronym, meaning) for acronym, meaning in heavy | plain if meaning in HEAVY_OUTLINES}
    assert {("BUISGL", "conspicuous"), ("PRDARE", "conspicuous refinery, tank farm or wind farm")} <= heavy
    assert {("CAUSWY", "covers and uncovers"), ("DOCARE", "under construction, ruined or planned"),
            ("DAMCON", "flood barrage"), ("TUNNEL", "at the surface")} <= plain


# The pattern and colour each area is filled with, by what its FillType means (None: no pattern).
FILLS = {
    ("LNDRGN", "marsh or swamp"): ("pattern-marsh", "drying"),
    ("LNDRGN", "other"): (None, "land"),
    ("SBDARE", "rock, lava or coral that covers and uncovers"): ("pattern-rock", "drying"),
    ("SBDARE", "nature of surface given, always under water or covers and uncovers"): ("pattern-ground", "drying"),
    ("SBDARE", "other"): (None, "unfilled"),
    ("VEGATN", "wood, bush or trees"): ("pattern-trees", "land"),
    ("VEGATN", "mangroves"): (None, "land"),
    ("VEGATN", "other"): (None, "land"),
}


def test_each_area_is_filled_as_what_its_fill_type_means(gdal_data):
    layers = style_layers(gdal_data)
    patterns, fill = layers["area-patterns"], layers["area-fills"]
    drawn = {}
    for acronym, _, meaning, properties in drawn_values(gdal_data, "AREA_COMMON_A.FillType"):
        if (acronym, meaning) not in FILLS and not evaluate(patterns["filter"], properties):
            continue  # a class the style fills by its class alone
        pattern = evaluate(patterns["paint"]["fill-pattern"], properties) \
            if evaluate(patterns["filter"], properties) else None
        colour = evaluate(fill["paint"]["fill-color"], properties)
        shown = evaluate(fill["paint"]["fill-opacity"], properties) > 0
        drawn[acronym, meaning] = (pattern, "unfilled" if not shown else
                                   {DAY.drying: "drying", DAY.land: "land"}.get(colour, colour))
    assert drawn == FILLS


# ---------------------------------------------------------------------------------------------------------------
# The display categories and the viewing day, read by evaluating the filters the style puts into every chart layer.

# A buoy in station from 15 March to 1 December each year; a restricted area of 2025 that ends in the next June;
# a notice of a day; a winter mooring across the new year; a season of months; dates given to the year alone.
DATED = {
    "season": {"PERSTA": "--0315", "PEREND": "--1201"},
    "years": {"DATSTA": "2025", "DATEND": "202606"},
    "day": {"DATSTA": "20260115", "DATEND": "20260115"},
    "winter": {"PERSTA": "--1101", "PEREND": "--0315"},
    "months": {"PERSTA": "--05", "PEREND": "--08"},
    "from": {"PERSTA": "--0601"},
    "until": {"PEREND": "--0301"},
    "dated-season": {"DATSTA": "2026", "PERSTA": "--0601", "PEREND": "--0831"},
    "yearly-dates": {"PERSTA": "20260401", "PEREND": "20260430"},
    "undated": {},
}


@pytest.mark.parametrize("day, shown", [
    ("2026-01-15", {"years", "day", "winter", "until", "undated"}),
    ("2026-03-15", {"season", "years", "winter", "undated"}),
    ("2026-03-16", {"season", "years", "undated"}),
    ("2026-04-30", {"season", "years", "yearly-dates", "undated"}),
    ("2026-05-01", {"season", "years", "months", "undated"}),
    ("2026-06-30", {"season", "years", "months", "from", "dated-season", "undated"}),
    ("2026-07-01", {"season", "months", "from", "dated-season", "undated"}),
    ("2026-08-31", {"season", "months", "from", "dated-season", "undated"}),
    ("2026-09-01", {"season", "from", "undated"}),
    ("2026-12-01", {"season", "winter", "from", "undated"}),
    ("2026-12-02", {"winter", "from", "undated"}),
    ("2024-12-31", {"winter", "from", "undated"}),
    ("2025-01-01", {"years", "winter", "until", "undated"}),
    ("2027-07-01", {"season", "months", "from", "dated-season", "undated"}),
])
def test_the_viewing_day_shows_each_feature_within_its_dates(day, shown):
    import datetime

    from qorvel.view.viewing import date_filter

    expression = date_filter(datetime.date.fromisoformat(day))
    assert {name for name, dates in DATED.items() if evaluate(expression, dates)} == shown


def test_a_feature_with_any_date_is_marked():
    from qorvel.view.viewing import date_dependent

    assert {name for name, dates in DATED.items() if evaluate(date_dependent(), dates)} == set(DATED) - {"undated"}


def chart_layer_filters(gdal_data: str, viewing: Any) -> dict[str, Any]:
    style = chart_style("day", "http://h", 0, 16, None, resource_folder=gdal_data, viewing=viewing)
    return {layer["id"]: layer for layer in style["layers"] if layer.get("source") == "chart"}


@pytest.mark.parametrize("display, categories", [
    ("base", {"base"}),
    ("standard", {"base", "standard"}),
    ("all", {"base", "standard", "other"}),
])
def test_the_display_shows_its_categories_and_always_base(gdal_data, display, categories):
    from qorvel.view.viewing import Viewing

    layers = chart_layer_filters(gdal_data, Viewing(display))
    danger = {"DANGER_DEPTH": 5.0, "WATER_DEPTH": 30.0, "OBJL": 159}
    for category in ("base", "standard", "other"):
        point = {"OBJL": 17, "CATEGORY": 1, "DISPLAY_CATEGORY": category}
        assert evaluate(layers["point-symbols"]["filter"], point) == (category in categories), category
        area = {"OBJL": 42, "DRVAL1": 0.0, "DISPLAY_CATEGORY": category}
        assert evaluate(layers["depth-areas"].get("filter", True), area) == (category in categories), category
        # The isolated dangers are Base, whatever the danger's own category.
        assert evaluate(layers["isolated-danger"]["filter"], {**danger, "DISPLAY_CATEGORY": category})
    # Tiles made before the categories, and the depth edges the safety contour is drawn on, carry none.
    assert evaluate(layers["point-symbols"]["filter"], {"OBJL": 17, "CATEGORY": 1})
    assert evaluate(layers["safety-contour"]["filter"], {"DEEP_DRVAL1": 10.0, "SHALLOW_DRVAL1": 5.0})
    # Names and descriptions are Other, whatever they are written beside.
    names = [layer for layer in layers.values() if layer["type"] == "symbol" and "icon-image" not in layer["layout"]]
    assert {layer["id"] for layer in names} >= {"land-names", "point-names", "light-description", "contour-labels"}
    for layer in names:
        assert (layer["layout"].get("visibility", "visible") == "visible") == (display == "all"), layer["id"]


def test_without_a_viewing_day_every_feature_shows_whatever_its_dates(gdal_data):
    from qorvel.view.viewing import Viewing

    gone = {"OBJL": 42, "DRVAL1": 0.0, "DATEND": "2025"}
    assert evaluate(chart_layer_filters(gdal_data, Viewing("all"))["depth-areas"]["filter"], gone)
    dated = chart_layer_filters(gdal_data, Viewing("all", datetime_day("2026-01-15")))
    assert not evaluate(dated["depth-areas"]["filter"], gone)
    assert evaluate(dated["date-mark-areas"]["filter"], {"OBJL": 4, **DATED["winter"]})
    assert not evaluate(dated["date-mark-areas"]["filter"], {"OBJL": 4, **DATED["season"]})


def datetime_day(text: str) -> Any:
    import datetime

    return datetime.date.fromisoformat(text)


@pytest.mark.parametrize("query, wrong", [
    ({"display": "other"}, "display='other'"),
    ({"date": "2026-02-30"}, "date='2026-02-30'"),
    ({"date": "20260115"}, "date='20260115'"),
    ({"date": "tomorrow"}, "date='tomorrow'"),
])
def test_a_wrong_display_or_day_is_named(query, wrong):
    from qorvel.view.viewing import viewing_from_query

    with pytest.raises(ValueError, match=re.escape(wrong)):
        viewing_from_query(query)


def test_the_display_and_day_come_from_the_address():
    from qorvel.view.viewing import Viewing, viewing_from_query

    today = datetime_day("2026-12-18")
    assert viewing_from_query({}, today) == Viewing("all", today)
    assert viewing_from_query({"display": "base", "date": "2027-01-15"}, today) == Viewing(
        "base", datetime_day("2027-01-15"))
