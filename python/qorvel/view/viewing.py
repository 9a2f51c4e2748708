"""What the page shows of the chart on a day and in a display: the filters on each feature's DISPLAY_CATEGORY and
dates, which the style puts into every chart layer, so that a change of either asks for the style again and never
for new tiles.

Every displayed feature carries its display category ("base", "standard" or "other") and its dates as the cell gives
them: DATSTA and DATEND, the first and last day it exists (CCYYMMDD, or shortened to CCYYMM or CCYY: the whole month
or year), and PERSTA and PEREND, the part of each year it is in force (--MMDD or --MM, repeating every year, a period
that may run across the new year; or a date as DATSTA's, in force in that year alone). A feature outside its dates on
the viewing day is hidden; one that has any of the four is marked as depending on the date.
"""

from __future__ import annotations

import datetime
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any

from qorvel.view.defaults import DISPLAYS as DISPLAY_NAMES

Json = dict[str, Any]
Expression = list[Any]

# Each display and the categories it shows: Base is never left out.
DISPLAYS: dict[str, tuple[str, ...]] = dict(zip(DISPLAY_NAMES, (("base",), ("base", "standard"),
                                                                ("base", "standard", "other"))))
DATE_FIELDS = ("DATSTA", "DATEND", "PERSTA", "PEREND")
# A layer whose metadata says True here is drawn whatever the display: what the page draws from the mariner's own
# settings (the safety contour, the isolated dangers), which belong to Base.
ALWAYS_SHOWN = "qorvel:base"
# The sprite of the mark beside a feature that depends on the date: a small clock.
DATE_MARK = "date-dependent"


@dataclass(frozen=True)
class Viewing:
    """The display (base, standard or all) and the viewing day; no day shows every feature whatever its dates."""

    display: str = "all"
    day: datetime.date | None = None

    def __post_init__(self) -> None:
        if self.display not in DISPLAYS:
            raise ValueError(f"the display must be one of {', '.join(DISPLAYS)}, not {self.display!r}")


def viewing_from_query(query: Mapping[str, str], today: datetime.date | None = None) -> Viewing:
    """The display and the viewing day of a style address's query: `display` (base, standard, all; all when left
    out) and `date` (YYYY-MM-DD; `today`, else the server's today, when left out). ValueError names the parameter
    that is wrong and what it takes."""
    display = query.get("display", "all")
    if display not in DISPLAYS:
        raise ValueError(f"display={display!r}: one of {', '.join(DISPLAYS)}")
    said = query.get("date")
    if said is None:
        return Viewing(display, today or datetime.date.today())
    try:
        day = datetime.date.fromisoformat(said)
    except ValueError:
        raise ValueError(f"date={said!r}: a day as YYYY-MM-DD") from None
    if len(said) != 10:
        raise ValueError(f"date={said!r}: a day as YYYY-MM-DD")
    return Viewing(display, day)


def category_filter(display: str) -> Expression | None:
    """The features the display shows by their DISPLAY_CATEGORY; None for all. A feature that carries none (tiles
    made before the categories, the depth edges) is always shown."""
    shown = DISPLAYS[display]
    if len(shown) == len(DISPLAYS["all"]):
        return None
    return ["any", ["!", ["has", "DISPLAY_CATEGORY"]],
            ["in", ["get", "DISPLAY_CATEGORY"], ["literal", list(shown)]]]


# Dates are compared as texts, figure by figure, each against the viewing day cut to its own length: a start of
# "2026" is on or before 2026-01-15 ("20260115"), and an end of "2026" is on or after it, which padding the end with
# nines says. A field the feature lacks reads as an empty text, which passes both tests.

def _text(field: str) -> Expression:
    return ["to-string", ["get", field]]


def _yearly(field: str) -> Expression:
    """Whether the field repeats every year (--MMDD, --MM)."""
    return ["==", ["slice", _text(field), 0, 2], "--"]


def _month_day(field: str) -> Expression:
    return ["slice", _text(field), 2]


def _started(field: str, day: str) -> Expression:
    return ["<=", _text(field), day]


def _not_ended(field: str, day: str) -> Expression:
    return [">=", ["concat", _text(field), "99999999"], day]


def _period_started(field: str, day: datetime.date) -> Expression:
    return ["case", _yearly(field), ["<=", _month_day(field), day.strftime("%m%d")],
            _started(field, day.strftime("%Y%m%d"))]


def _period_not_ended(field: str, day: datetime.date) -> Expression:
    return ["case", _yearly(field), [">=", ["concat", _month_day(field), "9999"], day.strftime("%m%d")],
            _not_ended(field, day.strftime("%Y%m%d"))]


def date_filter(day: datetime.date) -> Expression:
    """The features in force on the day: on or after DATSTA and on or before DATEND, each as precise as it is given,
    and within the period PERSTA to PEREND. A yearly period whose start comes after its end in the year (--1101 to
    --0315) runs across the new year; a yearly period with one end alone runs from its start to the year's end, or
    from the year's start to its end."""
    whole = day.strftime("%Y%m%d")
    started, ended = _period_started("PERSTA", day), _period_not_ended("PEREND", day)
    across_new_year = ["all", ["has", "PERSTA"], ["has", "PEREND"], _yearly("PERSTA"), _yearly("PEREND"),
                       [">", ["concat", _month_day("PERSTA"), "00"], ["concat", _month_day("PEREND"), "99"]]]
    return ["all",
            _started("DATSTA", whole),
            _not_ended("DATEND", whole),
            ["case", across_new_year, ["any", started, ended], ["all", started, ended]]]


def date_dependent() -> Expression:
    """A feature that has any of the four dates, which the page marks."""
    return ["any", *(["has", field] for field in DATE_FIELDS)]


def is_text_alone(layer: Json) -> bool:
    """A layer of text without a symbol: the names, light descriptions and contour values, which are Other whatever
    the feature they are written beside."""
    layout = layer.get("layout", {})
    return layer.get("type") == "symbol" and "text-field" in layout and "icon-image" not in layout


def with_viewing(layers: list[Json], viewing: Viewing, source: str) -> list[Json]:
    """The layers, each of the chart's source with the display's filter (unless its metadata says it is always
    shown, `ALWAYS_SHOWN`) and the viewing day's, in front of its own filter, and its text alone hidden unless the
    display shows Other; the other layers as they are."""
    result: list[Json] = []
    category = category_filter(viewing.display)
    dated = date_filter(viewing.day) if viewing.day is not None else None
    for layer in layers:
        if layer.get("source") != source:
            result.append(layer)
            continue
        always = layer.get("metadata", {}).get(ALWAYS_SHOWN) is True
        filters = []
        if category is not None and not always:
            filters.append(category)
        if dated is not None:
            filters.append(dated)
        if filters:
            layer = {**layer, "filter": ["all", *filters, *([layer["filter"]] if "filter" in layer else [])]}
        if "other" not in DISPLAYS[viewing.display] and not always and is_text_alone(layer):
            layer = {**layer, "layout": {**layer["layout"], "visibility": "none"}}
        result.append(layer)
    return result
