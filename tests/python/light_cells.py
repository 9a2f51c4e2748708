"""A harbour cell of lights of every group (short range, 10 miles or more, sector) in every colour (red, green, white,
yellow and none), each alone at a place of its own, and the colour its flare must show: red, green, yellow for
white and yellow lights (as charts draw white light), magenta for a light without COLOUR. North of the lights, an
area of a class no area table takes (NEWOBJ), which the display shows as an unknown object."""

from __future__ import annotations

from dataclasses import dataclass

# S-57 COLOUR codes.
WHITE, RED, GREEN, YELLOW, MAGENTA = 1, 3, 4, 6, 12

# A group by the attributes that make it one: its range in miles, and sector limits for a sector light.
GROUPS = {
    "short range": {178: "5"},
    "10 miles or more": {178: "24"},
    "sector": {178: "18", 136: "200", 137: "250"},
}
# The COLOUR attribute (None: no COLOUR) and the flare's colour code.
COLOURS = {"red": ("3", RED), "green": ("4", GREEN), "white": ("1", YELLOW), "yellow": ("6", YELLOW),
           "no COLOUR": (None, MAGENTA)}

WEST, SOUTH = -70.870, 42.340
STEP_EAST, STEP_NORTH = 0.004, 0.003
BOX = (WEST - 0.003, SOUTH - 0.003, WEST + STEP_EAST * len(COLOURS) + 0.001,
       SOUTH + STEP_NORTH * len(GROUPS) + 0.001)
CELL_NAME = "QL000001.000"
# The unknown area's corners, north of the lights.
UNKNOWN_AREA = [(-70.866, 42.3475), (-70.858, 42.3475), (-70.862, 42.3495)]
UNKNOWN_AREA_RCID = 3


@dataclass(frozen=True)
class LightCase:
    group: str
    colour: str
    lon: float
    lat: float
    rcid: int
    flare: int  # the COLOUR code of the flare


def light_cases() -> list[LightCase]:
    cases = []
    for row, group in enumerate(GROUPS):
        for column, (colour, (_, flare)) in enumerate(COLOURS.items()):
            cases.append(LightCase(group, colour, round(WEST + column * STEP_EAST, 6),
                                   round(SOUTH + row * STEP_NORTH, 6), 100 + 10 * row + column, flare))
    return cases


def lights_cell() -> bytes:
    """A harbour chart over BOX (coverage and one depth area) holding one light per case."""
    from qorvel.samplecell import CellWriter, covered_square

    cell = CellWriter(CELL_NAME, scale=12000, band=5)
    covered_square(cell, BOX, ("10", "20"))
    for offset, (lon, lat) in enumerate(UNKNOWN_AREA):
        cell.connected_node(21 + offset, lon, lat)
        cell.edge(31 + offset, 21 + offset, 21 + (offset + 1) % len(UNKNOWN_AREA))
    cell.feature(UNKNOWN_AREA_RCID, 3, 163, {}, [(130, 31), (130, 32), (130, 33)])  # NEWOBJ
    for case in light_cases():
        cell.isolated_node(case.rcid, case.lon, case.lat)
        colour = COLOURS[case.colour][0]
        attributes = {107: "2", **GROUPS[case.group], **({75: colour} if colour else {})}  # LITCHR flashing
        cell.feature(case.rcid, 1, 75, attributes, [(110, case.rcid)])  # LIGHTS
    return cell.bytes()
