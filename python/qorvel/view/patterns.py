"""Area patterns, drawn by us for the sprite sheet: what a chart shows over an area's colour where the
colour alone does not tell the kind of ground (marsh, rock, trees, unsurveyed water, fish farms, zones
kept clear by traffic, water too shallow for the ship), and over a chart drawn past twice its scale. Each
is a small tile that MapLibre repeats over the area. Beside them, the bar that underlines a drying height,
which MapLibre stretches to the figure's width, and the clock that marks a feature depending on the date."""

from __future__ import annotations

from collections.abc import Callable

from PIL import Image, ImageDraw

from qorvel.view.palette import Palette

# Drawn this many times larger, then reduced: smooth strokes at any pixel ratio.
_OVERSAMPLE = 4

Painter = Callable[[ImageDraw.ImageDraw, float, Palette], None]


def _marsh(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
    # Tufts of grass: a short base with three blades, two per tile, offset.
    for x, y in ((4, 6), (12, 14)):
        base_y = y * unit
        draw.line([((x - 2.5) * unit, base_y), ((x + 2.5) * unit, base_y)], fill=palette.chart_black, width=int(unit))
        for dx in (-1.5, 0, 1.5):
            draw.line([((x + dx) * unit, base_y), ((x + dx * 1.4) * unit, base_y - 3 * unit)],
                      fill=palette.chart_black, width=max(1, int(unit * 0.8)))


def _rock(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
    # Rocky ground that dries: small crosses, staggered.
    for x, y in ((4, 4), (12, 12)):
        arm = 1.8 * unit
        draw.line([(x * unit - arm, y * unit), (x * unit + arm, y * unit)], fill=palette.chart_black,
                  width=max(1, int(unit)))
        draw.line([(x * unit, y * unit - arm), (x * unit, y * unit + arm)], fill=palette.chart_black,
                  width=max(1, int(unit)))


def _ground(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
    # Sand, mud or stones that dry: dots.
    for x, y in ((3, 3), (11, 7), (6, 12), (14, 14)):
        r = 0.8 * unit
        draw.ellipse([x * unit - r, y * unit - r, x * unit + r, y * unit + r], fill=palette.chart_black)


def _trees(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
    for x, y in ((5, 5), (13, 13)):
        r = 2.2 * unit
        draw.ellipse([x * unit - r, y * unit - r, x * unit + r, y * unit + r], outline=palette.chart_black,
                     width=max(1, int(unit * 0.8)))


def _hatch(colour: Callable[[Palette], str]) -> Painter:
    def paint(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
        # Diagonals that meet across the tile's edges, so the repeat shows no seam.
        for offset in (-16, 0, 16):
            draw.line([((offset) * unit, 16 * unit), ((offset + 16) * unit, 0)], fill=colour(palette),
                      width=max(1, int(unit * 0.9)))

    return paint


def _grid(colour: Callable[[Palette], str]) -> Painter:
    def paint(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
        # Thin diagonals both ways, a diamond grid that leaves the depth shading beneath it readable.
        width = max(1, int(unit * 0.6))
        for offset in (-16, 0, 16):
            draw.line([(offset * unit, 16 * unit), ((offset + 16) * unit, 0)], fill=colour(palette), width=width)
            draw.line([(offset * unit, 0), ((offset + 16) * unit, 16 * unit)], fill=colour(palette), width=width)

    return paint


def _dots(colour: Callable[[Palette], str]) -> Painter:
    def paint(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
        for x, y in ((4, 4), (12, 12)):
            r = 1.1 * unit
            draw.ellipse([x * unit - r, y * unit - r, x * unit + r, y * unit + r], fill=colour(palette))

    return paint


def _vertical_lines(colour: Callable[[Palette], str]) -> Painter:
    def paint(draw: ImageDraw.ImageDraw, unit: float, palette: Palette) -> None:
        # One thin line a tile, far apart: the chart beneath is read through them, and they say it is enlarged
        # past its scale.
        width = max(1, int(unit * 0.7))
        draw.line([(8 * unit, 0), (8 * unit, 16 * unit)], fill=colour(palette), width=width)

    return paint


PATTERNS: dict[str, Painter] = {
    "pattern-marsh": _marsh,
    "pattern-rock": _rock,
    "pattern-ground": _ground,
    "pattern-trees": _trees,
    "pattern-unsurveyed": _hatch(lambda palette: palette.outline),
    "pattern-mariculture": _hatch(lambda palette: palette.magenta),
    "pattern-traffic-zone": _dots(lambda palette: palette.magenta),
    # Water shallower than the mariner's safety contour, where the mariner asks for it.
    "pattern-shallow": _grid(lambda palette: palette.outline),
    # A chart drawn past twice its compilation scale, over its part of the screen.
    "pattern-overscale": _vertical_lines(lambda palette: palette.outline),
}

TILE_PIXELS = 16


def pattern_images(palette: Palette, pixel_ratio: int) -> dict[str, Image.Image]:
    """Every pattern as a transparent tile of 16 pixels a side at that pixel ratio."""
    images = {}
    size = TILE_PIXELS * pixel_ratio
    for name, paint in PATTERNS.items():
        large = Image.new("RGBA", (size * _OVERSAMPLE, size * _OVERSAMPLE), (0, 0, 0, 0))
        paint(ImageDraw.Draw(large), pixel_ratio * _OVERSAMPLE, palette)
        images[name] = large.resize((size, size), Image.Resampling.LANCZOS)
    return images


# The underline's picture: as tall as a sounding's line of text (11 pixels, the box MapLibre centres it on), the bar
# at its foot, just below the figures' baseline.
UNDERLINE_SIZE = (8, 12)
UNDERLINE_BAR = (10.0, 11.0)  # its top and bottom, in 1x pixels from the picture's top


def underline_image(palette: Palette, pixel_ratio: int) -> Image.Image:
    """The bar under a drying height, in the colour of shoal soundings; transparent above it."""
    width, height = UNDERLINE_SIZE[0] * pixel_ratio, UNDERLINE_SIZE[1] * pixel_ratio
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    top, bottom = (round(edge * pixel_ratio) for edge in UNDERLINE_BAR)
    ImageDraw.Draw(image).rectangle([0, top, width - 1, bottom - 1], fill=palette.sounding_shoal)
    return image


# The clock's picture, in 1x pixels: a face ringed in magenta with its two hands, small enough to sit
# beside a buoy without hiding it.
DATE_MARK_SIZE = 13


def date_mark_image(palette: Palette, pixel_ratio: int) -> Image.Image:
    """The clock beside a feature that is shown only between its dates or in its season."""
    size = DATE_MARK_SIZE * pixel_ratio * _OVERSAMPLE
    unit = pixel_ratio * _OVERSAMPLE
    large = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(large)
    inset = 0.6 * unit
    draw.ellipse([inset, inset, size - inset, size - inset], fill=palette.halo, outline=palette.magenta,
                 width=round(1.4 * unit))
    middle = size / 2
    draw.line([(middle, middle), (middle, middle - 3.8 * unit)], fill=palette.magenta, width=round(1.2 * unit))
    draw.line([(middle, middle), (middle + 2.8 * unit, middle + 1.0 * unit)], fill=palette.magenta,
              width=round(1.2 * unit))
    side = DATE_MARK_SIZE * pixel_ratio
    return large.resize((side, side), Image.Resampling.LANCZOS)
