"""PMTiles archives written by the core, read back by an independent reader (the pmtiles package)."""

import gzip
import random

import pytest
from pmtiles.reader import MmapSource, Reader, all_tiles
from pmtiles.tile import Compression, TileType, deserialize_directory, zxy_to_tileid

import _qorvel_core

LAYERS = [{"id": "soundings", "fields": {"depth": "Number"}, "minzoom": 0, "maxzoom": 14}]


def read_archive(path):
    """The archive's header, metadata and every tile by (z, x, y), as the reader gives them."""
    with open(path, "rb") as f:
        source = MmapSource(f)
        reader = Reader(source)
        return reader.header(), reader.metadata(), reader, dict(all_tiles(source))


def tiles_of_zooms(zooms, payload):
    """Every tile of the zooms, each with its own bytes."""
    return [(z, x, y, payload(z, x, y)) for z in zooms for x in range(2 ** z) for y in range(2 ** z)]


def test_every_tile_metadata_and_header_read_back(tmp_path):
    path = tmp_path / "small.pmtiles"
    tiles = tiles_of_zooms([1, 2, 3], lambda z, x, y: gzip.compress(f"tile {z}/{x}/{y}".encode()))
    tiles.reverse()  # any order in, the curve's order out
    _qorvel_core.write_pmtiles(path, tiles, {
        "name": "Boston Harbor", "description": "depths \"and\" lights", "vector_layers": LAYERS,
        "bounds": (-71.5, 41.25, -70.0, 42.75), "center": (-70.75, 42.0, 2)})
    header, metadata, reader, read = read_archive(path)

    assert {(z, x, y): data for z, x, y, data in tiles} == read
    for z, x, y, data in tiles:
        assert reader.get(z, x, y) == data
    assert reader.get(4, 0, 0) is None
    assert metadata == {"name": "Boston Harbor", "description": "depths \"and\" lights", "format": "pbf",
                        "vector_layers": LAYERS}
    assert (header["min_zoom"], header["max_zoom"]) == (1, 3)
    assert (header["min_lon_e7"], header["min_lat_e7"], header["max_lon_e7"], header["max_lat_e7"]) == (
        -715000000, 412500000, -700000000, 427500000)
    assert (header["center_lon_e7"], header["center_lat_e7"], header["center_zoom"]) == (-707500000, 420000000, 2)
    assert header["tile_type"] == TileType.MVT
    assert header["tile_compression"] == Compression.GZIP
    assert header["internal_compression"] == Compression.GZIP
    assert header["clustered"]
    assert header["addressed_tiles_count"] == header["tile_entries_count"] == header["tile_contents_count"] == 84
    assert header["leaf_directory_length"] == 0


def test_an_archive_of_twenty_thousand_tiles_needs_leaf_directories(tmp_path):
    path = tmp_path / "large.pmtiles"
    # Scattered over zoom 12 with lengths of their own, so that the entries compress no better than real ones.
    places = random.Random(1).sample(range(4096 * 4096), 20000)
    tiles = [(12, p % 4096, p // 4096, f"{p}:".encode() * (1 + p % 7)) for p in places]
    _qorvel_core.write_pmtiles(path, tiles, {"name": "large", "vector_layers": LAYERS}, tile_compression="none")
    header, metadata, reader, read = read_archive(path)

    assert header["leaf_directory_length"] > 0
    assert header["root_offset"] + header["root_length"] <= 16384
    with open(path, "rb") as f:
        f.seek(header["root_offset"])
        root = deserialize_directory(f.read(header["root_length"]))
    assert len(root) > 1 and all(entry.run_length == 0 for entry in root)
    assert len(read) == 20000
    assert read == {(z, x, y): data for z, x, y, data in tiles}
    # The reader parses a whole leaf for each look-up (about 10 ms): a sample, one in each leaf at least.
    for z, x, y, data in sorted(tiles, key=lambda tile: zxy_to_tileid(*tile[:3]))[::1000]:
        assert reader.get(z, x, y) == data
    assert header["tile_compression"] == Compression.NONE
    assert (header["min_zoom"], header["max_zoom"]) == (12, 12)
    # Without bounds given: the extent of the tiles, nearly the whole world.
    assert -1800000000 <= header["min_lon_e7"] < -1790000000
    assert 850000000 < header["max_lat_e7"] <= 850511288
    assert metadata["name"] == "large"


def test_repeated_tiles_are_stored_once(tmp_path):
    path = tmp_path / "ocean.pmtiles"
    ocean = gzip.compress(b"\x1a" + bytes(range(256)) * 8)
    land = gzip.compress(b"land" * 100)
    tiles = tiles_of_zooms(range(0, 7), lambda z, x, y: land if (x, y) == (0, 0) else ocean)
    _qorvel_core.write_pmtiles(path, tiles, {"name": "ocean"})
    header, _, reader, read = read_archive(path)

    assert len(read) == len(tiles) == 5461
    assert all(read[(z, x, y)] == data for z, x, y, data in tiles)
    assert header["tile_contents_count"] == 2
    assert header["tile_data_length"] == len(ocean) + len(land)
    assert header["addressed_tiles_count"] == 5461
    # Runs of the ocean along the curve share one entry each.
    assert header["tile_entries_count"] < 100
    assert path.stat().st_size < 4096 + len(ocean) + len(land)


@pytest.mark.parametrize("tiles, metadata, message", [
    ([], {"name": "none"}, "would hold no tiles"),
    ([(1, 2, 0, b"x")], {}, "not on the grid"),
    ([(1, 0, 0, b"x"), (1, 0, 0, b"y")], {}, "comes twice"),
    ([(1, 0, 0, b"")], {}, "has 0 bytes"),
])
def test_a_failed_archive_leaves_the_path_as_it_was(tmp_path, tiles, metadata, message):
    path = tmp_path / "kept.pmtiles"
    path.write_bytes(b"an older archive")
    with pytest.raises(RuntimeError, match=message) as raised:
        _qorvel_core.write_pmtiles(path, tiles, metadata)
    assert str(path) in str(raised.value)
    assert path.read_bytes() == b"an older archive"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.pmtiles"]


@pytest.mark.parametrize("metadata, tile_compression, message", [
    ({"nmae": "typo"}, "gzip", "no metadata key nmae"),
    ({"name": "x"}, "brotli", "'gzip' or 'none'"),
])
def test_arguments_it_cannot_use_raise_value_error(tmp_path, metadata, tile_compression, message):
    with pytest.raises(ValueError, match=message):
        _qorvel_core.write_pmtiles(tmp_path / "x.pmtiles", [(0, 0, 0, b"x")], metadata, tile_compression)
    assert list(tmp_path.iterdir()) == []
