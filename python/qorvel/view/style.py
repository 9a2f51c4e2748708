"""The chart style: a MapLibre style document over the vector tiles, one per palette."""

from __future__ import annotations

from typing import Any


def chart_style(palette: str, base_url: str, minzoom: int, maxzoom: int,
                bounds: tuple[float, float, float, float] | None) -> dict[str, Any]:
    """The style of the named palette, its tiles, sprites and glyphs under base_url (http://host:port)."""
    raise NotImplementedError("the chart style is being written")
