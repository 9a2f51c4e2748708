"""What a build of the vector tiles did, in the one line that `tiles`, `convert --tiles` and `view` say."""

from __future__ import annotations

from typing import TYPE_CHECKING

from qorvel.printable import readable

if TYPE_CHECKING:
    from _qorvel_core import TileArchiveResult


def build_line(out: str, result: TileArchiveResult) -> str:
    """Where the tiles are and what the build wrote there; the build must not have stopped."""
    if result["unchanged"]:
        return f"tiles: {readable(out)} is up to date, no chart changed"
    how = "built" if result["full"] else f"re-tiled for {len(result['changed_charts'])} changed charts"
    return (f"tiles: {readable(out)} {how}: zooms {result['minzoom']} to {result['maxzoom']}, "
            f"{result['tiles_built']} tiles built, {result['tiles_in_archive']} in the archive, "
            f"{result['archive_bytes'] / 1e6:.2f} MB, largest tile {result['largest_tile']} "
            f"({result['largest_tile_bytes'] / 1024:.0f} KB)")
