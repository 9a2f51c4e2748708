"""An exchange set's catalogue read through the binding, and the CRC-32 of its files."""

import os
import zlib
from pathlib import Path

import pytest

import _qorvel_core as core
from qorvel.samplecell import crc_text, exchange_catalogue, sample_cell, write_exchange_set


def test_every_listed_file_comes_back_as_written(tmp_path):
    listed = [
        ("CATALOG.031", "ASC", None, None),
        ("GB\\GB5X01NE.000", "BIN", "264EA563", (50.5, -1.25, 50.75, -1.0)),
        ("GB\\GB5X01NE.001", "BIN", "0badf00d", (50.5, -1.25, 50.75, -1.0)),
        ("GB\\NOTES.TXT", "TXT", "00000000", None),
        ("..\\OUTSIDE.000", "BIN", None, None),
        ("/etc/passwd", "TXT", None, None),
    ]
    path = tmp_path / "CATALOG.031"
    path.write_bytes(exchange_catalogue(listed))

    catalogue = core.read_exchange_catalogue(path)

    assert catalogue["entries"] == [
        {"file": "CATALOG.031", "impl": "ASC", "bounds": None, "crc": None},
        {"file": "GB/GB5X01NE.000", "impl": "BIN", "bounds": (50.5, -1.25, 50.75, -1.0), "crc": "264EA563"},
        {"file": "GB/GB5X01NE.001", "impl": "BIN", "bounds": (50.5, -1.25, 50.75, -1.0), "crc": "0badf00d"},
        {"file": "GB/NOTES.TXT", "impl": "TXT", "bounds": None, "crc": "00000000"},
    ]
    assert [file for file, _ in catalogue["refused"]] == ["..\\OUTSIDE.000", "/etc/passwd"]
    assert "leads out" in catalogue["refused"][0][1]
    assert "absolute" in catalogue["refused"][1][1]
    assert catalogue["unreadable_records"] == 0


@pytest.mark.parametrize("what, data, reason", [
    ("missing", None, "it cannot be opened"),
    ("text", b"GB5X01NE.000 264EA563\n", "it is no ISO 8211 file"),
    ("a cell", sample_cell(), "it declares no CATD field"),
    ("cut short", exchange_catalogue([("A.000", "BIN", None, None), ("B.000", "BIN", None, None)])[:-10],
     "data record 2 is cut off or malformed"),
])
def test_a_catalogue_that_cannot_be_read_raises_naming_it(tmp_path, what, data, reason):
    path = tmp_path / "CATALOG.031"
    if data is not None:
        path.write_bytes(data)
    with pytest.raises(RuntimeError) as raised:
        core.read_exchange_catalogue(path)
    assert str(raised.value).startswith(f"exchange catalogue {path} cannot be read: {reason}")


@pytest.mark.parametrize("data", [b"", b"123456789", bytes(range(256)) * 1000, sample_cell()])
def test_file_crc32_is_zlibs(tmp_path, data):
    path = tmp_path / "file.bin"
    path.write_bytes(data)
    assert core.file_crc32(path) == "%08X" % zlib.crc32(data)


def test_file_crc32_of_an_empty_file_and_a_missing_one(tmp_path):
    (tmp_path / "empty").write_bytes(b"")
    assert core.file_crc32(tmp_path / "empty") == "00000000"
    with pytest.raises(RuntimeError, match="missing.000"):
        core.file_crc32(tmp_path / "missing.000")


def test_a_record_that_cannot_be_read_is_counted_and_the_rest_kept(tmp_path):
    path = tmp_path / "CATALOG.031"
    path.write_bytes(exchange_catalogue([("A.000", "BIN", "0000000G", None), ("B.000", "BIN", "1234ABCD", None)]))
    catalogue = core.read_exchange_catalogue(path)
    assert [entry["file"] for entry in catalogue["entries"]] == ["B.000"]
    assert catalogue["unreadable_records"] == 1


def test_a_name_of_bytes_that_are_not_utf8_is_read_and_named(tmp_path):
    folder = os.fsencode(tmp_path)
    os.mkdir(folder + b"/\xff")
    (Path(os.fsdecode(folder + b"/\xff")) / "CELL.000").write_bytes(b"123456789")
    assert core.file_crc32(folder + b"/\xff/CELL.000") == "CBF43926"
    with pytest.raises(RuntimeError, match=r"\\xff/MISSING.000"):
        core.file_crc32(folder + b"/\xff/MISSING.000")


def test_a_real_shaped_set_lists_the_crc_of_every_file(tmp_path):
    """An ENC_ROOT as offices ship it: cells and an update in a folder per cell, a text file, the catalogue
    listing itself; every listed CRC is the one the file's bytes give, and a flipped byte shows."""
    files = {
        "GB5X01NE/1/0/GB5X01NE.000": sample_cell("GB5X01NE.000"),
        "GB5X01NE/1/1/GB5X01NE.001": sample_cell("GB5X01NE.001"),
        "GB5X01NW/2/0/GB5X01NW.000": sample_cell("GB5X01NW.000"),
        "GB5X01NE/1/0/GB5X01NE.TXT": "Notes for the mariner: caution.\r\n".encode("latin-1"),
    }
    root = tmp_path / "ENC_ROOT"
    catalogue_path = write_exchange_set(root, files, bounds={"GB5X01NE/1/0/GB5X01NE.000": (50.5, -1.25, 50.75, -1.0)})

    catalogue = core.read_exchange_catalogue(catalogue_path)

    assert catalogue["refused"] == [] and catalogue["unreadable_records"] == 0
    entries = {entry["file"]: entry for entry in catalogue["entries"]}
    assert sorted(entries) == sorted(["CATALOG.031", *files])
    assert entries["GB5X01NE/1/0/GB5X01NE.000"]["bounds"] == (50.5, -1.25, 50.75, -1.0)
    assert entries["GB5X01NE/1/0/GB5X01NE.TXT"]["impl"] == "TXT"
    for name, data in files.items():
        assert entries[name]["impl"] in ("BIN", "TXT")
        assert entries[name]["crc"] == crc_text(data)
        assert core.file_crc32(root / name) == entries[name]["crc"]

    damaged = bytearray(files["GB5X01NW/2/0/GB5X01NW.000"])
    damaged[100] ^= 0x01
    (root / "GB5X01NW/2/0/GB5X01NW.000").write_bytes(bytes(damaged))
    assert core.file_crc32(root / "GB5X01NW/2/0/GB5X01NW.000") != entries["GB5X01NW/2/0/GB5X01NW.000"]["crc"]


def test_real_catalogues_list_the_crc_of_every_file_they_hold(shared_enc):
    catalogues = sorted(shared_enc.rglob("CATALOG.031"))
    if not catalogues:
        pytest.skip(f"no CATALOG.031 among the shared cells at {shared_enc}")
    for path in catalogues:
        catalogue = core.read_exchange_catalogue(path)
        assert catalogue["entries"], path
        assert catalogue["unreadable_records"] == 0, path
        for entry in catalogue["entries"]:
            listed = path.parent / entry["file"]
            if entry["crc"] is not None and listed.is_file():
                assert core.file_crc32(listed).upper() == entry["crc"].upper(), listed
