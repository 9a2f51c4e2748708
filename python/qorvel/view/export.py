"""The chart style as files for a static host: what `qorvel view` serves, written once, so that many users'
maps draw a tile archive published on any web server or object store without qorvel running there.

The folder holds style/PALETTE.json for each palette (the default contours: a static host cannot make a style
for each safety depth), sprites/PALETTE[@2x].{json,png} and glyphs/FONT/START-END.pbf for the fonts the style
names, over the Latin, Greek and Cyrillic ranges. Every file is written beside its place and renamed onto it,
so a folder being served is never seen half written.
"""

from __future__ import annotations

import json
import os
from collections.abc import Callable
from pathlib import Path
from urllib.parse import quote

from qorvel.view import ViewError
from qorvel.view.palette import PALETTES, palette_named
from qorvel.view.style import FONT, FONT_BOLD, FONT_ITALIC, chart_style, last_zooms
from qorvel.view.tilesource import TileSourceError, open_archive

# Basic Latin to Cyrillic: the names of the charts' places are written in these.
GLYPH_STARTS = range(0, 0x500, 256)


def _write(path: Path, data: bytes) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    partial = path.with_name(f".{path.name}.partial")
    partial.write_bytes(data)
    os.replace(partial, path)


def tiles_url_for(archive: str, base_url: str, tiles_url: str | None) -> str:
    """Where maps find the tiles: the URL given, or a PMTiles archive published beside the style folder's
    files (BASE_URL/ARCHIVE'S NAME, read through the PMTiles protocol). An MBTiles archive needs a tile
    server, whose URL must be given."""
    if tiles_url:
        if not tiles_url.startswith("pmtiles://") and not all(part in tiles_url for part in ("{z}", "{x}", "{y}")):
            raise ViewError(f"the tiles URL must hold {{z}}, {{x}} and {{y}}, or start with pmtiles://: {tiles_url}")
        return tiles_url
    if archive.lower().endswith(".mbtiles"):
        raise ViewError("an MBTiles archive is read through a tile server: name its URL with --tiles-url "
                        "(https://tiles.example.org/charts/{z}/{x}/{y}.pbf)")
    return f"pmtiles://{base_url.rstrip('/')}/{quote(Path(archive).name)}"


def export_style(archive: str, folder: str, base_url: str, tiles_url: str | None = None,
                 say: Callable[[str], None] = print) -> int:
    """Writes the style, sprites and glyphs for the archive into the folder, to be published at base_url;
    returns the number of files written. ViewError names what is wrong with the input."""
    if not base_url.startswith(("http://", "https://")):
        raise ViewError(f"the base URL must start with http:// or https://: {base_url}")
    from qorvel.view.glyphs import glyph_range
    from qorvel.view.symbols import sprite_sheet

    tiles = tiles_url_for(archive, base_url, tiles_url)
    try:
        source = open_archive(archive)
    except TileSourceError as error:
        raise ViewError(str(error)) from None
    try:
        metadata = source.metadata
    finally:
        source.close()
    out = Path(folder)
    written = 0
    for palette in PALETTES:
        style = chart_style(palette, base_url, metadata.minzoom, metadata.maxzoom, metadata.bounds,
                            tiles_url=tiles, zooms=last_zooms(metadata.vector_layers))
        _write(out / "style" / f"{palette}.json", json.dumps(style, indent=1).encode("utf-8"))
        for ratio, suffix in ((1, ""), (2, "@2x")):
            png, index = sprite_sheet(palette_named(palette), ratio)
            _write(out / "sprites" / f"{palette}{suffix}.png", png)
            _write(out / "sprites" / f"{palette}{suffix}.json", json.dumps(index).encode("utf-8"))
        written += 5
    for font in (FONT, FONT_BOLD, FONT_ITALIC):
        for start in GLYPH_STARTS:
            _write(out / "glyphs" / font / f"{start}-{start + 255}.pbf", glyph_range(font, start))
            written += 1
    say(f"style: {written} files in {folder} for {base_url.rstrip('/')}/style/day.json (dusk, night), "
        f"the tiles from {tiles}")
    return written
