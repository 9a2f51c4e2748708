"""The chart style: a MapLibre style document over the vector tiles, one per palette and set of contours.

The tiles carry what the converter decided (fill and line types, icon categories, marker names); this
module says how each decision looks. Colours come from the palette, symbols from the sprite sheet drawn
by `qorvel.view.symbols`, text from the glyph ranges of `qorvel.view.glyphs`. The mariner's depth
contours are not in the tiles: the style shades depth areas and colours soundings by them, so that the
viewer changes them by asking for the style again, with no new tiles.
"""

from __future__ import annotations

import copy
import csv
import re
from collections.abc import Iterable, Mapping
from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path
from typing import Any

import _qorvel_core

from qorvel.view.palette import Palette, palette_named
from qorvel.view.viewing import ALWAYS_SHOWN, DATE_MARK, Viewing, date_dependent, with_viewing

SOURCE = "chart"
# The tiles hold each chart's features in layers named for the last zoom it is cut into ("area_depare_z15");
# the style reads the layers of each last zoom as a source of their own, which the map enlarges past that zoom.
LAST_ZOOM_LAYER = re.compile(r"(.+)_z([0-9]{1,2})")
# The arcs of sector lights, which the page draws from the lights in view: their radius is set in pixels.
SECTORS = "light-sectors"
FONT = "DejaVu Sans"
FONT_BOLD = "DejaVu Sans Bold"
FONT_ITALIC = "DejaVu Sans Oblique"

Json = dict[str, Any]
Expression = list[Any]


@dataclass(frozen=True)
class Contours:
    """The mariner's depths, in metres: water shallower than `shallow` is the darkest blue, water between it
    and `safety` a lighter blue, up to `deep` lighter still and deeper than that the deep water's colour. The
    safety contour is drawn bold and decides which dangers are isolated; soundings at or shallower than
    `safety_depth` (the safety contour's depth unless given) are set apart."""

    shallow: float = 2.0
    safety: float = 10.0
    deep: float = 30.0
    safety_depth: float | None = None

    def __post_init__(self) -> None:
        for name in ("shallow", "safety", "deep"):
            value = getattr(self, name)
            if not (0.0 <= value <= 12000.0):
                raise ValueError(f"the {name} contour must be between 0 and 12000 metres, not {value:g}")
        if self.safety_depth is not None and not (0.0 <= self.safety_depth <= 12000.0):
            raise ValueError(f"the safety depth must be between 0 and 12000 metres, not {self.safety_depth:g}")

    @property
    def sounding_depth(self) -> float:
        """The depth soundings are told apart by: the safety depth, else the safety contour's."""
        return self.safety if self.safety_depth is None else self.safety_depth


@dataclass(frozen=True)
class DepthUnit:
    """A unit depths are printed in: its length in metres, and below how many units a smaller figure follows
    the whole ones (tenths, or the feet of fathoms and feet; 0 for none)."""

    name: str
    abbreviation: str
    metres: float
    smaller_below: float
    feet_beside: bool = False


FOOT = 0.3048
FATHOM = 1.8288
DEPTH_UNITS: dict[str, DepthUnit] = {unit.name: unit for unit in (
    DepthUnit("metres", "m", 1.0, 31.0),
    DepthUnit("feet", "ft", FOOT, 0.0),
    DepthUnit("fathoms", "fm", FATHOM, 11.0),
    # The settings are taken in fathoms; the soundings print the feet beside them.
    DepthUnit("fathoms-feet", "fm", FATHOM, 11.0, feet_beside=True),
)}


@dataclass(frozen=True)
class Display:
    """How the depths are shown: the unit of soundings and contour labels, and whether water shallower than the
    safety contour is hatched as well as shaded."""

    units: str = "metres"
    shallow_pattern: bool = False

    def __post_init__(self) -> None:
        if self.units not in DEPTH_UNITS:
            raise ValueError(f"units must be one of {', '.join(DEPTH_UNITS)}, not {self.units!r}")

    @property
    def unit(self) -> DepthUnit:
        return DEPTH_UNITS[self.units]


# The query parameters of the style's address: the depths in metres, whatever unit the page prints them in.
DEPTH_PARAMETERS = {"shallow": "shallow", "safety": "safety", "deep": "deep", "safetydepth": "safety_depth"}


def settings_from_query(query: Mapping[str, str]) -> tuple[Contours, Display]:
    """The mariner's settings from a style address's query (one value per name; a name left out keeps its
    default). ValueError names the parameter that is wrong and what it takes."""
    depths: dict[str, float] = {}
    for parameter, field_name in DEPTH_PARAMETERS.items():
        if parameter not in query:
            continue
        try:
            value = float(query[parameter])
        except ValueError:
            value = float("nan")
        if not (0.0 <= value <= 12000.0):
            raise ValueError(f"{parameter}={query[parameter]!r}: a depth in metres from 0 to 12000")
        depths[field_name] = value
    units = query.get("units", "metres")
    if units not in DEPTH_UNITS:
        raise ValueError(f"units={units!r}: one of {', '.join(DEPTH_UNITS)}")
    pattern = query.get("shallowpattern", "0")
    if pattern not in ("0", "1"):
        raise ValueError(f"shallowpattern={pattern!r}: 1 to hatch shallow water, 0 not to")
    return Contours(**depths), Display(units, pattern == "1")


# ---------------------------------------------------------------------------------------------------------------
# Object classes: the tiles carry OBJL, the class's code in the object-class catalogue the converter used.

@lru_cache(maxsize=4)
def object_classes(resource_folder: str) -> dict[str, tuple[int, str]]:
    """Acronym → (code, the class's name) from the catalogue's s57objectclasses.csv."""
    path = Path(resource_folder, "s57objectclasses.csv")
    classes: dict[str, tuple[int, str]] = {}
    with open(path, newline="", encoding="latin-1") as file:
        for row in csv.DictReader(file):
            try:
                classes[row["Acronym"]] = (int(row["Code"]), row["ObjectClass"])
            except (KeyError, ValueError):
                continue
    if not classes:
        raise ValueError(f"no object classes in {path}")
    return classes


def default_resource_folder() -> str:
    from qorvel.cli import gdal_data_folder

    folder = gdal_data_folder()
    if folder is None:
        raise ValueError("no S-57 catalogue (s57objectclasses.csv) found: install gdal-data or set GDAL_DATA")
    return folder


class Classes:
    """Acronyms turned into the codes the tiles carry; an acronym the catalogue lacks matches nothing."""

    def __init__(self, classes: Mapping[str, tuple[int, str]]) -> None:
        self.classes = classes

    def codes(self, acronyms: Iterable[str]) -> list[int]:
        return sorted({self.classes[a][0] for a in acronyms if a in self.classes})

    def code(self, acronym: str) -> int:
        return self.classes[acronym][0] if acronym in self.classes else -1

    def is_one_of(self, acronyms: Iterable[str]) -> Expression:
        return ["in", ["get", "OBJL"], ["literal", self.codes(acronyms)]]


# ---------------------------------------------------------------------------------------------------------------
# Depths.

def depth_colour(palette: Palette, contours: Contours) -> Expression:
    """A depth area's colour from its range: drying when it never covers, else by its shallowest depth."""
    shallowest = ["to-number", ["coalesce", ["get", "DRVAL1"], 0]]
    deepest = ["to-number", ["coalesce", ["get", "DRVAL2"], ["get", "DRVAL1"], 0]]
    return ["case",
            ["all", ["<", shallowest, 0], ["<=", deepest, 0]], palette.drying,
            ["<", shallowest, contours.shallow], palette.very_shallow,
            ["<", shallowest, contours.safety], palette.shallow,
            ["<", shallowest, contours.deep], palette.medium_deep,
            palette.deep]


def depth_text(value: Expression, unit: DepthUnit, signed: bool = False) -> Expression:
    """A depth (metres) as charts print it in the unit, its sign dropped unless `signed`. Metres: metres and
    tenths, the tenths smaller, below 31 m, whole metres deeper. Feet: whole feet. Fathoms: whole fathoms, with
    tenths smaller below 11; fathoms and feet: whole fathoms with the feet beside them smaller below 11 fathoms,
    whole fathoms deeper. Figures are rounded down, to the shoaler side, except deep metres, which charts round."""
    depth = ["abs", ["to-number", value]]

    def figure(number: Expression) -> Expression:
        text = ["to-string", number]
        return ["concat", ["case", ["<", ["to-number", value], 0], "-", ""], text] if signed else text

    if unit.name == "metres":
        whole: Expression = ["floor", depth]
        tenths = ["floor", ["+", ["*", ["-", depth, whole], 10], 0.0001]]
        return ["case",
                ["all", ["<", depth, 31], [">", tenths, 0]],
                ["format", figure(whole), {}, ["to-string", tenths], {"font-scale": 0.75}],
                ["format", figure(["round", depth]), {}]]
    # A depth that is a whole number of the smaller figure (3.048 m, 10 feet) is not lost to rounding down.
    if unit.feet_beside:
        smaller = ["floor", ["+", ["/", depth, FOOT], 0.001]]
        per_whole = round(unit.metres / FOOT)
    else:
        smaller = ["floor", ["+", ["/", depth, unit.metres / 10], 0.001]]
        per_whole = 10
    whole = ["floor", ["/", smaller, per_whole]]
    if unit.smaller_below <= 0:
        return ["format", figure(whole), {}]
    part = ["-", smaller, ["*", whole, per_whole]]
    return ["case",
            ["all", ["<", whole, unit.smaller_below], [">", part, 0]],
            ["format", figure(whole), {}, ["to-string", part], {"font-scale": 0.75}],
            ["format", figure(whole), {}]]


def point_label(classes: Classes, unit: DepthUnit) -> Expression:
    """A point's label; an obstruction's or rock's depth, which the converter gives as its label, in the
    mariner's unit like the soundings about it (a drying one with its sign), and a wreck's sounding (VALSOU, which
    its VAL1 carries) in place of "Wk", as charts print the depth over a wreck beside its symbol; nothing for a
    wreck without one."""
    depth = ["get", "DANGER_DEPTH"]
    labelled_depth = ["all", classes.is_one_of(("OBSTRN", "UWTROC")), ["has", "DANGER_DEPTH"],
                      ["<", ["abs", ["-", ["to-number", ["get", "OBJNAM"], -100000], ["to-number", depth]]], 0.01]]
    wreck = classes.is_one_of(("WRECKS",))
    sounded_wreck = ["all", wreck, ["has", "VAL1"]]
    return ["case",
            labelled_depth, depth_text(depth, unit, signed=True),
            sounded_wreck, depth_text(["get", "VAL1"], unit, signed=True),
            # A wreck without a sounding is labelled "Wk", which its symbol already says.
            wreck, "",
            ["get", "OBJNAM"]]


def sounding_text(unit: DepthUnit | None = None) -> Expression:
    """A sounding's figure in the unit (metres unless named). A drying height is printed without its sign; the
    soundings layer underlines it."""
    return depth_text(["get", "DEPTH"], unit or DEPTH_UNITS["metres"])


def drying(value: Expression) -> Expression:
    return ["<", ["to-number", value], 0]


def safety_contour_filter(safety: float) -> Expression:
    """The edges between depth areas that make the safety contour: deep enough on the deeper side, and on the
    other side water shallower than it, or land, unsurveyed ground or the data's edge (no depth). Where no
    contour lies at the safety depth this picks the next deeper one by itself."""
    shallow_side = ["get", "SHALLOW_DRVAL1"]
    return ["all",
            [">=", ["to-number", ["coalesce", ["get", "DEEP_DRVAL1"], -1]], safety],
            ["any", ["!", ["has", "SHALLOW_DRVAL1"]], ["<", ["to-number", shallow_side], safety]]]


def isolated_danger_filter(safety: float) -> Expression:
    """A danger shallower than the safety contour lying in water at least as deep as it: the mariner would not be
    warned of it by the contour."""
    return ["all", ["has", "DANGER_DEPTH"], ["has", "WATER_DEPTH"],
            ["<", ["to-number", ["get", "DANGER_DEPTH"]], safety],
            [">=", ["to-number", ["get", "WATER_DEPTH"]], safety]]


def shallow_water_filter(safety: float) -> Expression:
    """Depth and dredged areas shallower than the safety contour (their shallowest depth below it)."""
    return ["all", ["has", "DRVAL1"], ["<", ["to-number", ["get", "DRVAL1"]], safety]]


def sounding_colour(palette: Palette, safety_depth: float) -> Expression:
    """Soundings at or shallower than the safety depth in black, deeper ones grey; drying heights are shoal."""
    return ["case", ["<=", ["to-number", ["get", "DEPTH"]], safety_depth], palette.sounding_shoal, palette.sounding]


# ---------------------------------------------------------------------------------------------------------------
# Areas, outlines and lines by class.

WATER_AREAS = ("LAKARE", "RIVERS", "LOKBSN", "DOCARE", "CANALS")
BUILT_AREAS = ("BUISGL", "SILTNK", "SLCONS", "PONTON", "HULKES", "FLODOC", "DRYDOC", "DAMCON", "FORSTC", "OFSPLF",
               "PYLONS", "CRANES", "RUNWAY", "GATCON", "MORFAC", "SMCFAC", "LNDMRK", "CAUSWY", "TUNNEL", "BUAARE")
LAND_COVER_AREAS = ("LNDRGN", "VEGATN", "SLOGRD", "AIRARE", "ICEARE", "SNDWAV", "RAPIDS")
MARINERS_AREAS = ("MARCUL", "PRCARE", "TSEZNE", "TSSCRS", "TSSRON", "TSSLPT", "ACHBRT")
INTERTIDAL_AREAS = ("SBDARE",)

# Limits a mariner must not cross unknowingly: magenta, dashed.
REGULATED_OUTLINES = ("ACHARE", "ACHBRT", "ADMARE", "CBLARE", "CONZNE", "COSARE", "CTNARE", "CTSARE", "CUSZNE",
                      "DMPGRD", "DWRTPT", "EXEZNE", "FERYRT", "FRPARE", "FSHGRD", "FSHZNE", "HRBARE", "ICNARE",
                      "ISTZNE", "LOCMAG", "LOGPON", "MARCUL", "MIPARE", "OSPARE", "PILBOP", "PIPARE", "PRCARE",
                      "RADRNG", "RECTRC", "RESARE", "SPLARE", "SUBTLN", "SWPARE", "TESARE", "TWRTPT", "FSHFAC",
                      "TS_PRH", "TS_PNH", "TS_PAD", "TS_TIS", "T_HMON", "T_NHMN", "T_TIMS", "TS_FEB", "WATTUR",
                      "WEDKLP")
# Limits of water kept open or deepened: grey, dashed.
CHANNEL_OUTLINES = ("FAIRWY", "DRGARE", "BERTHS", "CANALS")
DANGER_OUTLINES = ("OBSTRN",)

MAGENTA_LINES = ("CBLSUB", "PIPSOL", "FERYRT", "RECTRC", "NAVLNE", "TSELNE", "TSSBND", "DWRTCL", "RDOCAL",
                 "MARCUL", "FSHFAC")
QUIET_LINES = ("DEPCNT", "SLOTOP", "CONTLN", "LNDELV", "CBLOHD", "PIPOHD", "PIPARE", "RAILWY", "ROADWY")
COAST_LINES = ("COALNE",)
WATER_LINES = ("RIVERS", "CANALS", "WATFAL")


# What the core says each value of a line's or an area's code means, and how each is drawn. The core names the
# values (one number says different things in different classes); the style keys its pictures by those names.
LINE_CATEGORY = "LINE_COMMON_ML.CATEGORY"
LINE_TYPE = "AREA_COMMON_L.LineType"
FILL_TYPE = "AREA_COMMON_A.FillType"

# Filled in the drying colour: the ground that is wet at times.
WET_GROUND = {"LNDRGN": ("marsh or swamp",)}
# Seabed areas shown over the water, in the drying colour: those whose nature the chart gives where they cover and
# uncover or lie under water.
SHOWN_SEABED = ("rock, lava or coral that covers and uncovers",
                "nature of surface given, always under water or covers and uncovers")
AREA_PATTERNS = {
    "pattern-marsh": {"LNDRGN": ("marsh or swamp",)},
    "pattern-rock": {"SBDARE": ("rock, lava or coral that covers and uncovers",)},
    "pattern-ground": {"SBDARE": ("nature of surface given, always under water or covers and uncovers",)},
    "pattern-trees": {"VEGATN": ("wood, bush or trees",)},
}
# Outlines drawn heavier: what the core says stands out.
CONSPICUOUS_OUTLINES = {acronym: ("conspicuous",) for acronym in (
    "AIRARE", "BUISGL", "CRANES", "FORSTC", "LNDMRK", "SILTNK", "RUNWAY", "SLOGRD")}
CONSPICUOUS_OUTLINES["PRDARE"] = ("conspicuous refinery, tank farm or wind farm",)
# Shoreline constructions drawn dashed: those whose line is uncertain or which are under water at times.
DASHED_SHORELINES = {"SLCONS": ("position uncertain, under construction or ruined",
                                "always under water or covers and uncovers")}
# Coastlines drawn thinner: shores whose line is uncertain.
THIN_COASTS = {"COALNE": ("glacier, mangrove, marshy shore or ice coast",)}


def code_meanings(column: str) -> dict[str, dict[int, str]]:
    """What the core says each value of the column means, by class acronym."""
    return _qorvel_core.line_and_area_code_meanings()[column]


def values_meaning(column: str, acronym: str, meanings: Iterable[str]) -> list[int]:
    """The values of the class's column that mean one of these things. A meaning the core does not give the class
    is an error: a picture keyed by a meaning the core has renamed would silently never be drawn."""
    given = code_meanings(column).get(acronym, {})
    wanted = set(meanings)
    missing = wanted - set(given.values())
    if missing:
        raise ValueError(f"the core gives no {column} of {acronym} meaning {sorted(missing)}; it gives "
                         f"{sorted(set(given.values()))}")
    return sorted(value for value, meaning in given.items() if meaning in wanted)


def any_value_meaning(column: str, classes: Classes, wanted: Mapping[str, Iterable[str]]) -> Expression:
    """The feature is of one of the classes and its column's value means one of what is wanted of that class."""
    field = column.split(".")[1]
    return ["any", *(["all", classes.is_one_of((acronym,)),
                      ["in", ["get", field], ["literal", values_meaning(column, acronym, meanings)]]]
                     for acronym, meanings in sorted(wanted.items()))]


def area_fill_colour(palette: Palette, classes: Classes) -> Expression:
    return ["case",
            classes.is_one_of(WATER_AREAS), palette.shallow,
            classes.is_one_of(BUILT_AREAS), palette.built_up,
            classes.is_one_of(INTERTIDAL_AREAS), palette.drying,
            classes.is_one_of(("UNSARE",)), palette.no_data,
            classes.is_one_of(MARINERS_AREAS), palette.magenta,
            any_value_meaning(FILL_TYPE, classes, WET_GROUND), palette.drying,
            palette.land]


def area_fill_opacity(classes: Classes) -> Expression:
    return ["case",
            classes.is_one_of(("BUAARE",)), 0.5,
            classes.is_one_of(MARINERS_AREAS), 0.12,
            classes.is_one_of(INTERTIDAL_AREAS),
            ["case", any_value_meaning(FILL_TYPE, classes, {"SBDARE": SHOWN_SEABED}), 0.7, 0.0],
            classes.is_one_of(("SEAARE",)), 0.0,
            classes.is_one_of(LAND_COVER_AREAS), 0.5,
            0.85]


def area_pattern_layer(classes: Classes) -> Json:
    """Patterns over the areas whose ground a colour alone does not tell (`qorvel.view.patterns`)."""
    by_meaning = [(any_value_meaning(FILL_TYPE, classes, wanted), name) for name, wanted in AREA_PATTERNS.items()]
    pattern: Expression = ["case",
                           *(part for condition, name in by_meaning for part in (condition, name)),
                           classes.is_one_of(("UNSARE",)), "pattern-unsurveyed",
                           classes.is_one_of(("MARCUL",)), "pattern-mariculture",
                           "pattern-traffic-zone"]
    return {"id": "area-patterns", "source": SOURCE, "source-layer": "area_common_a", "type": "fill",
            "filter": ["any", *(condition for condition, _ in by_meaning),
                       classes.is_one_of(("UNSARE", "MARCUL", "TSEZNE"))],
            "paint": {"fill-pattern": pattern}}


def outline_layers(palette: Palette, classes: Classes) -> list[Json]:
    """Area outlines: regulated areas magenta and dashed, channels grey and dashed, dangers dotted, the rest
    black; an outline the core calls conspicuous drawn heavier."""
    layer = {"source": SOURCE, "source-layer": "area_common_l", "type": "line", "layout": {"line-join": "round"}}
    conspicuous = any_value_meaning(LINE_TYPE, classes, CONSPICUOUS_OUTLINES)
    return [
        {**layer, "id": "outline-regulated", "filter": classes.is_one_of(REGULATED_OUTLINES),
         "paint": {"line-color": palette.magenta, "line-width": 1.2, "line-dasharray": [4, 2]}},
        {**layer, "id": "outline-channel", "filter": classes.is_one_of(CHANNEL_OUTLINES),
         "paint": {"line-color": palette.outline, "line-width": 1.0, "line-dasharray": [4, 2]}},
        {**layer, "id": "outline-danger", "filter": classes.is_one_of(DANGER_OUTLINES),
         "paint": {"line-color": palette.chart_black, "line-width": 1.0, "line-dasharray": [1, 1.5]}},
        {**layer, "id": "outline-structure",
         "filter": ["!", classes.is_one_of(REGULATED_OUTLINES + CHANNEL_OUTLINES + DANGER_OUTLINES)],
         "paint": {"line-color": palette.chart_black, "line-width": ["case", conspicuous, 1.6, 0.7]}},
    ]


def line_layers(palette: Palette, classes: Classes) -> list[Json]:
    """Line features: the coastline heaviest, shoreline constructions black (dashed where the core says their line
    is uncertain or they are under water at times), depth contours quiet, cables, pipes and routes magenta, rivers
    blue."""
    layer = {"source": SOURCE, "source-layer": "line_common_ml", "type": "line",
             "layout": {"line-join": "round", "line-cap": "round"}}
    special = COAST_LINES + MAGENTA_LINES + QUIET_LINES + WATER_LINES + ("SLCONS", "OBSTRN")
    dashed_shoreline = any_value_meaning(LINE_CATEGORY, classes, DASHED_SHORELINES)
    return [
        {**layer, "id": "line-quiet", "filter": classes.is_one_of(QUIET_LINES),
         "paint": {"line-color": palette.outline, "line-width": 0.7}},
        {**layer, "id": "line-water", "filter": classes.is_one_of(WATER_LINES),
         "paint": {"line-color": palette.very_shallow, "line-width": 1.2}},
        {**layer, "id": "line-mariners", "filter": classes.is_one_of(MAGENTA_LINES),
         "paint": {"line-color": palette.magenta, "line-width": 1.1, "line-dasharray": [5, 2]}},
        {**layer, "id": "line-danger", "filter": classes.is_one_of(("OBSTRN",)),
         "paint": {"line-color": palette.chart_black, "line-width": 1.0, "line-dasharray": [1, 1.5]}},
        {**layer, "id": "line-shoreline-uncovering", "filter": dashed_shoreline,
         "paint": {"line-color": palette.chart_black, "line-width": 1.0, "line-dasharray": [3, 2]}},
        {**layer, "id": "line-shoreline",
         "filter": ["all", classes.is_one_of(("SLCONS",)), ["!", dashed_shoreline]],
         "paint": {"line-color": palette.chart_black, "line-width": 1.1}},
        {**layer, "id": "line-coast", "filter": classes.is_one_of(COAST_LINES),
         "paint": {"line-color": palette.chart_black,
                   "line-width": ["case", any_value_meaning(LINE_CATEGORY, classes, THIN_COASTS), 0.9, 1.4]}},
        {**layer, "id": "line-other", "filter": ["!", classes.is_one_of(special)],
         "paint": {"line-color": palette.chart_black, "line-width": 0.9}},
    ]


# ---------------------------------------------------------------------------------------------------------------
# Symbols.

def icon_image(classes: Classes) -> Expression:
    """The sprite of a point feature by its class and icon category (a class without a rule has category -1),
    else the sheet's generic point."""
    from qorvel.view import symbols

    by_category: dict[str, str] = {}
    for (acronym, category), sprite in symbols.icon_symbols().items():
        code = classes.code(acronym)
        if code >= 0:
            by_category[f"{code}:{category}"] = sprite
    # The nature of the seabed is charted as its abbreviation alone (its label), with no mark.
    by_category[f"{classes.code('SBDARE')}:-1"] = ""
    if not by_category:
        return ["literal", symbols.default_icon()]
    key = ["concat", ["to-string", ["get", "OBJL"]], ":", ["to-string", ["get", "CATEGORY"]]]
    return ["match", key, *_pairs(sorted(by_category.items())), symbols.default_icon()]


def _pairs(items: Iterable[tuple[Any, str]]) -> list[Any]:
    flat: list[Any] = []
    for label, value in items:
        flat += [label, value]
    return flat


def marker_layers(palette: Palette) -> list[Json]:
    """An area's symbols at its centre: the first marker, and the restriction marker beside it."""
    layer = {"source": SOURCE, "source-layer": "area_common_m", "type": "symbol"}
    return [
        {**layer, "id": f"marker-{number}", "minzoom": 10,
         "filter": ["!=", ["coalesce", ["get", f"MarkerName{number}"], ""], ""],
         "layout": {"icon-image": ["get", f"MarkerName{number}"], "icon-allow-overlap": False,
                    "icon-offset": [offset, 0], "icon-rotation-alignment": "map",
                    "icon-rotate": ["to-number", ["coalesce", ["get", "ORIENT"], 0]] if number == 1 else 0},
         "paint": {}}
        for number, offset in ((1, 0), (2, 14))
    ]


def light_flare_filter(classes: Classes) -> Expression:
    return ["==", ["get", "OBJL"], classes.code("LIGHTS")]


# ---------------------------------------------------------------------------------------------------------------
# Text.

def label_layer(layer_id: str, source_layer: str, minzoom: int, font: str, size: float, palette: Palette,
                filter_: Expression | None = None, field: Expression | None = None,
                offset: tuple[float, float] = (0, 0), anchor: str = "center") -> Json:
    named = ["!=", ["coalesce", ["get", "OBJNAM"], ""], ""]
    layout: Json = {"text-field": field or ["get", "OBJNAM"], "text-font": [font], "text-size": size,
                    "text-offset": list(offset), "text-anchor": anchor, "text-max-width": 10, "text-optional": True}
    if source_layer.endswith("_label"):
        # An area's one name moves beside its point where a symbol or another name stands on it, rather than
        # being left out.
        del layout["text-offset"], layout["text-anchor"]
        layout.update({"text-variable-anchor": ["center", "top", "bottom", "left", "right"], "text-radial-offset": 0.8})
    return {
        "id": layer_id, "source": SOURCE, "source-layer": source_layer, "type": "symbol", "minzoom": minzoom,
        "filter": ["all", named, filter_] if filter_ else named,
        "layout": layout,
        "paint": {"text-color": palette.text, "text-halo-color": palette.halo, "text-halo-width": 1.2},
    }


# ---------------------------------------------------------------------------------------------------------------
# The style.

def last_zooms(vector_layers: Iterable[Mapping[str, Any]]) -> list[int]:
    """The last zooms the tiles' layers are named for (TileJSON vector_layers), least first; none for tiles
    whose layers bear plain names (archives made before charts ended at their own zoom)."""
    zooms = set()
    for layer in vector_layers:
        named = LAST_ZOOM_LAYER.fullmatch(str(layer.get("id", "")))
        if named is not None:
            zooms.add(int(named[2]))
    return sorted(zooms)


@dataclass(frozen=True)
class ChartSource:
    """One source of chart tiles: its id in the style, the suffix of its layers' names and its last zoom."""

    id: str
    suffix: str
    maxzoom: int


def chart_sources(maxzoom: int, zooms: Iterable[int]) -> list[ChartSource]:
    sources = [ChartSource(f"{SOURCE}-z{zoom}", f"_z{zoom}", zoom) for zoom in zooms]
    return sources or [ChartSource(SOURCE, "", maxzoom)]


def scamin_filter() -> Expression:
    """A feature with SCAMIN shows from the zoom the tiles carry for it (`minzoom`, reckoned at its own latitude).
    MapLibre evaluates a filter's zoom at the tile's whole zoom; the viewer's page puts the map's own zoom in its
    place whenever the zoom settles, so that the feature appears at its scale and not up to a zoom late."""
    return ["any", ["!", ["has", "minzoom"]], [">=", ["zoom"], ["get", "minzoom"]]]


# A chart layer whose metadata says False here shows its features whatever their SCAMIN: the dangers the mariner
# must see at every scale.
WITHOUT_SCAMIN = "qorvel:scamin"


def for_each_source(layers: list[Json], sources: list[ChartSource]) -> list[Json]:
    """Each chart layer once per source, in place (the coarser charts' first), with the SCAMIN filter unless its
    metadata opts out (`WITHOUT_SCAMIN` False); a layer of another source as it is. Every copy's metadata names the
    layer's own id (`qorvel:layer`) and whether the SCAMIN filter is in it (`qorvel:scamin`)."""
    result: list[Json] = []
    for layer in layers:
        if layer.get("source") != SOURCE:
            result.append(layer)
            continue
        with_scamin = layer.get("metadata", {}).get(WITHOUT_SCAMIN, True) is not False
        shown: Expression | None
        if with_scamin:
            shown = ["all", layer["filter"], scamin_filter()] if "filter" in layer else scamin_filter()
        else:
            shown = layer.get("filter")
        for source in sources:
            copied = copy.deepcopy(layer)
            copied.update({"source": source.id, "source-layer": layer["source-layer"] + source.suffix})
            if shown is not None:
                copied["filter"] = copy.deepcopy(shown)
            if source.suffix:
                copied["id"] = f"{layer['id']}{source.suffix}"
            copied["metadata"] = {"qorvel:layer": layer["id"], "qorvel:scamin": with_scamin}
            result.append(copied)
    return result


def chart_style(palette: str, base_url: str, minzoom: int, maxzoom: int,
                bounds: tuple[float, float, float, float] | None, contours: Contours | None = None,
                resource_folder: str | None = None, tiles_url: str | None = None,
                zooms: Iterable[int] = (), display: Display | None = None,
                viewing: Viewing | None = None) -> dict[str, Any]:
    """The style of the named palette, its tiles, sprites and glyphs under base_url (http://host:port).
    tiles_url names the tiles elsewhere: a z/x/y template ({z}, {x}, {y}), or pmtiles://URL of a PMTiles archive
    that the map reads through the PMTiles protocol. zooms are the last zooms the tiles' layers are named for
    (`last_zooms`): each is a source of its own, which ends there. display says the unit depths are printed in and
    whether shallow water is hatched. viewing says the display (base, standard, all) and the viewing day (none:
    every feature whatever its dates; `qorvel.view.viewing`). KeyError names an unknown palette."""
    colours = palette_named(palette)
    contours = contours or Contours()
    display = display or Display()
    classes = Classes(object_classes(resource_folder or default_resource_folder()))
    base = base_url.rstrip("/")
    sources = chart_sources(maxzoom, zooms)
    chart: dict[str, Json] = {}
    for each in sources:
        source: Json
        if tiles_url is not None and tiles_url.startswith("pmtiles://") and not each.suffix:
            # The archive's own header gives the map its zooms and bounds.
            source = {"type": "vector", "url": tiles_url}
        else:
            # A source of its own zooms asks the PMTiles protocol for tiles by address, as its header ends deeper.
            template = (f"{tiles_url}/{{z}}/{{x}}/{{y}}" if tiles_url is not None and tiles_url.startswith("pmtiles://")
                        else tiles_url or f"{base}/tiles/{{z}}/{{x}}/{{y}}.pbf")
            source = {"type": "vector", "tiles": [template], "minzoom": min(minzoom, each.maxzoom),
                      "maxzoom": each.maxzoom}
            if bounds is not None:
                source["bounds"] = list(bounds)
        chart[each.id] = source
    viewing = viewing or Viewing()
    drawn = chart_layers(colours, contours, classes, display)
    # The date marks under the isolated dangers, which stay over everything else.
    under = next((index for index, layer in enumerate(drawn) if layer["id"] == "isolated-danger"), len(drawn))
    drawn[under:under] = date_mark_layers(colours)
    layers = for_each_source(with_viewing(drawn, viewing, SOURCE), sources)
    return {
        "version": 8,
        "name": f"qorvel chart, {palette}",
        "metadata": {
            "qorvel:palette": palette,
            "qorvel:contours": {"shallow": contours.shallow, "safety": contours.safety, "deep": contours.deep,
                                "safetydepth": contours.sounding_depth},
            "qorvel:display": {"units": display.units, "shallowpattern": display.shallow_pattern},
            "qorvel:viewing": {"display": viewing.display,
                               "date": viewing.day.isoformat() if viewing.day is not None else None},
            # Each unit's abbreviation and length in metres, for the page's settings panel.
            "qorvel:units": {unit.name: [unit.abbreviation, unit.metres] for unit in DEPTH_UNITS.values()},
            "qorvel:classes": {str(code): [acronym, name] for acronym, (code, name) in classes.classes.items()},
            # What a field holds where the cell gives no value: the page shows it as not given.
            "qorvel:not-given": {"DRVAL1": _qorvel_core.DEPTH_RANGE_NOT_GIVEN,
                                 "DRVAL2": _qorvel_core.DEPTH_RANGE_NOT_GIVEN},
            "qorvel:lights": light_sector_colours(colours),
            "qorvel:chart-sources": {each.id: each.suffix for each in sources},
        },
        "sources": {**chart,
                    SECTORS: {"type": "geojson", "data": {"type": "FeatureCollection", "features": []}}},
        "sprite": f"{base}/sprites/{palette}",
        "glyphs": f"{base}/glyphs/{{fontstack}}/{{range}}.pbf",
        "layers": layers,
    }


def date_mark_layers(palette: Palette) -> list[Json]:
    """The marks of a feature that depends on the date (it has DATSTA, DATEND, PERSTA or PEREND): a small clock
    beside a point and at an area's centre, and a magenta dotted line beside a line and an area's edge (beside,
    not on it: a magenta limit or route would hide dots of its own colour)."""
    dated = date_dependent()
    dotted = {"line-color": palette.magenta, "line-width": 2.4, "line-dasharray": [0.1, 2.4], "line-offset": 4}
    clock = {"icon-image": DATE_MARK, "icon-allow-overlap": True, "icon-ignore-placement": True}
    line = {"source": SOURCE, "type": "line", "filter": dated, "layout": {"line-cap": "round", "line-join": "round"},
            "paint": dotted}
    symbol = {"source": SOURCE, "type": "symbol", "filter": dated, "paint": {}}
    return [
        {**line, "id": "date-mark-lines", "source-layer": "line_common_ml"},
        {**line, "id": "date-mark-outlines", "source-layer": "area_common_l"},
        {**line, "id": "date-mark-areas", "source-layer": "area_common_a"},
        {**line, "id": "date-mark-obstructions", "source-layer": "area_obstrn"},
        # Up and to the right of the point's symbol, clear of the symbol of most aids.
        {**symbol, "id": "date-mark-points", "source-layer": "point_common_icon",
         "layout": {**clock, "icon-offset": [12, -14]}},
        {**symbol, "id": "date-mark-area-centres", "source-layer": "area_common_m", "minzoom": 10,
         "layout": {**clock, "icon-offset": [0, -16]}},
    ]


def light_sector_colours(palette: Palette) -> dict[str, str]:
    """The colour of a sector light's arc by its icon category: the colour the core draws its flare in. Its keys
    are every sector light's category, which the page reads from the style's metadata."""
    return {str(entry["category"]): palette.colours.get(entry["flare_colour"], palette.magenta)
            for entry in _qorvel_core.light_categories() if entry["group"] == "sector"}


def sector_layers(palette: Palette) -> list[Json]:
    arc = ["==", ["get", "part"], "arc"]
    colours = light_sector_colours(palette)
    return [
        {"id": "light-sector-legs", "source": SECTORS, "type": "line", "filter": ["==", ["get", "part"], "leg"],
         "paint": {"line-color": palette.chart_black, "line-width": 0.8, "line-dasharray": [4, 3]}},
        {"id": "light-sector-arcs-casing", "source": SECTORS, "type": "line", "filter": arc,
         "layout": {"line-cap": "butt"}, "paint": {"line-color": palette.chart_black, "line-width": 5}},
        {"id": "light-sector-arcs", "source": SECTORS, "type": "line", "filter": arc,
         "layout": {"line-cap": "butt"},
         "paint": {"line-color": ["match", ["to-string", ["get", "CATEGORY"]], *_pairs(sorted(colours.items())),
                                  palette.magenta],
                   "line-width": 3}},
    ]


# The sprite that underlines a drying height, stretched to its figure's width.
UNDERLINE = "sounding-underline"
SHALLOW_PATTERN = "pattern-shallow"


def safety_layers(palette: Palette, contours: Contours, display: Display) -> list[Json]:
    """What moves with the safety contour: the hatching of the water shallower than it (shown where the mariner
    asks) and the contour itself, bold, along the edges between depth areas."""
    shallow = shallow_water_filter(contours.safety)
    visibility = "visible" if display.shallow_pattern else "none"
    return [
        {"id": "shallow-pattern", "source": SOURCE, "source-layer": "area_depare", "type": "fill",
         "filter": shallow, "layout": {"visibility": visibility}, "paint": {"fill-pattern": SHALLOW_PATTERN}},
        {"id": "shallow-pattern-dredged", "source": SOURCE, "source-layer": "area_drgare", "type": "fill",
         "filter": shallow, "layout": {"visibility": visibility}, "paint": {"fill-pattern": SHALLOW_PATTERN}},
    ]


def safety_contour_layer(palette: Palette, contours: Contours) -> Json:
    return {"id": "safety-contour", "source": SOURCE, "source-layer": "line_depth_edge", "type": "line",
            "metadata": {ALWAYS_SHOWN: True},
            "filter": safety_contour_filter(contours.safety),
            "layout": {"line-join": "round", "line-cap": "round"},
            "paint": {"line-color": palette.safety_contour, "line-width": 2.2}}


def depth_text_layers(palette: Palette, contours: Contours, classes: Classes, display: Display) -> list[Json]:
    """Soundings (drying heights underlined, as charts print them) and the depth contours' values along them,
    in the mariner's unit."""
    underlined = drying(["get", "DEPTH"])
    return [
        {"id": "contour-labels", "source": SOURCE, "source-layer": "line_common_ml", "type": "symbol", "minzoom": 12,
         "filter": ["all", ["==", ["get", "OBJL"], classes.code("DEPCNT")], ["has", "VALDCO"]],
         "layout": {"symbol-placement": "line", "symbol-spacing": 350, "text-field":
                    depth_text(["get", "VALDCO"], display.unit), "text-font": [FONT], "text-size": 10,
                    "text-max-angle": 30, "text-padding": 2},
         "paint": {"text-color": palette.sounding, "text-halo-color": palette.halo, "text-halo-width": 1.2}},
        {"id": "soundings", "source": SOURCE, "source-layer": "point_soundg", "type": "symbol",
         "layout": {"text-field": sounding_text(display.unit), "text-font": [FONT], "text-size": 11,
                    "text-allow-overlap": False, "text-padding": 1,
                    "icon-image": ["case", underlined, UNDERLINE, ""], "icon-text-fit": "width",
                    "icon-text-fit-padding": [0, 1, 0, 1]},
         "paint": {"text-color": sounding_colour(palette, contours.sounding_depth),
                   "text-halo-color": palette.halo, "text-halo-width": 0.8}},
    ]


# The pattern over a chart drawn past twice its compilation scale.
OVERSCALE_PATTERN = "pattern-overscale"
# The tiles' layers of each chart's share of the place (with its compilation scale, `cscale`, and the zoom from which
# it is drawn past twice that scale at its latitude, `overzoom`) and of the lines where a chart meets a more
# detailed one.
CHART_SHARE = "chart_share"
SCALE_BOUNDARY = "scale_boundary"


def overscale_filter() -> Expression:
    """A chart's share from the zoom where the display passes twice its scale. The page puts the map's own zoom in
    place of the filter's, as in SCAMIN's (the layer keeps `qorvel:scamin`), so that the pattern appears at that
    scale and not up to a zoom late."""
    return ["all", ["has", "overzoom"], [">=", ["zoom"], ["get", "overzoom"]]]


def scale_layers(palette: Palette) -> list[Json]:
    """What the display scale says of the charts: each chart's share, unseen, for the page to find the chart at the
    screen's centre and its scale; the over-scale pattern of vertical lines over a chart's share past twice its
    scale; and the line where a chart meets a more detailed one (the scale boundary)."""
    share = {"source": SOURCE, "source-layer": CHART_SHARE, "type": "fill"}
    return [
        {**share, "id": "chart-shares", "paint": {"fill-color": palette.no_data, "fill-opacity": 0}},
        {**share, "id": "overscale-pattern", "filter": overscale_filter(),
         "paint": {"fill-pattern": OVERSCALE_PATTERN, "fill-antialias": False}},
        {"id": "scale-boundary", "source": SOURCE, "source-layer": SCALE_BOUNDARY, "type": "line",
         "layout": {"line-join": "miter", "line-cap": "butt"},
         "paint": {"line-color": palette.outline, "line-width": 2.0}},
    ]


def light_description_layer(palette: Palette, classes: Classes) -> Json:
    """A light's character, colour, period, height and range (Fl(2)R.6s13m7M) beside it, at the scales it is read
    at; the lights of one position share one text, as MapLibre shows one of several equal texts at a point."""
    return {"id": "light-description", "source": SOURCE, "source-layer": "point_common_icon", "type": "symbol",
            "minzoom": 12,
            "filter": ["all", light_flare_filter(classes), ["has", "LIGHT_DESCRIPTION"]],
            "layout": {"text-field": ["get", "LIGHT_DESCRIPTION"], "text-font": [FONT], "text-size": 10,
                       # One place only: a text that could move aside would show once per sector.
                       "text-anchor": "top-left", "text-offset": [0.9, 0.3], "text-optional": True},
            "paint": {"text-color": palette.text, "text-halo-color": palette.halo, "text-halo-width": 1.2}}


def isolated_danger_layer(contours: Contours) -> Json:
    """The isolated-danger symbol over a danger shallower than the safety contour in water deeper than it: over
    everything else and at every scale, whatever the feature's SCAMIN."""
    return {"id": "isolated-danger", "source": SOURCE, "source-layer": "point_common_icon", "type": "symbol",
            "metadata": {WITHOUT_SCAMIN: False, ALWAYS_SHOWN: True},
            "filter": isolated_danger_filter(contours.safety),
            "layout": {"icon-image": ISOLATED_DANGER, "icon-allow-overlap": True, "icon-ignore-placement": True},
            "paint": {}}


ISOLATED_DANGER = "ISODGR51"


def chart_layers(palette: Palette, contours: Contours, classes: Classes,
                 display: Display | None = None) -> list[Json]:
    display = display or Display()
    icon_layer = {"source": SOURCE, "source-layer": "point_common_icon", "type": "symbol"}
    lights = light_flare_filter(classes)
    return [
        {"id": "background", "type": "background", "paint": {"background-color": palette.no_data}},
        {"id": "depth-areas", "source": SOURCE, "source-layer": "area_depare", "type": "fill",
         "paint": {"fill-color": depth_colour(palette, contours), "fill-antialias": False}},
        {"id": "dredged-areas", "source": SOURCE, "source-layer": "area_drgare", "type": "fill",
         "paint": {"fill-color": depth_colour(palette, contours), "fill-antialias": False}},
        *safety_layers(palette, contours, display),
        {"id": "dredged-outline", "source": SOURCE, "source-layer": "area_drgare", "type": "line",
         "paint": {"line-color": palette.outline, "line-width": 0.8, "line-dasharray": [4, 2]}},
        {"id": "land", "source": SOURCE, "source-layer": "area_lndare", "type": "fill",
         "paint": {"fill-color": palette.land, "fill-antialias": False}},
        {"id": "area-fills", "source": SOURCE, "source-layer": "area_common_a", "type": "fill",
         "paint": {"fill-color": area_fill_colour(palette, classes), "fill-opacity": area_fill_opacity(classes)}},
        area_pattern_layer(classes),
        {"id": "obstruction-areas", "source": SOURCE, "source-layer": "area_obstrn", "type": "fill",
         "paint": {"fill-color": palette.very_shallow, "fill-opacity": 0.6}},
        {"id": "obstruction-outline", "source": SOURCE, "source-layer": "area_obstrn", "type": "line",
         "paint": {"line-color": palette.chart_black, "line-width": 1.0, "line-dasharray": [1, 1.5]}},
        *outline_layers(palette, classes),
        *line_layers(palette, classes),
        safety_contour_layer(palette, contours),
        {"id": "land-outline", "source": SOURCE, "source-layer": "area_lndare", "type": "line",
         "paint": {"line-color": palette.chart_black, "line-width": 0.6}},
        *scale_layers(palette),
        *depth_text_layers(palette, contours, classes, display),
        *marker_layers(palette),
        *sector_layers(palette),
        # Lights first, so that the aid they stand on is drawn over their flare.
        {**icon_layer, "id": "light-flares", "filter": lights,
         "layout": {"icon-image": icon_image(classes), "icon-allow-overlap": True, "icon-ignore-placement": True},
         "paint": {}},
        {**icon_layer, "id": "point-symbols", "filter": ["!", lights],
         "layout": {"icon-image": icon_image(classes), "icon-allow-overlap": True,
                    "symbol-sort-key": ["get", "OBJL"]},
         "paint": {}},
        # Area names from the tiles' points of names, one inside each area, so that a name is printed once
        # however many tiles the area reaches; the largest areas come first where names would meet.
        label_layer("water-names", "area_common_a_label", 11, FONT_ITALIC, 12, palette,
                    filter_=classes.is_one_of(("SEAARE",))),
        label_layer("land-names", "area_lndare_label", 12, FONT, 11, palette),
        label_layer("place-names", "area_common_a_label", 13, FONT, 10, palette,
                    filter_=classes.is_one_of(("BUAARE", "LNDRGN"))),
        label_layer("point-names", "point_common_icon", 15, FONT, 10, palette,
                    filter_=["!", classes.is_one_of(("LIGHTS",))], field=point_label(classes, display.unit),
                    offset=(0.9, 0), anchor="left"),
        light_description_layer(palette, classes),
        isolated_danger_layer(contours),
    ]
