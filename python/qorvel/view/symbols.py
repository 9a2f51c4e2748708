"""The chart's point symbols and area markers, drawn here, as MapLibre sprite sheets.

Every icon category the point rules give and every marker name the area rules give has a picture in the
usual paper-chart forms: buoys as small tilted silhouettes by their shape over a position circle, coloured in
their bands; beacons upright; topmarks; lights as a flare in their colour; wrecks, rocks and obstructions;
landmarks; the mariner's areas in magenta. Each picture is described by a `Symbol` and drawn from it, so that
categories which mean the same thing share one picture, and each palette gives its own sheet.

The position a symbol stands for is the middle of its image, so that the style anchors every icon at its
centre: a buoy's image is as tall again below its position circle as the buoy stands above it.
"""

from __future__ import annotations

import functools
import io
import math
from collections.abc import Callable, Iterable
from dataclasses import dataclass, field

from PIL import Image, ImageDraw

import _qorvel_core

from qorvel.view.palette import Palette, palette_named
from qorvel.view.patterns import date_mark_image, pattern_images, underline_image
from qorvel.view.viewing import DATE_MARK

# S-57 COLOUR codes the pictures name.
WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GREY, BROWN, AMBER, VIOLET, ORANGE, MAGENTA, PINK = range(1, 14)

# COLPAT codes: how several colours are laid out on a body.
HORIZONTAL, VERTICAL, DIAGONAL, SQUARED, STRIPES, BORDER = range(1, 7)

# Drawn this many times larger than they are shown, then reduced, for smooth edges.
_SUPERSAMPLE = 4
# A floating aid leans this many degrees to the right, as on a paper chart.
_TILT = 15.0


@dataclass(frozen=True)
class Symbol:
    """One picture: what it shows and how it is coloured.

    kind is what is drawn (buoy, beacon, topmark, daymark, light, landmark, wreck, rock, obstruction, ...);
    shape is the S-57 shape code where the kind has one (BOYSHP, BCNSHP, TOPSHP, CATLMK); colours the COLOUR
    codes top to bottom (or left to right); pattern the COLPAT code; variant what the kind further tells
    (a cardinal's quarter, a conspicuous landmark, a light's range ...).
    """

    kind: str
    shape: int = 0
    colours: tuple[int, ...] = ()
    pattern: int = 0
    variant: str = ""

    @property
    def name(self) -> str:
        """The sprite's name: the description itself, so that equal pictures are drawn once."""
        parts = [self.kind]
        if self.shape:
            parts.append(f"s{self.shape}")
        if self.colours:
            parts.append("c" + "_".join(str(colour) for colour in self.colours))
        if self.pattern:
            parts.append(f"p{self.pattern}")
        if self.variant:
            parts.append(self.variant)
        return "-".join(parts)


# ---------------------------------------------------------------------------------------------------------
# From the rules' categories to pictures.

# The column each kind of aid reads its shape from.
_SHAPE_COLUMNS = ("BOYSHP", "BCNSHP", "TOPSHP", "CATLMK")


def _codes(text: str) -> tuple[int, ...]:
    return tuple(int(part) for part in text.split(",") if part.strip().isdigit())


def _cell(columns: list[str], cells: list[str], column: str) -> str:
    return cells[columns.index(column)] if column in columns else ""


def _first_rows(rows: list[tuple[list[str], int]]) -> dict[int, list[str]]:
    """The cells of the first row that gives each category (a category below 0 is no category)."""
    first: dict[int, list[str]] = {}
    for cells, category in rows:
        if category >= 0 and category not in first:
            first[category] = cells
    return first


# Colours an aid has when its row names none, by what the class means.
_CARDINAL_COLOURS = {"1": (BLACK, YELLOW), "2": (BLACK, YELLOW, BLACK), "3": (YELLOW, BLACK),
                     "4": (YELLOW, BLACK, YELLOW)}
_CLASS_COLOURS: dict[str, tuple[int, ...]] = {
    "BOYISD": (BLACK, RED, BLACK), "BCNISD": (BLACK, RED, BLACK), "BOYSAW": (RED, WHITE), "BCNSAW": (RED, WHITE),
    "BOYSPP": (YELLOW,), "BCNSPP": (YELLOW,), "BOYINB": (YELLOW,), "BOYCAR": (YELLOW, BLACK),
    "BCNCAR": (YELLOW, BLACK),
}
# Lateral marks without a colour of their own, by CATLAM: port and starboard as in region A.
_LATERAL_COLOURS = {"1": (RED,), "2": (GREEN,), "3": (GREEN, RED, GREEN), "4": (RED, GREEN, RED)}


def _aid_colours(acronym: str, columns: list[str], cells: list[str]) -> tuple[int, ...]:
    colours = _codes(_cell(columns, cells, "COLOUR"))
    if colours:
        return colours
    if acronym in ("BOYCAR", "BCNCAR") and _cell(columns, cells, "CATCAM") in _CARDINAL_COLOURS:
        return _CARDINAL_COLOURS[_cell(columns, cells, "CATCAM")]
    if acronym in ("BOYLAT", "BCNLAT"):
        return _LATERAL_COLOURS.get(_cell(columns, cells, "CATLAM"), ())
    return _CLASS_COLOURS.get(acronym, ())


def _number(text: str) -> int:
    return int(text) if text.isdigit() else 0


def _table_symbol(acronym: str, columns: list[str], cells: list[str], category: int) -> Symbol:
    """The picture a table row describes: the shape, colours and pattern its cells ask for."""
    colours = _aid_colours(acronym, columns, cells)
    pattern = _number(_cell(columns, cells, "COLPAT").split(",")[0])
    if acronym.startswith("BOY"):
        shape = _number(_cell(columns, cells, "BOYSHP")) or _DEFAULT_BUOY_SHAPES.get(acronym, 4)
        return Symbol("buoy", shape, colours, pattern)
    if acronym.startswith("BCN"):
        shape = _number(_cell(columns, cells, "BCNSHP")) or _DEFAULT_BEACON_SHAPES.get(acronym, 3)
        catlam = _cell(columns, cells, "CATLAM")
        variant = {"1": "port", "2": "starboard"}.get(catlam, "") if shape == 2 else ""
        return Symbol("beacon", shape, colours, pattern, variant)
    if acronym == "LITFLT":
        return Symbol("light_float", 0, colours)
    if acronym == "LITVES":
        return Symbol("light_vessel", 0, colours)
    if acronym == "DAYMAR":
        return Symbol("daymark", _number(_cell(columns, cells, "TOPSHP")), colours, pattern)
    if acronym == "TOPMAR":
        return Symbol("topmark", _number(_cell(columns, cells, "TOPSHP")), colours or (BLACK,), pattern)
    if acronym == "LNDMRK":
        return _landmark_symbol(columns, cells)
    return _other_symbol(acronym, category)


_DEFAULT_BUOY_SHAPES = {"BOYSPP": 3, "BOYCAR": 4, "BOYISD": 4, "BOYSAW": 3, "BOYINB": 7, "BOYLAT": 4}
_DEFAULT_BEACON_SHAPES = {"BCNSPP": 1, "BCNLAT": 1}

# FUNCTN codes that make a landmark a place of worship.
_WORSHIP = {"20": "church", "21": "church", "22": "temple", "23": "temple", "24": "temple", "25": "temple",
            "26": "mosque", "27": "mosque"}


def _landmark_symbol(columns: list[str], cells: list[str]) -> Symbol:
    catlmk = _number(_cell(columns, cells, "CATLMK").split(",")[0])
    function = _cell(columns, cells, "FUNCTN").split(",")[0]
    conspicuous = _cell(columns, cells, "CONVIS") == "1"
    variant = "conspicuous" if conspicuous else ""
    if function in _WORSHIP:
        variant = "-".join(part for part in (_WORSHIP[function], variant) if part)
    elif function == "33":
        variant = "-".join(part for part in ("light", variant) if part)
    colours = _codes(_cell(columns, cells, "COLOUR"))
    pattern = _number(_cell(columns, cells, "COLPAT"))
    return Symbol("landmark", catlmk, colours, pattern, variant)


# How each category the core names for the other point classes is drawn, by what the core says it means.
_OTHER_PICTURES: dict[str, dict[str, Symbol]] = {
    "BUISGL": {"building": Symbol("building"), "church": Symbol("building", variant="church"),
               "temple": Symbol("building", variant="temple"), "mosque": Symbol("building", variant="mosque"),
               "conspicuous church": Symbol("building", variant="church-conspicuous"),
               "conspicuous temple": Symbol("building", variant="temple-conspicuous"),
               "conspicuous mosque": Symbol("building", variant="mosque-conspicuous"),
               "conspicuous building": Symbol("building", variant="conspicuous"),
               "light support": Symbol("building", variant="light"), "station": Symbol("building", variant="station"),
               "conspicuous station": Symbol("building", variant="station-conspicuous")},
    "CHKPNT": {"checkpoint": Symbol("checkpoint"), "customs": Symbol("checkpoint", variant="customs"),
               "other": Symbol("checkpoint")},
    "CURENT": {"direction unknown": Symbol("current", variant="unknown"), "oriented": Symbol("current")},
    "DAMCON": {"flood barrage": Symbol("dam")},
    "DISMAR": {"not installed": Symbol("distance_mark"), "installed": Symbol("distance_mark", variant="installed"),
               "installed, other units": Symbol("distance_mark", variant="installed")},
    "FSHFAC": {"trap, weir or tunny net": Symbol("fishing", variant="trap"),
               "fishing stake": Symbol("fishing", variant="stake"), "other": Symbol("fishing")},
    "HRBFAC": {"harbour": Symbol("harbour"), "fishing harbour": Symbol("harbour", variant="fishing"),
               "RoRo terminal": Symbol("harbour", variant="roro"), "marina": Symbol("harbour", variant="marina")},
    "MORFAC": {"mooring buoy, spherical": Symbol("mooring", 3, (YELLOW,), variant="buoy"),
               "mooring buoy, barrel": Symbol("mooring", 6, (YELLOW,), variant="buoy"),
               "mooring buoy": Symbol("mooring", 6, (YELLOW,), variant="buoy"),
               "dolphin": Symbol("mooring", variant="dolphin"),
               "deviation dolphin": Symbol("mooring", variant="deviation_dolphin"),
               "bollard or post": Symbol("mooring", variant="bollard")},
    "NEWOBJ": {"symbol instructed": Symbol("new_object", variant="instructed"), "other": Symbol("new_object")},
    "PRDARE": {"other": Symbol("production"),
               "conspicuous refinery": Symbol("production", variant="refinery-conspicuous"),
               "conspicuous tank farm": Symbol("production", variant="tanks-conspicuous"),
               "conspicuous wind farm": Symbol("production", variant="wind-conspicuous")},
    "RADSTA": {"radar station": Symbol("radar_station"), "ramark": Symbol("radar_station", variant="ramark")},
    "RDOCAL": {"direction unknown": Symbol("calling_in", variant="unknown"),
               "one way": Symbol("calling_in", variant="one_way"),
               "two ways": Symbol("calling_in", variant="two_way")},
    "RCTLPT": {"oriented": Symbol("track_arrow", variant="one_way"),
               "direction unknown": Symbol("track_arrow", variant="unknown")},
    "SLCONS": {"other": Symbol("shoreline_construction"), "pier": Symbol("shoreline_construction", variant="pier")},
    "SILTNK": {"silo": Symbol("tank", variant="silo"), "conspicuous silo": Symbol("tank", variant="silo-conspicuous"),
               "tank": Symbol("tank"), "conspicuous tank": Symbol("tank", variant="conspicuous"),
               "grain elevator": Symbol("tank", variant="elevator"),
               "water tower": Symbol("tank", variant="water_tower"),
               "conspicuous grain elevator": Symbol("tank", variant="elevator-conspicuous"),
               "conspicuous water tower": Symbol("tank", variant="water_tower-conspicuous")},
    "VEGATN": {"other": Symbol("vegetation"), "tree or wood": Symbol("vegetation", variant="tree"),
               "mangrove": Symbol("vegetation", variant="mangrove")},
    "TS_FEB": {"unknown": Symbol("tidal_stream", variant="unknown"),
               "current": Symbol("tidal_stream", variant="current"), "ebb": Symbol("tidal_stream", variant="ebb"),
               "flood": Symbol("tidal_stream", variant="flood")},
}


@functools.lru_cache(maxsize=1)
def _other_point_meanings() -> dict[str, dict[int, str]]:
    return _qorvel_core.other_point_category_meanings()


def _other_symbol(acronym: str, category: int) -> Symbol:
    """The picture of a category of the other point classes (buildings, tanks, moorings, ...), by what the core
    says it means; the default point where no picture is known, which the tests do not allow."""
    meaning = _other_point_meanings().get(acronym, {}).get(category, "")
    return _OTHER_PICTURES.get(acronym, {}).get(meaning, DEFAULT_SYMBOL)


# How each group of lights the core names is drawn: a flare, longer for 10 miles or more, with an arc for a
# sector light; a bar for a strip light; rays for a flood light or spotlight.
_LIGHT_VARIANTS = {"short range": "", "10 miles or more": "major", "sector": "sector", "strip": "strip",
                   "flood": "flood"}


def _light_symbols() -> dict[int, Symbol]:
    """Each light category's picture: its group's form in the colour the core draws its flare in."""
    return {entry["category"]: Symbol("light", colours=(entry["flare_colour"],),
                                      variant=_LIGHT_VARIANTS[entry["group"]])
            for entry in _qorvel_core.light_categories()}


_ISOLATED_DANGER = Symbol("isolated_danger")


# How each thing the core says of a danger's category is drawn.
_DANGER_PICTURES: dict[str, dict[str, Symbol]] = {
    "OBSTRN": {"ground tackle": Symbol("obstruction", variant="ground_tackle"),
               "floating": Symbol("obstruction", variant="floating"),
               "foul ground": Symbol("obstruction", variant="foul"), "unsounded": Symbol("obstruction"),
               "unsounded, covers and uncovers": Symbol("obstruction", variant="covers"),
               "unsounded, dries": Symbol("obstruction", variant="dries"),
               "sounded, water level unknown": Symbol("obstruction", variant="depth"),
               "sounded": Symbol("obstruction", variant="depth"),
               "sounded, deeper than 20 m or always under water": Symbol("obstruction", variant="deep"),
               "sounded, covers and uncovers": Symbol("obstruction", variant="covers"),
               "sounded, dries": Symbol("obstruction", variant="dries")},
    "UWTROC": {"sounded": Symbol("rock", variant="depth"), "sounded, deeper than 20 m": Symbol("rock", variant="deep"),
               "dries": Symbol("rock", variant="dries"), "isolated danger": _ISOLATED_DANGER,
               "always under water": Symbol("rock"), "covers and uncovers": Symbol("rock", variant="covers")},
    "WRECKS": {"nothing known": Symbol("wreck"), "remains": Symbol("wreck", variant="remains"),
               "isolated danger": _ISOLATED_DANGER, "sounded, less than 30 m": Symbol("wreck", variant="dangerous"),
               "sounded, 30 m or more": Symbol("wreck", variant="deep"),
               "showing hull or mast": Symbol("wreck", variant="hull"),
               "not dangerous, depth unknown": Symbol("wreck", variant="not_dangerous"),
               "dangerous, depth unknown": Symbol("wreck", variant="dangerous"),
               "sounded, doubtful": Symbol("wreck", variant="doubtful")},
}


def _danger_symbols() -> dict[str, dict[int, Symbol]]:
    """Each danger category's picture, by what the core says the category means (the default point where no
    picture is known, which the tests do not allow)."""
    return {acronym: {category: _DANGER_PICTURES.get(acronym, {}).get(meaning, DEFAULT_SYMBOL)
                      for category, meaning in meanings.items()}
            for acronym, meanings in _qorvel_core.danger_category_meanings().items()}


# The shapes of the S-57 list (TOPSHP 33: other shape) that the topmark and daymark pictures draw; a shape the
# list does not name is drawn as other shape.
_LAST_SHAPE = 33
# A coloured topmark whose shape the rule does not tell is drawn as the lateral mark of its colour: a red can,
# a green cone.
_LATERAL_SHAPES = {RED: 5, GREEN: 1}
# A daymark the rule gives for several shapes is drawn as a square board.
_SQUARE_BOARD = 19


def _drawn_shape(shape: int) -> int:
    return shape if 1 <= shape <= _LAST_SHAPE else _LAST_SHAPE


def _topmark_symbols() -> dict[int, Symbol]:
    """Each category the topmark rule gives after its first table: the shape and colour of the first way the core
    says it is given, drawn as on a floating aid where that way is one."""
    symbols: dict[int, Symbol] = {}
    for row in _qorvel_core.mark_shape_categories()["TOPMAR"]:
        colour = row["colour"] or BLACK
        shape = _LATERAL_SHAPES[colour] if row["shape"] == 0 else _drawn_shape(row["shape"])
        symbols.setdefault(row["category"], Symbol("topmark", shape, (colour,),
                                                   variant="floating" if row["on_floating_aid"] else ""))
    return symbols


def _daymark_symbols() -> dict[int, Symbol]:
    """Each category the daymark rule gives by shape alone: the shape it stands for, a square board where it stands
    for several, other shape for any shape no other category takes."""
    shapes: dict[int, list[int]] = {}
    for row in _qorvel_core.mark_shape_categories()["DAYMAR"]:
        shapes.setdefault(row["category"], []).append(row["shape"])
    return {category: Symbol("daymark", _SQUARE_BOARD if len(given) > 1 else _drawn_shape(given[0]))
            for category, given in shapes.items()}


# Point classes without an icon rule (category -1) whose features a picture tells.
_CLASS_SYMBOLS: dict[str, Symbol] = {
    "PILBOP": Symbol("pilot_boarding"), "ACHBRT": Symbol("anchorage", variant="berth"),
    "ACHARE": Symbol("anchorage"), "BERTHS": Symbol("berth"), "CGUSTA": Symbol("signal_station", variant="coastguard"),
    "RSCSTA": Symbol("signal_station", variant="rescue"), "SISTAT": Symbol("signal_station"),
    "SISTAW": Symbol("signal_station"), "FOGSIG": Symbol("fog_signal"), "RTPBCN": Symbol("radar_transponder"),
    "RDOSTA": Symbol("radio_station"), "RADRFL": Symbol("radar_reflector"), "PILPNT": Symbol("mooring",
                                                                                               variant="pile"),
    "OFSPLF": Symbol("platform"), "PYLONS": Symbol("pylon"), "CRANES": Symbol("crane"),
    "SMCFAC": Symbol("harbour", variant="marina"), "FORSTC": Symbol("fort"), "SPRING": Symbol("spring"),
    "WATTUR": Symbol("water_turbulence"), "MARCUL": Symbol("fishing", variant="farm"),
    "CTNARE": Symbol("caution"), "LNDELV": Symbol("height"), "CTRPNT": Symbol("control_point"),
    "WEDKLP": Symbol("vegetation", variant="kelp"), "GATCON": Symbol("gate"),
}

DEFAULT_SYMBOL = Symbol("point")


def default_icon() -> str:
    """The sprite for a point feature no other symbol fits: a small generic point of interest."""
    return DEFAULT_SYMBOL.name


def icon_rule_tables() -> dict[str, tuple[list[str], list[tuple[list[str], int]]]]:
    """The point icon rules' tables, as the core holds them."""
    return _qorvel_core.icon_rule_tables()


@functools.lru_cache(maxsize=1)
def _icon_pictures() -> dict[tuple[str, int], Symbol]:
    pictures: dict[tuple[str, int], Symbol] = {}
    for acronym, (columns, rows) in icon_rule_tables().items():
        for category, cells in _first_rows(rows).items():
            pictures[(acronym, category)] = _table_symbol(acronym, columns, cells, category)
    for category, symbol in _light_symbols().items():
        pictures[("LIGHTS", category)] = symbol
    for acronym, symbols in _danger_symbols().items():
        for category, symbol in symbols.items():
            pictures[(acronym, category)] = symbol
    for category, symbol in _topmark_symbols().items():
        pictures.setdefault(("TOPMAR", category), symbol)
    for category, symbol in _daymark_symbols().items():
        pictures.setdefault(("DAYMAR", category), symbol)
    for acronym, symbol in _CLASS_SYMBOLS.items():
        pictures[(acronym, -1)] = symbol
    return pictures


def icon_symbols() -> dict[tuple[str, int], str]:
    """The sprite name for each (class acronym, CATEGORY) the point rules give, and (class, -1) for the classes
    without a rule that a symbol tells; any other point takes `default_icon()`."""
    return {key: symbol.name for key, symbol in _icon_pictures().items()}


# Marker names the area rules give (MarkerName1 from src/portrayal/AreaMarkerRules.cpp with the position
# quality markers of SharedRules.cpp; MarkerName2 from src/portrayal/RestrictionMarkers.cpp), with their
# pictures.
_ANCHOR = Symbol("anchorage")
_MARKERS: dict[str, Symbol] = {
    "ACHARE02": Symbol("anchorage", variant="berth"), "ACHARE51": _ANCHOR,
    "BRIDGE01": Symbol("bridge", variant="opening"), "RACNSP01": Symbol("radar_reflector"),
    "INFARE51": Symbol("restriction", variant="information"),
    "TSSLPT51": Symbol("arrow", variant="one_way"), "DWRUTE51": Symbol("arrow", variant="two_way-deep"),
    "TWRTPT52": Symbol("arrow", variant="two_way"), "TWRTPT53": Symbol("arrow", variant="one_way"),
    "TWRDEF51": Symbol("arrow", variant="unknown"),
    "FAIRWY51": Symbol("arrow", variant="one_way-fairway"), "FAIRWY52": Symbol("arrow", variant="two_way-fairway"),
    "FRYARE51": Symbol("ferry"), "FRYARE52": Symbol("ferry", variant="cable"),
    "FSHFAC02": Symbol("fishing", variant="trap"), "FSHFAC03": Symbol("fishing", variant="stake"),
    "GATCON03": Symbol("gate", variant="lock"), "GATCON04": Symbol("gate"),
    "ROLROL01": Symbol("harbour", variant="roro"), "HRBFAC09": Symbol("harbour", variant="fishing"),
    "SMCFAC02": Symbol("harbour", variant="marina"), "CHINFO07": Symbol("harbour"),
    "FLTHAZ02": Symbol("obstruction", variant="floating"), "FOULGND1": Symbol("obstruction", variant="foul"),
    "QUAPOS01": Symbol("position_quality", variant="approximate"),
    "QUAPOS02": Symbol("position_quality", variant="doubtful"),
    "QUAPOS03": Symbol("position_quality", variant="unreliable"),
    "LOWACC03": Symbol("position_quality", variant="low_accuracy"),
    "RFNERY01": Symbol("production", variant="refinery"),
    "RFNERY11": Symbol("production", variant="refinery-conspicuous"),
    "TNKFRM01": Symbol("production", variant="tanks"), "TNKFRM11": Symbol("production", variant="tanks-conspicuous"),
    "WNDFRM51": Symbol("production", variant="wind"), "WNDFRM61": Symbol("production", variant="wind-conspicuous"),
    "QUARRY01": Symbol("production", variant="quarry"), "TMBYRD01": Symbol("production", variant="timber"),
    "RECDEF51": Symbol("track_arrow", variant="unknown"), "RECTRC55": Symbol("track_arrow", variant="two_way"),
    "RECTRC56": Symbol("track_arrow", variant="two_way-leading"),
    "RECTRC57": Symbol("track_arrow", variant="one_way"),
    "RECTRC58": Symbol("track_arrow", variant="one_way-leading"),
    "RCTLPT52": Symbol("track_arrow", variant="one_way"), "RTLDEF51": Symbol("track_arrow", variant="unknown"),
    "FLDSTR01": Symbol("tidal_stream", variant="flood"), "EBBSTR01": Symbol("tidal_stream", variant="ebb"),
    "CURENT01": Symbol("tidal_stream", variant="current"), "CURDEF01": Symbol("tidal_stream", variant="unknown"),
    "ESSARE01": Symbol("restriction", variant="environment"),
    "PSSARE01": Symbol("restriction", variant="sensitive"),
    "ENTRES51": Symbol("restriction", variant="entry"), "ENTRES61": Symbol("restriction", variant="entry-more"),
    "ENTRES71": Symbol("restriction", variant="entry-information"),
    "ACHRES51": Symbol("restriction", variant="anchoring"),
    "ACHRES61": Symbol("restriction", variant="anchoring-more"),
    "ACHRES71": Symbol("restriction", variant="anchoring-information"),
    "FSHRES51": Symbol("restriction", variant="fishing"),
    "FSHRES71": Symbol("restriction", variant="fishing-information"),
    "RSRDEF51": Symbol("restriction"),
    "ISODGR51": _ISOLATED_DANGER,
    # An area of a class no rule portrays: an object unknown to the display.
    "QUESMRK1": Symbol("unknown_object"),
}


def marker_symbols() -> dict[str, str]:
    """Every marker name the area rules give; each has a sprite under that very name."""
    return {name: name for name in _MARKERS}


# ---------------------------------------------------------------------------------------------------------
# Drawing.

Point = tuple[float, float]
Rgba = tuple[int, int, int, int]


def _rgba(hex_colour: str, alpha: int = 255) -> Rgba:
    value = hex_colour.lstrip("#")
    return int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16), alpha


@dataclass
class _Inks:
    """The colours one palette draws with."""

    palette: Palette
    ink: Rgba = field(init=False)
    magenta: Rgba = field(init=False)
    paper: Rgba = field(init=False)

    def __post_init__(self) -> None:
        self.ink = _rgba(self.palette.chart_black)
        self.magenta = _rgba(self.palette.magenta)
        # The light face of a symbol without colours of its own: the paper it is printed on.
        self.paper = _rgba(self.palette.colours[WHITE])

    def colour(self, code: int) -> Rgba:
        return _rgba(self.palette.colours.get(code, self.palette.magenta))


class _Canvas:
    """A picture width x height (in 1x pixels) drawn at ratio and supersampled; (0, 0) is its middle, the
    position the symbol stands for, with y down."""

    def __init__(self, width: int, height: int, ratio: int, inks: _Inks) -> None:
        self.width, self.height, self.ratio, self.inks = width, height, ratio, inks
        self.scale = ratio * _SUPERSAMPLE
        self.image = Image.new("RGBA", (width * self.scale, height * self.scale), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def at(self, point: Point) -> Point:
        return (self.width / 2 + point[0]) * self.scale, (self.height / 2 + point[1]) * self.scale

    def px(self, length: float) -> int:
        return max(1, round(length * self.scale))

    def polygon(self, points: Iterable[Point], fill: Rgba | None, outline: Rgba | None = None,
                width: float = 1.0) -> None:
        corners = [self.at(point) for point in points]
        self.draw.polygon(corners, fill=fill)
        if outline is not None:
            self.draw.line(corners + corners[:1], fill=outline, width=self.px(width), joint="curve")

    def line(self, points: Iterable[Point], colour: Rgba, width: float = 1.0) -> None:
        self.draw.line([self.at(point) for point in points], fill=colour, width=self.px(width), joint="curve")

    def circle(self, centre: Point, radius: float, fill: Rgba | None, outline: Rgba | None = None,
               width: float = 1.0) -> None:
        x, y = self.at(centre)
        r = radius * self.scale
        self.draw.ellipse((x - r, y - r, x + r, y + r), fill=fill, outline=outline,
                          width=self.px(width) if outline is not None else 0)

    def arc(self, centre: Point, radius: float, start: float, end: float, colour: Rgba, width: float = 1.0) -> None:
        x, y = self.at(centre)
        r = radius * self.scale
        self.draw.arc((x - r, y - r, x + r, y + r), start, end, fill=colour, width=self.px(width))

    def dotted_circle(self, centre: Point, radius: float, colour: Rgba, dots: int = 12, size: float = 0.7) -> None:
        for index in range(dots):
            angle = 2 * math.pi * index / dots
            self.circle((centre[0] + radius * math.cos(angle), centre[1] + radius * math.sin(angle)), size, colour)

    def banded(self, upright: list[Point], colours: tuple[int, ...], pattern: int, width: float = 1.0,
               tilt: float = 0.0) -> None:
        """A body filled with its colours laid out by pattern and outlined, turned tilt degrees clockwise about
        the position with its bands."""
        outline = _rotated(upright, tilt) if tilt else upright
        mask = Image.new("L", self.image.size, 0)
        ImageDraw.Draw(mask).polygon([self.at(point) for point in outline], fill=255)
        paint = Image.new("RGBA", self.image.size, (0, 0, 0, 0))
        _paint_pattern(ImageDraw.Draw(paint), self, upright, colours, pattern)
        if tilt:
            paint = paint.rotate(-tilt, resample=Image.Resampling.BICUBIC, center=self.at((0.0, 0.0)))
        self.image.paste(paint, (0, 0), mask)
        self.polygon(outline, None, self.inks.ink, width)

    def finish(self) -> Image.Image:
        # The mean of each square of supersampled pixels: the coverage of an edge becomes its alpha.
        return self.image.reduce(_SUPERSAMPLE)


def _paint_pattern(draw: ImageDraw.ImageDraw, canvas: _Canvas, points: list[Point], colours: tuple[int, ...],
                   pattern: int) -> None:
    inks = canvas.inks
    fills = [inks.colour(code) for code in colours] or [inks.paper]
    left, right = min(x for x, _ in points), max(x for x, _ in points)
    top, bottom = min(y for _, y in points), max(y for _, y in points)
    (x0, y0), (x1, y1) = canvas.at((left, top)), canvas.at((right, bottom))
    count = len(fills)
    if count == 1:
        draw.rectangle((x0, y0, x1, y1), fill=fills[0])
    elif pattern == VERTICAL or pattern == STRIPES:
        for index, fill in enumerate(fills):
            draw.rectangle((x0 + (x1 - x0) * index / count, y0, x0 + (x1 - x0) * (index + 1) / count, y1), fill=fill)
    elif pattern == DIAGONAL:
        step = (x1 - x0) / 3
        draw.rectangle((x0, y0, x1, y1), fill=fills[0])
        for index in range(-8, 8):
            fill = fills[index % count]
            a = x0 + index * step
            draw.polygon([(a, y1), (a + step, y1), (a + step + (y1 - y0), y0), (a + (y1 - y0), y0)], fill=fill)
    elif pattern == SQUARED:
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        for index, box in enumerate(((x0, y0, mx, my), (mx, y0, x1, my), (mx, my, x1, y1), (x0, my, mx, y1))):
            draw.rectangle(box, fill=fills[index % count] if index % 2 == 0 else fills[(index + 1) % count])
    elif pattern == BORDER:
        draw.rectangle((x0, y0, x1, y1), fill=fills[1 % count])
        inset = canvas.px(2.2)
        draw.rectangle((x0 + inset, y0 + inset, x1 - inset, y1 - inset), fill=fills[0])
    else:
        for index, fill in enumerate(fills):
            draw.rectangle((x0, y0 + (y1 - y0) * index / count, x1, y0 + (y1 - y0) * (index + 1) / count), fill=fill)


def _ellipse_points(cx: float, cy: float, rx: float, ry: float, start: float = 0.0, end: float = 360.0,
                    steps: int = 36) -> list[Point]:
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


def _rotated(points: list[Point], degrees: float) -> list[Point]:
    """Points turned clockwise (y down) about the position."""
    a = math.radians(degrees)
    return [(x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)) for x, y in points]


# Buoy bodies upright by BOYSHP, their base on the position circle, in 1x pixels.
def _buoy_body(shape: int) -> list[Point]:
    if shape == 1:  # conical
        return [(-5.0, -2.0), (5.0, -2.0), (0.0, -15.0)]
    if shape == 2:  # can
        return [(-4.5, -2.0), (4.5, -2.0), (4.5, -13.0), (-4.5, -13.0)]
    if shape == 3:  # spherical
        return _ellipse_points(0.0, -7.5, 5.5, 5.5, 90.0, 450.0)
    if shape == 5:  # spar
        return [(-1.8, -2.0), (1.8, -2.0), (1.8, -15.0), (0.0, -16.5), (-1.8, -15.0)]
    if shape == 6:  # barrel
        return _ellipse_points(0.0, -6.0, 6.5, 4.0)
    if shape == 7:  # super-buoy
        return [(-7.0, -2.0), (7.0, -2.0), (5.5, -7.0), (1.5, -7.0), (1.0, -12.0), (-1.0, -12.0), (-1.5, -7.0),
                (-5.5, -7.0)]
    if shape == 8:  # ice buoy
        return [(-3.0, -2.0), (3.0, -2.0), (2.0, -14.0), (0.0, -16.0), (-2.0, -14.0)]
    # pillar
    return [(-5.5, -2.0), (5.5, -2.0), (2.2, -7.0), (1.6, -16.0), (-1.6, -16.0), (-2.2, -7.0)]


def _draw_buoy(canvas: _Canvas, symbol: Symbol) -> None:
    canvas.line([(-6.0, 0.0), (-1.6, 0.0)], canvas.inks.ink, 0.9)
    canvas.line([(1.6, 0.0), (6.0, 0.0)], canvas.inks.ink, 0.9)
    canvas.banded(_buoy_body(symbol.shape), symbol.colours, symbol.pattern, tilt=_TILT)
    canvas.circle((0.0, 0.0), 1.5, None, canvas.inks.ink, 0.9)


def _draw_light_float(canvas: _Canvas, symbol: Symbol) -> None:
    hull = [(-7.0, -5.0), (7.0, -5.0), (5.0, -1.5), (-5.0, -1.5)]
    mast = [(-0.8, -5.0), (0.8, -5.0), (0.8, -13.0), (-0.8, -13.0)]
    canvas.line([(-8.0, 0.0), (-1.6, 0.0)], canvas.inks.ink, 0.9)
    canvas.line([(1.6, 0.0), (8.0, 0.0)], canvas.inks.ink, 0.9)
    canvas.banded(mast, (BLACK,), 0)
    if symbol.kind == "light_vessel":
        hull = [(-9.0, -6.0), (9.0, -6.0), (7.0, -1.5), (-6.5, -1.5)]
        canvas.banded([(-4.5, -6.0), (-3.0, -6.0), (-3.0, -11.0), (-4.5, -11.0)], (BLACK,), 0)
        canvas.circle((0.0, -13.5), 1.8, canvas.inks.colour(BLACK), canvas.inks.ink, 0.7)
    canvas.banded(hull, symbol.colours, symbol.pattern)
    canvas.circle((0.0, 0.0), 1.5, None, canvas.inks.ink, 0.9)


def _beacon_body(shape: int) -> list[Point]:
    if shape == 3:  # tower
        return [(-3.8, -1.5), (3.8, -1.5), (2.4, -15.0), (-2.4, -15.0)]
    if shape == 5:  # pile
        return [(-2.2, -1.5), (2.2, -1.5), (2.2, -13.0), (-2.2, -13.0)]
    if shape == 6:  # cairn
        return _ellipse_points(0.0, -1.5, 5.5, 7.0, 180.0, 360.0)
    if shape == 7:  # buoyant beacon
        return [(-2.5, -1.5), (2.5, -1.5), (1.5, -15.0), (-1.5, -15.0)]
    # stake, pole, perch, post
    return [(-1.5, -1.5), (1.5, -1.5), (1.5, -16.0), (-1.5, -16.0)]


def _draw_beacon(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    canvas.line([(-6.0, 0.0), (-1.6, 0.0)], ink, 0.9)
    canvas.line([(1.6, 0.0), (6.0, 0.0)], ink, 0.9)
    if symbol.shape == 2:  # withy: a stick with twigs, up for starboard, down for port
        canvas.line([(0.0, -1.5), (0.0, -16.0)], ink, 1.3)
        slope = 2.5 if symbol.variant == "port" else -2.5
        for y in (-9.0, -12.0, -15.0):
            canvas.line([(-3.0, y + slope), (0.0, y), (3.0, y + slope)], ink, 1.0)
    elif symbol.shape == 4:  # lattice
        colour = canvas.inks.colour(symbol.colours[0]) if symbol.colours else ink
        legs = [(-4.0, -1.5), (-1.5, -15.0), (1.5, -15.0), (4.0, -1.5)]
        canvas.line(legs, ink, 2.2)
        canvas.line(legs, colour, 1.1)
        canvas.line([(-3.4, -5.0), (2.8, -9.5), (-2.0, -13.0)], colour, 0.8)
        canvas.line([(3.4, -5.0), (-2.8, -9.5), (2.0, -13.0)], colour, 0.8)
    else:
        canvas.banded(_beacon_body(symbol.shape), symbol.colours, symbol.pattern)
    canvas.circle((0.0, 0.0), 1.5, None, ink, 0.9)


# Topmark outlines by TOPSHP, centred on (0, 0), about 6 px across at 1x; several parts for the compound ones.
def _topmark_parts(shape: int) -> list[list[Point]]:
    cone_up = [(-3.0, 1.5), (3.0, 1.5), (0.0, -3.0)]
    cone_down = [(-3.0, -1.5), (3.0, -1.5), (0.0, 3.0)]

    def moved(points: list[Point], dy: float) -> list[Point]:
        return [(x, y + dy) for x, y in points]

    def circle(cy: float, r: float = 2.6) -> list[Point]:
        return _ellipse_points(0.0, cy, r, r, steps=24)

    def rhombus(cy: float, r: float = 3.2) -> list[Point]:
        return [(0.0, cy - r), (r * 0.8, cy), (0.0, cy + r), (-r * 0.8, cy)]

    def cross(cy: float) -> list[Point]:
        return [(-0.8, cy - 3.5), (0.8, cy - 3.5), (0.8, cy - 1.2), (3.0, cy - 1.2), (3.0, cy + 0.4),
                (0.8, cy + 0.4), (0.8, cy + 3.0), (-0.8, cy + 3.0), (-0.8, cy + 0.4), (-3.0, cy + 0.4),
                (-3.0, cy - 1.2), (-0.8, cy - 1.2)]

    parts: dict[int, list[list[Point]]] = {
        1: [cone_up], 2: [cone_down], 3: [circle(0.0)], 4: [circle(-2.8, 2.3), circle(2.8, 2.3)],
        5: [[(-2.6, -3.0), (2.6, -3.0), (2.6, 3.0), (-2.6, 3.0)]],
        6: [[(-3.5, -2.2), (3.5, -2.2), (3.5, 2.2), (-3.5, 2.2)]],
        7: [[(-3.2, -2.4), (-2.4, -3.2), (0.0, -0.8), (2.4, -3.2), (3.2, -2.4), (0.8, 0.0), (3.2, 2.4), (2.4, 3.2),
             (0.0, 0.8), (-2.4, 3.2), (-3.2, 2.4), (-0.8, 0.0)]],
        8: [cross(0.0)], 9: [[(-2.5, 3.0), (2.5, 3.0), (2.5, -1.0), (0.0, -3.5), (-2.5, -1.0)]],
        10: [moved(cone_down, -3.0), moved(cone_up, 3.0)], 11: [moved(cone_up, -3.0), moved(cone_down, 3.0)],
        12: [rhombus(0.0)], 13: [moved(cone_up, -3.0), moved(cone_up, 3.0)],
        14: [moved(cone_down, -3.0), moved(cone_down, 3.0)],
        15: [[(-3.0, 3.0), (0.0, -3.5), (3.0, 3.0), (0.0, 0.5)]], 16: [[(-3.0, -3.0), (0.0, 3.5), (3.0, -3.0),
                                                                       (0.0, -0.5)]],
        17: [[(-0.5, 3.5), (-0.5, -3.5), (3.5, -3.5), (3.5, -0.5), (0.5, -0.5), (0.5, 3.5)]],
        18: [circle(-3.2, 2.0), rhombus(2.0, 2.6)], 19: [[(-2.8, -2.8), (2.8, -2.8), (2.8, 2.8), (-2.8, 2.8)]],
        20: [[(-3.6, -2.0), (3.6, -2.0), (3.6, 2.0), (-3.6, 2.0)]],
        21: [[(-2.0, -3.6), (2.0, -3.6), (2.0, 3.6), (-2.0, 3.6)]],
        22: [[(-3.5, 2.2), (3.5, 2.2), (2.0, -2.2), (-2.0, -2.2)]],
        23: [[(-3.5, -2.2), (3.5, -2.2), (2.0, 2.2), (-2.0, 2.2)]],
        24: [[(-3.3, 2.5), (3.3, 2.5), (0.0, -3.3)]], 25: [[(-3.3, -2.5), (3.3, -2.5), (0.0, 3.3)]],
        26: [circle(0.0, 3.0)], 27: [moved(cross(0.0), -3.2), moved(cross(0.0), 3.5)],
        28: [[(-3.2, -3.0), (3.2, -3.0), (3.2, -1.6), (0.8, -1.6), (0.8, 3.2), (-0.8, 3.2), (-0.8, -1.6),
              (-3.2, -1.6)]],
        29: [moved(cone_up, -2.5), circle(3.0, 2.0)], 30: [moved(cross(0.0), -2.8), circle(3.4, 1.8)],
        31: [rhombus(-2.4, 2.4), circle(3.2, 1.8)], 32: [circle(-3.2, 1.8), moved(cone_up, 2.5)],
    }
    return parts.get(shape, [circle(0.0, 2.0), [(-1.0, 2.0), (1.0, 2.0), (1.0, 3.5), (-1.0, 3.5)]])


def _draw_topmark(canvas: _Canvas, symbol: Symbol, scale: float = 1.0, centre: Point = (0.0, -20.0)) -> None:
    parts = _topmark_parts(symbol.shape)
    colours = symbol.colours or (BLACK,)
    for index, part in enumerate(parts):
        points = [(centre[0] + x * scale, centre[1] + y * scale) for x, y in part]
        # A compound topmark (two cones, two spheres) takes its colours part by part.
        part_colours = (colours[index % len(colours)],) if len(parts) > 1 else colours
        canvas.banded(points, part_colours, symbol.pattern, 0.8)


def _draw_topmark_on_mark(canvas: _Canvas, symbol: Symbol) -> None:
    # A topmark stands above the mark at the same position: on a floating aid, above the leaning buoy.
    dx = math.sin(math.radians(_TILT)) * 20.0 if symbol.variant == "floating" else 0.0
    _draw_topmark(canvas, symbol, 1.0, (dx, -20.0))
    canvas.line([(dx * 0.8, -16.5), (dx * 0.85, -17.0)], canvas.inks.ink, 0.8)


def _draw_daymark(canvas: _Canvas, symbol: Symbol) -> None:
    _draw_topmark(canvas, Symbol("daymark", symbol.shape or 19, symbol.colours or (WHITE,), symbol.pattern),
                  1.6, (0.0, 0.0))


# The flare of a light, from the light's position down to the right, clear of the mark that carries it.
def _flare(length: float, width: float) -> list[Point]:
    points: list[Point] = [(0.0, 0.0)]
    points += _ellipse_points(length - width, 0.0, width, width, -90.0, 90.0, 16)
    return _rotated(points, 45.0)


def _draw_light(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    colour = canvas.inks.colour(symbol.colours[0] if symbol.colours else MAGENTA)
    if symbol.variant == "strip":
        canvas.polygon([(-6.0, -1.2), (6.0, -1.2), (6.0, 1.2), (-6.0, 1.2)], colour, ink, 0.8)
        return
    length = 19.0 if symbol.variant == "major" else 15.0
    flare = _flare(length, 3.0 if symbol.variant == "major" else 2.5)
    canvas.polygon(flare, colour, ink, 0.8)
    if symbol.variant == "sector":
        canvas.arc((0.0, 0.0), 6.0, 150.0, 300.0, ink, 0.9)
    if symbol.variant == "flood":
        for angle in (-150.0, -105.0, -60.0):
            a = math.radians(angle)
            canvas.line([(6.0 * math.cos(a), 6.0 * math.sin(a)), (9.5 * math.cos(a), 9.5 * math.sin(a))], ink, 0.9)
    canvas.circle((0.0, 0.0), 1.1, ink)


def _hull_lines(canvas: _Canvas, colour: Rgba, width: float = 1.0, span: float = 6.0) -> None:
    canvas.line([(-span, 0.0), (span, 0.0)], colour, width)
    for x in (-span * 0.5, 0.0, span * 0.5):
        canvas.line([(x, -2.4), (x, 2.4)], colour, width)


def _draw_wreck(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    variant = symbol.variant
    if variant == "remains":
        canvas.dotted_circle((0.0, 0.0), 6.0, ink, 14, 0.55)
        canvas.line([(-3.0, 0.0), (3.0, 0.0)], ink, 0.9)
    elif variant == "hull":
        hull = [(-7.0, 0.0), (7.0, 0.0), (5.0, 3.5), (-5.0, 3.5)]
        canvas.polygon(hull, canvas.inks.colour(BLACK), ink, 0.8)
        canvas.line([(-2.0, 0.0), (-2.0, -6.0)], ink, 1.0)
        canvas.line([(3.0, 0.0), (3.0, -4.5)], ink, 1.0)
        canvas.line([(-8.0, 0.5), (8.0, 0.5)], canvas.inks.colour(BLUE), 0.8)
    elif variant == "not_dangerous":
        _hull_lines(canvas, ink, 1.1)
    elif variant == "deep":
        _hull_lines(canvas, _rgba(canvas.inks.palette.outline), 0.9)
    else:
        if variant in ("dangerous", "doubtful", ""):
            canvas.dotted_circle((0.0, 0.0), 7.0, ink, 16, 0.6)
        _hull_lines(canvas, ink, 1.1)
        if variant == "doubtful":
            _question(canvas, (5.5, -5.0), 0.6, canvas.inks.magenta)


def _draw_rock(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    variant = symbol.variant
    if variant == "dries":
        canvas.polygon(_ellipse_points(0.0, 0.0, 4.5, 3.2), canvas.inks.colour(BROWN), ink, 0.9)
        return
    if variant == "deep":
        canvas.line([(-4.0, 0.0), (4.0, 0.0)], _rgba(canvas.inks.palette.outline), 1.2)
        canvas.line([(0.0, -4.0), (0.0, 4.0)], _rgba(canvas.inks.palette.outline), 1.2)
        return
    if variant == "covers":  # covers and uncovers: a star
        for angle in (0.0, 45.0, 90.0, 135.0):
            a = math.radians(angle)
            canvas.line([(-5.0 * math.cos(a), -5.0 * math.sin(a)), (5.0 * math.cos(a), 5.0 * math.sin(a))], ink, 1.2)
        return
    canvas.line([(-5.0, 0.0), (5.0, 0.0)], ink, 1.3)
    canvas.line([(0.0, -5.0), (0.0, 5.0)], ink, 1.3)
    canvas.dotted_circle((0.0, 0.0), 6.5, ink, 14, 0.6)


def _draw_obstruction(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    variant = symbol.variant
    if variant == "foul":
        for offset in (-1.8, 1.8):
            canvas.line([(-4.5, offset), (4.5, offset)], ink, 1.0)
            canvas.line([(offset - 0.8, -4.5), (offset + 0.8, 4.5)], ink, 1.0)
        return
    if variant == "floating":
        canvas.line([(-7.0, 0.0), (7.0, 0.0)], ink, 0.8)
        for x in (-6.0, -2.0, 2.0, 6.0):
            canvas.circle((x, 0.0), 1.5, canvas.inks.colour(YELLOW), ink, 0.7)
        return
    if variant == "ground_tackle":
        _anchor(canvas, (0.0, 0.0), 0.6, ink)
        canvas.dotted_circle((0.0, 0.0), 6.5, ink, 14, 0.55)
        return
    if variant == "dries":
        canvas.circle((0.0, 0.0), 5.0, canvas.inks.colour(BROWN), ink, 1.0)
        return
    if variant == "covers":
        canvas.circle((0.0, 0.0), 5.5, _rgba(canvas.inks.palette.drying), None)
    colour = _rgba(canvas.inks.palette.outline) if variant == "deep" else ink
    canvas.dotted_circle((0.0, 0.0), 6.0, colour, 14, 0.65)
    canvas.circle((0.0, 0.0), 1.2, colour)


def _draw_isolated_danger(canvas: _Canvas, _symbol: Symbol) -> None:
    magenta = canvas.inks.magenta
    canvas.circle((0.0, 0.0), 6.0, _rgba(canvas.inks.palette.halo, 160), magenta, 1.3)
    canvas.line([(-3.8, -3.8), (3.8, 3.8)], magenta, 1.3)
    canvas.line([(-3.8, 3.8), (3.8, -3.8)], magenta, 1.3)


def _anchor(canvas: _Canvas, centre: Point, size: float, colour: Rgba, width: float = 1.4) -> None:
    cx, cy = centre

    def p(x: float, y: float) -> Point:
        return cx + x * size, cy + y * size

    canvas.line([p(0.0, -8.0), p(0.0, 8.0)], colour, width)
    canvas.line([p(-4.0, -5.0), p(4.0, -5.0)], colour, width)
    canvas.circle(p(0.0, -9.5), 1.5 * size, None, colour, width * 0.8)
    canvas.arc(p(0.0, 2.0), 7.0 * size, 20.0, 160.0, colour, width)
    canvas.line([p(-6.6, 4.4), p(-7.5, 1.5)], colour, width)
    canvas.line([p(6.6, 4.4), p(7.5, 1.5)], colour, width)


def _fish(canvas: _Canvas, centre: Point, size: float, colour: Rgba, width: float = 1.2) -> None:
    cx, cy = centre
    body = _ellipse_points(cx, cy, 5.0 * size, 2.6 * size, 0.0, 360.0, 24)
    canvas.line(body, colour, width)
    canvas.line([(cx + 4.5 * size, cy), (cx + 8.0 * size, cy - 2.8 * size), (cx + 8.0 * size, cy + 2.8 * size),
                 (cx + 4.5 * size, cy)], colour, width)
    canvas.circle((cx - 2.8 * size, cy - 0.6 * size), 0.6 * size, colour)


def _question(canvas: _Canvas, centre: Point, size: float, colour: Rgba) -> None:
    cx, cy = centre
    canvas.arc((cx, cy - 2.5 * size), 2.5 * size, 180.0, 400.0, colour, 1.4 * size)
    canvas.line([(cx + 1.6 * size, cy - 0.6 * size), (cx, cy + 0.8 * size), (cx, cy + 2.2 * size)], colour, 1.4 * size)
    canvas.circle((cx, cy + 4.3 * size), 0.9 * size, colour)


def _info(canvas: _Canvas, centre: Point, size: float, colour: Rgba) -> None:
    cx, cy = centre
    canvas.circle((cx, cy - 3.5 * size), 1.0 * size, colour)
    canvas.line([(cx - 1.2 * size, cy - 1.2 * size), (cx, cy - 1.2 * size), (cx, cy + 3.8 * size)], colour,
                1.4 * size)
    canvas.line([(cx - 1.4 * size, cy + 3.8 * size), (cx + 1.4 * size, cy + 3.8 * size)], colour, 1.2 * size)


def _exclamation(canvas: _Canvas, centre: Point, size: float, colour: Rgba) -> None:
    cx, cy = centre
    canvas.line([(cx, cy - 4.0 * size), (cx, cy + 1.5 * size)], colour, 1.5 * size)
    canvas.circle((cx, cy + 3.8 * size), 0.9 * size, colour)


def _arrow(canvas: _Canvas, start: Point, end: Point, colour: Rgba, width: float = 1.2, both: bool = False,
           head: float = 3.5) -> None:
    canvas.line([start, end], colour, width)
    for tip, tail in ((end, start), (start, end)) if both else ((end, start),):
        angle = math.atan2(tip[1] - tail[1], tip[0] - tail[0])
        left = (tip[0] - head * math.cos(angle - 0.45), tip[1] - head * math.sin(angle - 0.45))
        right = (tip[0] - head * math.cos(angle + 0.45), tip[1] - head * math.sin(angle + 0.45))
        canvas.polygon([tip, left, right], colour)


def _draw_anchorage(canvas: _Canvas, symbol: Symbol) -> None:
    magenta = canvas.inks.magenta
    _anchor(canvas, (0.0, 0.5), 0.75, magenta, 1.3)
    if symbol.variant == "berth":
        canvas.circle((0.0, 0.5), 8.0, None, magenta, 0.9)


def _draw_restriction(canvas: _Canvas, symbol: Symbol) -> None:
    magenta = canvas.inks.magenta
    subject, _, extra = symbol.variant.partition("-")
    if subject == "anchoring":
        _anchor(canvas, (0.0, 0.5), 0.7, magenta, 1.2)
    elif subject == "fishing":
        _fish(canvas, (-1.0, 0.0), 0.95, magenta)
    elif subject == "entry":
        canvas.circle((0.0, 0.0), 6.5, None, magenta, 1.3)
        canvas.line([(-4.6, 4.6), (4.6, -4.6)], magenta, 1.3)
    elif subject == "information":
        _info(canvas, (0.0, 0.0), 1.3, magenta)
    elif subject in ("environment", "sensitive"):
        leaf = _ellipse_points(0.0, 0.0, 6.0, 3.2, 0.0, 360.0, 24)
        canvas.polygon(_rotated(leaf, -35.0), None, magenta, 1.2)
        canvas.line([(-5.5, 5.5), (4.5, -3.0)], magenta, 1.0)
        if subject == "sensitive":
            canvas.circle((0.0, 0.0), 8.5, None, magenta, 0.9)
    else:  # restricted area: a T in a circle
        canvas.circle((0.0, 0.0), 7.0, None, magenta, 1.1)
        canvas.line([(-3.8, -3.5), (3.8, -3.5)], magenta, 1.4)
        canvas.line([(0.0, -3.5), (0.0, 4.5)], magenta, 1.4)
    if subject in ("anchoring", "fishing"):
        canvas.line([(-6.0, -6.0), (6.0, 6.0)], magenta, 1.2)
        canvas.line([(-6.0, 6.0), (6.0, -6.0)], magenta, 1.2)
    if extra == "more":
        _exclamation(canvas, (9.0, -3.0), 0.8, magenta)
    elif extra == "information":
        _info(canvas, (9.0, -3.0), 0.75, magenta)


# Landmarks by CATLMK, drawn upright on a base line with the position circle at its middle.
def _draw_landmark(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    conspicuous = "conspicuous" in symbol.variant
    width = 1.5 if conspicuous else 1.0
    fill = canvas.inks.colour(symbol.colours[0]) if symbol.colours else None
    shape = symbol.shape
    if "church" in symbol.variant or shape == 20 and "temple" not in symbol.variant:
        canvas.polygon([(-3.5, 0.0), (3.5, 0.0), (3.5, -6.0), (0.0, -9.0), (-3.5, -6.0)], fill, ink, width)
        canvas.line([(0.0, -9.0), (0.0, -14.0)], ink, width)
        canvas.line([(-2.0, -12.0), (2.0, -12.0)], ink, width)
    elif "mosque" in symbol.variant:
        canvas.arc((0.0, -4.0), 4.5, 180.0, 360.0, ink, width)
        canvas.line([(-4.5, -4.0), (4.5, -4.0), (4.5, 0.0), (-4.5, 0.0), (-4.5, -4.0)], ink, width)
        canvas.arc((0.0, -11.5), 2.2, 60.0, 300.0, ink, width)
    elif "temple" in symbol.variant:
        canvas.polygon([(-5.0, -6.0), (5.0, -6.0), (3.0, -9.0), (-3.0, -9.0)], fill, ink, width)
        canvas.polygon([(-3.0, 0.0), (3.0, 0.0), (3.0, -6.0), (-3.0, -6.0)], fill, ink, width)
    elif shape in (3, 6):  # chimney, flare stack
        canvas.polygon([(-3.0, 0.0), (3.0, 0.0), (1.8, -13.0), (-1.8, -13.0)], fill, ink, width)
        if shape == 6:
            flame = _rotated(_flare(6.0, 1.6), -90.0)
            canvas.polygon([(x, y - 13.0) for x, y in flame], canvas.inks.colour(ORANGE), ink, 0.6)
        else:
            canvas.circle((2.5, -15.0), 1.4, None, ink, 0.7)
            canvas.circle((4.5, -16.5), 1.8, None, ink, 0.7)
    elif shape in (7, 19):  # mast, wind motor
        canvas.line([(-3.5, 0.0), (0.0, -15.0), (3.5, 0.0)], ink, width)
        canvas.line([(0.0, 0.0), (0.0, -15.0)], ink, width)
        if shape == 19:
            for angle in (-90.0, 30.0, 150.0):
                a = math.radians(angle)
                canvas.line([(0.0, -15.0), (4.5 * math.cos(a), -15.0 + 4.5 * math.sin(a))], ink, width)
    elif shape == 18:  # windmill
        canvas.polygon([(-3.0, 0.0), (3.0, 0.0), (2.0, -8.0), (-2.0, -8.0)], fill, ink, width)
        canvas.line([(-5.0, -13.0), (5.0, -3.0)], ink, width)
        canvas.line([(-5.0, -3.0), (5.0, -13.0)], ink, width)
    elif shape == 5:  # flagstaff
        canvas.line([(0.0, 0.0), (0.0, -15.0)], ink, width)
        canvas.polygon([(0.0, -15.0), (6.0, -13.0), (0.0, -11.0)], canvas.inks.colour(RED), ink, 0.6)
    elif shape in (9, 10, 12, 13):  # monument, column, obelisk, statue
        canvas.polygon([(-3.5, 0.0), (3.5, 0.0), (3.5, -2.0), (1.5, -2.0), (1.0, -11.0), (0.0, -13.0), (-1.0, -11.0),
                        (-1.5, -2.0), (-3.5, -2.0)], fill, ink, width)
    elif shape == 14:  # cross
        canvas.line([(0.0, 0.0), (0.0, -13.0)], ink, width + 0.3)
        canvas.line([(-3.5, -9.0), (3.5, -9.0)], ink, width + 0.3)
    elif shape == 15:  # dome
        canvas.polygon(_ellipse_points(0.0, 0.0, 5.5, 6.5, 180.0, 360.0), fill, ink, width)
        canvas.line([(0.0, -6.5), (0.0, -9.5)], ink, width)
    elif shape in (4, 16):  # dish aerial, radar scanner
        canvas.line([(0.0, 0.0), (0.0, -7.0)], ink, width)
        canvas.arc((0.0, -13.0), 6.0, 30.0, 150.0, ink, width + 0.4)
    elif shape == 1:  # cairn
        canvas.polygon(_ellipse_points(0.0, 0.0, 5.0, 7.0, 180.0, 360.0), fill, ink, width)
    elif shape == 8:  # windsock
        canvas.line([(0.0, 0.0), (0.0, -14.0)], ink, width)
        canvas.polygon([(0.0, -14.0), (7.0, -12.5), (7.0, -11.5), (0.0, -10.0)], canvas.inks.colour(ORANGE), ink, 0.6)
    else:  # tower
        body = [(-3.5, 0.0), (3.5, 0.0), (2.5, -13.0), (-2.5, -13.0)]
        canvas.banded(body, symbol.colours, symbol.pattern, width) if symbol.colours else \
            canvas.polygon(body, None, ink, width)
        if "light" in symbol.variant:
            canvas.polygon([(x, y - 13.0) for x, y in _flare(7.0, 1.8)], canvas.inks.colour(YELLOW), ink, 0.6)
    canvas.line([(-6.0, 0.0), (-1.6, 0.0)], ink, width)
    canvas.line([(1.6, 0.0), (6.0, 0.0)], ink, width)
    canvas.circle((0.0, 0.0), 1.5, canvas.inks.ink if conspicuous else None, ink, 0.9)


def _draw_building(canvas: _Canvas, symbol: Symbol) -> None:
    variant = symbol.variant
    ink = canvas.inks.ink
    width = 1.5 if "conspicuous" in variant else 1.0
    if variant.startswith(("church", "temple", "mosque", "light")):
        _draw_landmark(canvas, Symbol("landmark", 17, (), 0, variant))
        return
    canvas.polygon([(-4.0, -4.0), (4.0, -4.0), (4.0, 4.0), (-4.0, 4.0)],
                   canvas.inks.ink if "conspicuous" in variant else _rgba(canvas.inks.palette.built_up), ink, width)
    if variant.startswith("station"):
        canvas.line([(-4.0, 0.0), (4.0, 0.0)], canvas.inks.paper, 0.8)


def _draw_mooring(canvas: _Canvas, symbol: Symbol) -> None:
    ink = canvas.inks.ink
    if symbol.variant == "buoy":
        _draw_buoy(canvas, Symbol("buoy", symbol.shape, symbol.colours))
        canvas.circle(_rotated([(0.0, -15.5 if symbol.shape == 3 else -12.0)], _TILT)[0], 1.8, None, ink, 1.0)
    elif symbol.variant in ("dolphin", "deviation_dolphin"):
        canvas.polygon([(-4.0, -4.0), (4.0, -4.0), (4.0, 4.0), (-4.0, 4.0)], _rgba(canvas.inks.palette.land), ink,
                       1.1)
        canvas.circle((0.0, 0.0), 1.2, ink)
        if symbol.variant == "deviation_dolphin":
            canvas.line([(-6.5, 0.0), (-4.0, 0.0)], ink, 1.0)
            canvas.line([(4.0, 0.0), (6.5, 0.0)], ink, 1.0)
    elif symbol.variant == "pile":
        canvas.circle((0.0, 0.0), 2.0, ink)
    else:  # bollard, post
        canvas.circle((0.0, 0.0), 3.5, _rgba(canvas.inks.palette.land), ink, 1.0)
        canvas.circle((0.0, 0.0), 1.2, ink)


def _draw_small(canvas: _Canvas, symbol: Symbol) -> None:
    """The pictures of facilities, stations and the mariner's notes."""
    ink, magenta = canvas.inks.ink, canvas.inks.magenta
    kind, variant = symbol.kind, symbol.variant
    if kind == "pilot_boarding":
        canvas.circle((0.0, 0.0), 7.0, None, magenta, 1.1)
        canvas.polygon([(-3.0, -4.0), (-3.0, 4.0), (4.0, 0.0)], magenta)
        canvas.line([(-3.0, -4.0), (-3.0, 5.0)], magenta, 1.2)
    elif kind == "harbour":
        if variant == "fishing":
            _fish(canvas, (-1.0, 0.0), 1.0, magenta)
        elif variant == "marina":
            canvas.polygon([(0.0, -7.0), (0.0, 2.0), (5.0, 2.0)], magenta)
            canvas.polygon([(-1.0, -5.0), (-1.0, 2.0), (-5.0, 2.0)], magenta)
            canvas.polygon([(-6.0, 3.5), (6.0, 3.5), (4.0, 6.0), (-4.0, 6.0)], magenta)
        elif variant == "roro":
            canvas.polygon([(-7.0, 3.0), (7.0, 3.0), (7.0, -3.0)], None, magenta, 1.2)
            _arrow(canvas, (-5.0, -3.0), (2.0, -3.0), magenta, 1.0, head=2.5)
        else:
            _anchor(canvas, (0.0, 0.5), 0.7, magenta, 1.2)
            canvas.polygon([(-8.0, -8.0), (8.0, -8.0), (8.0, 8.0), (-8.0, 8.0)], None, magenta, 0.9)
    elif kind == "fishing":
        if variant == "stake":
            for x in (-4.0, 0.0, 4.0):
                canvas.line([(x, -5.0), (x, 5.0)], ink, 1.0)
            canvas.line([(-5.0, 3.0), (5.0, 3.0)], ink, 0.8)
        elif variant == "trap":
            canvas.polygon([(-6.0, -5.0), (6.0, -5.0), (6.0, 5.0), (-6.0, 5.0)], None, ink, 1.0)
            _fish(canvas, (-1.0, 0.0), 0.6, ink, 1.0)
        else:
            _fish(canvas, (-1.0, 0.0), 0.9, ink if variant != "farm" else magenta)
    elif kind == "current" or kind == "tidal_stream":
        colour = ink if kind == "current" else magenta
        if variant == "unknown":
            canvas.circle((0.0, 0.0), 6.0, None, colour, 1.0)
            _arrow(canvas, (-4.0, 0.0), (4.0, 0.0), colour, 1.0, head=2.5)
        else:
            _arrow(canvas, (0.0, 8.0), (0.0, -8.0), colour, 1.3)
            if variant == "flood":
                for y in (-2.0, 1.0, 4.0):
                    canvas.line([(0.0, y), (3.0, y + 2.0)], colour, 1.0)
            elif variant == "ebb":
                canvas.line([(0.0, 3.0), (3.0, 5.0)], colour, 1.0)
            else:
                canvas.arc((2.5, 2.0), 2.5, 90.0, 270.0, colour, 1.0)
    elif kind in ("arrow", "track_arrow", "calling_in"):
        colour = ink if kind == "track_arrow" else magenta
        if kind == "calling_in":
            canvas.circle((0.0, 0.0), 8.0, None, magenta, 1.0)
        if variant.startswith("unknown"):
            canvas.line([(-7.0, 0.0), (7.0, 0.0)], colour, 1.3)
            canvas.line([(-7.0, -2.5), (-7.0, 2.5)], colour, 1.0)
            canvas.line([(7.0, -2.5), (7.0, 2.5)], colour, 1.0)
        else:
            both = variant.startswith("two_way")
            if "deep" in variant:
                canvas.line([(-6.0, -3.5), (6.0, -3.5)], colour, 0.8)
                canvas.line([(-6.0, 3.5), (6.0, 3.5)], colour, 0.8)
            _arrow(canvas, (0.0, 7.0), (0.0, -7.0), colour, 1.3, both=both)
            if "leading" in variant:
                canvas.line([(-3.0, 2.0), (3.0, 2.0)], colour, 1.0)
            if "fairway" in variant:
                canvas.line([(-3.5, -7.0), (-3.5, 7.0)], colour, 0.7)
                canvas.line([(3.5, -7.0), (3.5, 7.0)], colour, 0.7)
    elif kind == "production":
        if variant.startswith("wind"):
            canvas.line([(0.0, 6.0), (0.0, -3.0)], ink, 1.2)
            for angle in (-90.0, 30.0, 150.0):
                a = math.radians(angle)
                canvas.line([(0.0, -3.0), (6.0 * math.cos(a), -3.0 + 6.0 * math.sin(a))], ink, 1.2)
        elif variant.startswith("tanks"):
            for x in (-3.5, 3.5):
                canvas.circle((x, 0.0), 3.0, None, ink, 1.0)
        elif variant.startswith("refinery"):
            canvas.polygon([(-5.0, 5.0), (5.0, 5.0), (5.0, -1.0), (-5.0, -1.0)], None, ink, 1.0)
            canvas.line([(-2.5, -1.0), (-2.5, -7.0)], ink, 1.2)
            canvas.line([(2.5, -1.0), (2.5, -5.0)], ink, 1.2)
        elif variant == "quarry":
            canvas.line([(-5.0, 5.0), (5.0, -5.0)], ink, 1.2)
            canvas.line([(5.0, 5.0), (-5.0, -5.0)], ink, 1.2)
            canvas.line([(-6.5, -3.0), (-3.0, -6.5)], ink, 1.2)
            canvas.line([(6.5, -3.0), (3.0, -6.5)], ink, 1.2)
        elif variant == "timber":
            for y in (-3.0, 0.0, 3.0):
                canvas.line([(-5.0, y), (5.0, y)], ink, 1.8)
        else:
            canvas.polygon([(-5.0, 4.0), (5.0, 4.0), (5.0, -2.0), (0.0, -5.0), (-5.0, -2.0)], None, ink, 1.0)
        if "conspicuous" in variant:
            canvas.line([(-7.0, 7.5), (7.0, 7.5)], ink, 1.3)
    elif kind == "tank":
        fill = ink if "conspicuous" in variant else None
        if variant.startswith("water_tower"):
            canvas.line([(-2.5, 5.0), (0.0, 0.0), (2.5, 5.0)], ink, 1.0)
            canvas.circle((0.0, -2.0), 3.5, fill, ink, 1.0)
        elif variant.startswith(("silo", "elevator")):
            canvas.polygon([(-3.0, 5.0), (3.0, 5.0), (3.0, -3.0), (0.0, -5.5), (-3.0, -3.0)], fill, ink, 1.0)
        else:
            canvas.circle((0.0, 0.0), 4.5, fill, ink, 1.0)
            canvas.circle((0.0, 0.0), 1.0, ink)
    elif kind == "vegetation":
        colour = canvas.inks.colour(GREEN)
        if variant == "kelp":
            for x in (-3.0, 0.0, 3.0):
                canvas.arc((x + 1.5, 0.0), 3.0, 120.0, 240.0, colour, 1.0)
        else:
            canvas.line([(0.0, 6.0), (0.0, -1.0)], ink, 1.0)
            canvas.circle((0.0, -2.5), 4.0 if variant != "mangrove" else 3.0, colour, ink, 0.9)
            if variant == "mangrove":
                canvas.line([(-3.0, 6.0), (0.0, 3.0), (3.0, 6.0)], ink, 0.9)
    elif kind == "radar_station" or kind == "radar_transponder" or kind == "radio_station":
        canvas.circle((0.0, 0.0), 7.0, None, magenta, 1.2)
        canvas.circle((0.0, 0.0), 1.3, magenta)
        if kind == "radar_transponder" or variant == "ramark":
            canvas.arc((0.0, 0.0), 4.0, 200.0, 340.0, magenta, 1.0)
    elif kind == "radar_reflector":
        canvas.line([(0.0, 6.0), (0.0, -2.0)], ink, 1.0)
        canvas.polygon([(-3.0, -2.0), (3.0, -2.0), (0.0, -7.0)], None, magenta, 1.2)
    elif kind == "signal_station":
        canvas.circle((0.0, 2.0), 4.0, None, ink, 1.0)
        canvas.line([(0.0, -2.0), (0.0, -8.5)], ink, 1.0)
        canvas.polygon([(0.0, -8.5), (5.0, -7.0), (0.0, -5.5)], canvas.inks.colour(RED if variant else YELLOW),
                       ink, 0.6)
    elif kind == "fog_signal":
        for radius in (4.0, 7.0, 10.0):
            canvas.arc((-6.0, 0.0), radius, -35.0, 35.0, magenta, 1.1)
    elif kind == "unknown_object":
        _question(canvas, (0.0, -1.0), 1.2, magenta)
    elif kind == "new_object":
        canvas.circle((0.0, 0.0), 7.0, None, magenta, 1.0)
        _question(canvas, (0.0, -1.0), 1.0, magenta)
    elif kind == "position_quality":
        if variant == "approximate":
            canvas.dotted_circle((0.0, 0.0), 5.0, magenta, 10, 0.7)
        elif variant == "low_accuracy":
            canvas.circle((0.0, 0.0), 5.5, None, magenta, 1.0)
            _question(canvas, (0.0, -1.0), 0.7, magenta)
        else:
            _question(canvas, (0.0, -1.0), 1.0, magenta)
    elif kind == "checkpoint":
        canvas.polygon([(-5.0, -5.0), (5.0, -5.0), (5.0, 5.0), (-5.0, 5.0)], None, magenta, 1.1)
        canvas.line([(-5.0, 0.0), (5.0, 0.0)], magenta, 1.1)
        canvas.line([(0.0, -5.0), (0.0, 5.0)], magenta, 1.1)
    elif kind in ("gate", "dam"):
        canvas.line([(-7.0, 0.0), (7.0, 0.0)], ink, 1.4)
        for x in (-4.0, 0.0, 4.0):
            canvas.polygon([(x - 1.5, 0.0), (x + 1.5, 0.0), (x, -3.0 if kind == "dam" else 3.0)], ink)
        if variant == "lock":
            canvas.line([(-7.0, -3.0), (7.0, -3.0)], ink, 1.0)
    elif kind == "bridge":
        canvas.arc((0.0, 6.0), 7.0, 200.0, 340.0, ink, 1.3)
        canvas.line([(-7.0, 3.0), (-2.0, -3.0)], magenta, 1.0)
        canvas.line([(7.0, 3.0), (2.0, -3.0)], magenta, 1.0)
    elif kind == "ferry":
        canvas.polygon([(-6.0, 0.0), (6.0, 0.0), (4.0, 3.0), (-4.0, 3.0)], None, magenta, 1.1)
        canvas.polygon([(-2.5, 0.0), (2.5, 0.0), (2.5, -3.0), (-2.5, -3.0)], None, magenta, 1.0)
        if variant == "cable":
            canvas.line([(-8.0, -5.0), (8.0, -5.0)], magenta, 0.8)
    elif kind == "berth":
        canvas.circle((0.0, 0.0), 6.0, None, magenta, 1.1)
        canvas.line([(-2.0, 3.5), (-2.0, -3.5), (1.5, -3.5), (2.5, -1.8), (1.5, 0.0), (-2.0, 0.0)], magenta, 1.1)
    elif kind in ("platform", "pylon", "crane", "fort", "control_point", "spring", "height", "caution",
                  "water_turbulence", "shoreline_construction", "distance_mark"):
        _draw_structure(canvas, symbol)
    else:
        _draw_point(canvas, symbol)


def _draw_structure(canvas: _Canvas, symbol: Symbol) -> None:
    ink, magenta = canvas.inks.ink, canvas.inks.magenta
    kind = symbol.kind
    if kind == "platform":
        canvas.polygon([(-5.0, -5.0), (5.0, -5.0), (5.0, 5.0), (-5.0, 5.0)], None, ink, 1.2)
        canvas.circle((0.0, 0.0), 1.5, ink)
    elif kind == "pylon":
        canvas.line([(-4.0, 6.0), (0.0, -7.0), (4.0, 6.0)], ink, 1.1)
        canvas.line([(-4.0, -3.0), (4.0, -3.0)], ink, 1.0)
    elif kind == "crane":
        canvas.line([(0.0, 6.0), (0.0, -6.0), (7.0, -6.0)], ink, 1.2)
        canvas.line([(6.0, -6.0), (6.0, -2.0)], ink, 0.8)
    elif kind == "fort":
        canvas.polygon([(-5.0, 5.0), (5.0, 5.0), (5.0, -3.0), (3.0, -3.0), (3.0, -1.0), (1.0, -1.0), (1.0, -3.0),
                        (-1.0, -3.0), (-1.0, -1.0), (-3.0, -1.0), (-3.0, -3.0), (-5.0, -3.0)], None, ink, 1.0)
    elif kind == "control_point":
        canvas.polygon([(-5.0, 4.0), (5.0, 4.0), (0.0, -5.0)], None, ink, 1.0)
        canvas.circle((0.0, 1.0), 1.0, ink)
    elif kind == "spring":
        canvas.circle((0.0, 0.0), 3.0, None, canvas.inks.colour(BLUE), 1.2)
    elif kind == "height":
        canvas.circle((0.0, 0.0), 1.5, ink)
    elif kind == "caution":
        canvas.polygon([(-6.0, 5.0), (6.0, 5.0), (0.0, -6.0)], None, magenta, 1.2)
        _exclamation(canvas, (0.0, 0.5), 0.7, magenta)
    elif kind == "water_turbulence":
        for y in (-3.0, 0.0, 3.0):
            canvas.line([(-6.0, y), (-3.0, y - 1.5), (0.0, y), (3.0, y - 1.5), (6.0, y)], ink, 0.9)
    elif kind == "shoreline_construction":
        canvas.polygon([(-6.0, -2.0), (6.0, -2.0), (6.0, 2.0), (-6.0, 2.0)], _rgba(canvas.inks.palette.land), ink,
                       1.0)
    else:  # distance mark
        canvas.circle((0.0, 0.0), 2.0, None if symbol.variant else ink, ink, 1.0)


def _draw_point(canvas: _Canvas, _symbol: Symbol) -> None:
    canvas.circle((0.0, 0.0), 4.5, canvas.inks.magenta, _rgba(canvas.inks.palette.halo), 1.2)
    canvas.circle((0.0, 0.0), 1.5, _rgba(canvas.inks.palette.halo))


# Each kind: its image size in 1x pixels, position at the middle, and how it is drawn.
Drawer = Callable[[_Canvas, Symbol], None]
_KINDS: dict[str, tuple[int, int, Drawer]] = {
    "buoy": (30, 36, _draw_buoy), "beacon": (16, 40, _draw_beacon), "light_float": (20, 30, _draw_light_float),
    "light_vessel": (24, 36, _draw_light_float), "topmark": (24, 56, _draw_topmark_on_mark),
    "daymark": (24, 24, _draw_daymark), "light": (40, 40, _draw_light), "landmark": (18, 42, _draw_landmark),
    "wreck": (20, 18, _draw_wreck), "rock": (16, 16, _draw_rock), "obstruction": (18, 16, _draw_obstruction),
    "isolated_danger": (16, 16, _draw_isolated_danger), "anchorage": (20, 20, _draw_anchorage),
    "restriction": (30, 22, _draw_restriction), "mooring": (30, 36, _draw_mooring),
    "building": (18, 32, _draw_building),
}
_SMALL_SIZE = (20, 20)


def _size_and_drawer(symbol: Symbol) -> tuple[int, int, Drawer]:
    return _KINDS.get(symbol.kind, (*_SMALL_SIZE, _draw_small))


def draw_symbol(symbol: Symbol, palette: Palette, pixel_ratio: int) -> Image.Image:
    """The picture of one symbol in a palette's colours, pixel_ratio times its 1x size."""
    width, height, drawer = _size_and_drawer(symbol)
    canvas = _Canvas(width, height, pixel_ratio, _Inks(palette))
    drawer(canvas, symbol)
    return canvas.finish()


def sprite_pictures() -> dict[str, Symbol]:
    """Every sprite by name: the icons' pictures, the default icon and the markers under their own names."""
    pictures = {symbol.name: symbol for symbol in _icon_pictures().values()}
    pictures[DEFAULT_SYMBOL.name] = DEFAULT_SYMBOL
    pictures.update(_MARKERS)
    return dict(sorted(pictures.items()))


def _pack(images: dict[str, Image.Image], pixel_ratio: int) -> tuple[Image.Image, dict[str, dict[str, int]]]:
    """The images in shelves as tall as their tallest, in a sheet about 1024 1x pixels wide."""
    limit = 1024 * pixel_ratio
    order = sorted(images, key=lambda name: (-images[name].height, name))
    index: dict[str, dict[str, int]] = {}
    x = y = shelf = 0
    for name in order:
        image = images[name]
        if x + image.width > limit:
            x, y, shelf = 0, y + shelf + pixel_ratio, 0
        index[name] = {"x": x, "y": y, "width": image.width, "height": image.height, "pixelRatio": pixel_ratio}
        x += image.width + pixel_ratio
        shelf = max(shelf, image.height)
    sheet = Image.new("RGBA", (limit, y + shelf), (0, 0, 0, 0))
    for name, place in index.items():
        sheet.paste(images[name], (place["x"], place["y"]))
    return sheet, dict(sorted(index.items()))


@functools.lru_cache(maxsize=8)
def _sheet(palette_name: str, pixel_ratio: int) -> tuple[bytes, dict[str, dict[str, int]]]:
    palette = palette_named(palette_name)
    drawn: dict[Symbol, Image.Image] = {}
    images: dict[str, Image.Image] = {}
    for name, symbol in sprite_pictures().items():
        if symbol not in drawn:
            drawn[symbol] = draw_symbol(symbol, palette, pixel_ratio)
        images[name] = drawn[symbol]
    images.update(pattern_images(palette, pixel_ratio))
    images["sounding-underline"] = underline_image(palette, pixel_ratio)
    images[DATE_MARK] = date_mark_image(palette, pixel_ratio)
    sheet, index = _pack(images, pixel_ratio)
    png = io.BytesIO()
    # The default compression: the sheet is made on a page load, where time counts more than bytes.
    sheet.save(png, format="PNG", compress_level=6)
    return png.getvalue(), index


def sprite_sheet(palette: Palette, pixel_ratio: int) -> tuple[bytes, dict[str, dict[str, int]]]:
    """The sprite sheet of every symbol in the palette's colours: the PNG bytes and MapLibre's sprite index (name
    to x, y, width, height and pixelRatio). pixel_ratio 1 or 2; the 2x pictures are drawn at twice the size.
    The palette is taken by its name (day, dusk, night), and each sheet is kept once made, by name and ratio."""
    if pixel_ratio not in (1, 2):
        raise ValueError(f"sprite sheets come at pixel ratio 1 or 2, not {pixel_ratio}")
    png, index = _sheet(palette.name, pixel_ratio)
    return png, {name: dict(place) for name, place in index.items()}


def contact_sheet(palette: Palette, pixel_ratio: int = 2, columns: int = 11) -> Image.Image:
    """Every sprite on the palette's deep water with its name beneath: a page for people to look at
    (docs/symbols.png is `contact_sheet(DAY).save(...)`)."""
    from PIL import ImageFont

    font = ImageFont.load_default()
    pictures = sprite_pictures()
    cell_width, cell_height = 172, 40 * pixel_ratio + 16
    rows = (len(pictures) + columns - 1) // columns
    sheet = Image.new("RGBA", (columns * cell_width, rows * cell_height), _rgba(palette.deep))
    draw = ImageDraw.Draw(sheet)
    for number, (name, symbol) in enumerate(pictures.items()):
        image = draw_symbol(symbol, palette, pixel_ratio)
        box = image.getbbox()
        if box is not None:
            image = image.crop(box)
        left, top = (number % columns) * cell_width, (number // columns) * cell_height
        sheet.alpha_composite(image, (left + (cell_width - image.width) // 2, top + 3))
        draw.text((left + 3, top + cell_height - 13), name, fill=_rgba(palette.text), font=font)
        draw.rectangle((left, top, left + cell_width - 1, top + cell_height - 1), outline=_rgba(palette.outline))
    return sheet
