"""Exchange sets converted as they come: each cell's catalogue (CATALOG.031 in its folder or above it) read once,
every listed cell and update file CRC-checked before it is loaded, a damaged file failing its cell by name, a
missing file and an unlisted cell named, and the counts in the batch's result and in convert's last line."""

import shutil
import sqlite3
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from qorvel import convert_charts
from qorvel.samplecell import chart_cell, crc_text, exchange_catalogue, write_exchange_set

BOX = (-70.9, 42.3, -70.8, 42.4)


def cell_bytes(name, edition="1"):
    return chart_cell(name, 22000, 5, BOX, ("0", "10"), edition=edition)


def cell_member(name):
    """Where an exchange set keeps the cell: CELL/EDITION/UPDATE/CELL.000 under ENC_ROOT."""
    return f"{name[:-4]}/1/0/{name}"


def good_set(root, names=("QX000001.000", "QX000002.000")):
    """An exchange set of chart cells under root; returns the catalogue and the cells' paths."""
    catalogue = write_exchange_set(root, {cell_member(name): cell_bytes(name) for name in names})
    return catalogue, [str(root / cell_member(name)) for name in names]


def flip_byte(path, offset=-2):
    data = bytearray(Path(path).read_bytes())
    data[offset] ^= 0x01
    Path(path).write_bytes(bytes(data))


def registered(database):
    with sqlite3.connect(database) as db:
        if not db.execute("SELECT 1 FROM sqlite_master WHERE name = 'CHART_FILE_NAME'").fetchall():
            return []  # nothing was ever written
        return sorted(name for (name,) in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME"))


def editions(database):
    with sqlite3.connect(database) as db:
        return dict(db.execute("SELECT CHART_NAME, EDTN FROM CHART_FILE_NAME"))


def counts(**given):
    found = dict(catalogues=1, listed=0, checked=0, crc_mismatches=0, missing=0, not_listed=0)
    found.update(given)
    return found


def convert(tmp_path, cells, resources, threads=1, updates=False, name="out"):
    """convert_charts into a database under tmp_path, its lines in a log file: the result and the log's lines."""
    log = tmp_path / f"{name}.log"
    result = convert_charts(str(tmp_path / f"{name}.sqlite"), cells, resources, updates, log_path=str(log),
                            threads=threads)
    return result, log.read_text().splitlines()


@pytest.mark.parametrize("threads", [1, 2])
def test_a_good_set_converts_with_every_cell_checked(tmp_path, gdal_data, threads):
    _, cells = good_set(tmp_path / "ENC_ROOT")
    result, lines = convert(tmp_path, cells, gdal_data, threads)
    assert result["written"] == cells
    assert result["exchange_sets"] == counts(listed=3, checked=2)
    assert result["exchange_set_files"] == [{"path": cell, "status": "CRC checked"} for cell in cells]
    assert not [line for line in lines if "CATALOG.031" in line]


@pytest.mark.parametrize("threads", [1, 2])
def test_a_damaged_cell_fails_with_one_line_and_the_database_keeps_its_version(tmp_path, gdal_data, threads):
    root = tmp_path / "ENC_ROOT"
    _, cells = good_set(root)
    convert(tmp_path, cells, gdal_data, threads)
    # A new edition arrives damaged: the catalogue lists the CRC it should have.
    new_edition = cell_bytes("QX000002.000", edition="2")
    write_exchange_set(root, {cell_member("QX000001.000"): cell_bytes("QX000001.000"),
                              cell_member("QX000002.000"): new_edition})
    damaged = bytearray(new_edition)
    damaged[-2] ^= 0x01
    Path(cells[1]).write_bytes(bytes(damaged))

    result, lines = convert(tmp_path, cells, gdal_data, threads)

    expected = (f"CRC {crc_text(bytes(damaged))} found, {crc_text(new_edition)} listed in "
                f"{root}/CATALOG.031: the file is damaged")
    assert result["failed"] == [{"path": cells[1], "reason": expected}]
    assert [line for line in lines if cells[1] in line and "CRC" in line] == [
        f"[ERROR] {cells[1]}: {expected}; not converted"]
    assert result["exchange_sets"] == counts(listed=3, checked=2, crc_mismatches=1)
    assert editions(tmp_path / "out.sqlite") == {"QX000001.000": 1, "QX000002.000": 1}


def test_the_command_names_the_damaged_cell_and_ends_with_the_exchange_set_line(tmp_path, gdal_data):
    _, cells = good_set(tmp_path / "ENC_ROOT")
    flip_byte(cells[0])
    database = tmp_path / "cli.sqlite"
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), str(tmp_path / "ENC_ROOT"),
                          "--resources", gdal_data], capture_output=True, text=True)
    assert run.returncode == 1, run.stdout + run.stderr
    lines = run.stdout.splitlines()
    assert len([line for line in lines if line.startswith(f"failed: {cells[0]}: CRC ")]) == 1
    assert lines[-2] == ("exchange sets: 1 catalogue, 3 files listed, 2 checked, 1 CRC mismatch, 0 missing, "
                         "0 not listed")
    assert registered(database) == ["QX000002.000"]


def test_without_a_catalogue_there_is_no_exchange_set_line(tmp_path, gdal_data):
    cell = tmp_path / "QX000001.000"
    cell.write_bytes(cell_bytes(cell.name))
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(tmp_path / "plain.sqlite"), str(cell),
                          "--resources", gdal_data], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "exchange sets" not in run.stdout
    result, _ = convert(tmp_path, [str(cell)], gdal_data)
    assert result["exchange_sets"] == counts(catalogues=0)
    assert result["exchange_set_files"] == []


def test_a_missing_file_is_named_once_and_an_unlisted_cell_converted_with_its_line(tmp_path, gdal_data):
    root = tmp_path / "ENC_ROOT"
    write_exchange_set(root, {cell_member("QX000001.000"): cell_bytes("QX000001.000"),
                              cell_member("QX000002.000"): cell_bytes("QX000002.000"),
                              "README.TXT": b"notes\r\n"})
    (root / cell_member("QX000002.000")).unlink()
    (root / "README.TXT").unlink()
    unlisted = root / cell_member("QX000003.000")
    unlisted.parent.mkdir(parents=True)
    unlisted.write_bytes(cell_bytes(unlisted.name))
    cells = [str(root / cell_member("QX000001.000")), str(unlisted)]

    result, lines = convert(tmp_path, cells, gdal_data)

    assert result["written"] == cells
    catalogue = f"{root}/CATALOG.031"
    assert [line for line in lines if "is missing" in line] == [
        f"[ERROR] Exchange set file listed in {catalogue} is missing: {root}/{cell_member('QX000002.000')}",
        f"[ERROR] Exchange set file listed in {catalogue} is missing: {root}/README.TXT"]
    assert [line for line in lines if "does not list" in line] == [
        f"[WARNING] Exchange set catalogue {catalogue} does not list {unlisted}; it is converted unchecked"]
    assert result["exchange_sets"] == counts(listed=4, checked=1, missing=2, not_listed=1)


def test_a_refused_name_is_named_once_for_the_whole_batch(tmp_path, gdal_data):
    root = tmp_path / "ENC_ROOT"
    _, cells = good_set(root)
    listed = [(cell_member(Path(cell).name).replace("/", "\\"), "BIN", crc_text(Path(cell).read_bytes()), None)
              for cell in cells]
    (root / "CATALOG.031").write_bytes(exchange_catalogue(listed + [("..\\OUTSIDE.000", "BIN", None, None)]))
    result, lines = convert(tmp_path, cells, gdal_data, threads=2)
    assert result["written"] == cells
    assert len([line for line in lines if "OUTSIDE.000" in line]) == 1
    assert {"path": "..\\OUTSIDE.000", "status": "refused"} in result["exchange_set_files"]
    assert result["exchange_sets"] == counts(listed=2, checked=2)


def test_a_listed_name_matches_a_file_in_another_case(tmp_path, gdal_data):
    root = tmp_path / "ENC_ROOT"
    catalogue, cells = good_set(root, ("QX000001.000",))
    lower = root / "qx000001" / "1" / "0" / "qx000001.000"
    (root / "QX000001").rename(root / "qx000001")
    (root / "qx000001" / "1" / "0" / "QX000001.000").rename(lower)
    result, lines = convert(tmp_path, [str(lower)], gdal_data)
    assert result["written"] == [str(lower)]
    assert result["exchange_sets"] == counts(listed=2, checked=1)
    assert not [line for line in lines if "CATALOG.031" in line]


def test_nested_exchange_sets_are_each_read_with_their_own_catalogue(tmp_path, gdal_data):
    _, first = good_set(tmp_path / "all" / "A" / "ENC_ROOT", ("QX000001.000",))
    _, second = good_set(tmp_path / "all" / "B" / "ENC_ROOT", ("QX000002.000", "QX000003.000"))
    flip_byte(second[1])
    result, lines = convert(tmp_path, first + second, gdal_data)
    assert result["written"] == first + second[:1]
    assert [note["path"] for note in result["failed"]] == second[1:]
    assert f"listed in {tmp_path}/all/B/ENC_ROOT/CATALOG.031" in result["failed"][0]["reason"]
    assert result["exchange_sets"] == counts(catalogues=2, listed=5, checked=3, crc_mismatches=1)


@pytest.mark.parametrize("data, why", [
    (b"not a catalogue", "it is no ISO 8211 file"),
    (b"", "it is no ISO 8211 file"),
])
def test_an_unreadable_catalogue_is_named_and_its_cells_converted_unchecked(tmp_path, gdal_data, data, why):
    catalogue, cells = good_set(tmp_path / "ENC_ROOT")
    catalogue.write_bytes(data)
    flip_byte(cells[0])  # unchecked: converted as the folder walk would
    result, lines = convert(tmp_path, cells, gdal_data)
    assert result["written"] == cells
    said = [line for line in lines if "CATALOG.031" in line]
    assert len(said) == 1 and said[0].startswith("[ERROR] Exchange set catalogue not used, its cells are read "
                                                 f"without CRC checks: exchange catalogue {catalogue} cannot be read")
    assert result["exchange_sets"] == counts(catalogues=0)
    assert result["exchange_set_files"] == [{"path": str(catalogue), "status": "catalogue unreadable"}]


@pytest.fixture
def update_set(tmp_path, shared_enc):
    """The shared cell AA400008 and its update as an exchange set lists them, beside each other."""
    source = shared_enc / "s58" / "AA400008" / "ENC_ROOT"
    root = tmp_path / "UPD" / "ENC_ROOT"
    write_exchange_set(root, {f"AA400008/{name}": (source / name).read_bytes()
                              for name in ("AA400008.000", "AA400008.001")})
    return root / "AA400008"


def test_an_update_is_checked_before_it_is_applied(tmp_path, gdal_data, update_set):
    cell = str(update_set / "AA400008.000")
    result, _ = convert(tmp_path, [cell], gdal_data, updates=True)
    assert result["written"] == [cell]
    assert result["updates_applied"] == ["AA400008.001"]
    assert result["exchange_sets"] == counts(listed=3, checked=2)


@pytest.mark.parametrize("threads", [1, 2])
def test_a_damaged_update_fails_its_cell_naming_the_update(tmp_path, gdal_data, update_set, threads):
    cell = str(update_set / "AA400008.000")
    update = str(update_set / "AA400008.001")
    flip_byte(update)
    result, lines = convert(tmp_path, [cell], gdal_data, threads, updates=True)
    assert result["written"] == [] and result["updates_applied"] == []
    assert [note["path"] for note in result["failed"]] == [cell]
    assert result["failed"][0]["reason"].startswith(f"update file {update}: CRC ")
    said = [line for line in lines if "CRC" in line]
    assert len(said) == 1 and said[0].endswith(f"the file is damaged; its cell {cell} is not converted")
    assert result["exchange_sets"] == counts(listed=3, checked=2, crc_mismatches=1)
    assert registered(tmp_path / "out.sqlite") == []


def zip_of(folder, archive):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zipped:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                zipped.write(path, path.relative_to(folder.parent).as_posix())
    return archive


@pytest.mark.parametrize("damaged", [False, True], ids=["good", "damaged cell"])
def test_a_zipped_set_is_checked_as_unpacked(tmp_path, gdal_data, damaged):
    _, cells = good_set(tmp_path / "set" / "ENC_ROOT")
    if damaged:
        flip_byte(cells[1])
    archive = zip_of(tmp_path / "set" / "ENC_ROOT", tmp_path / "ENC.zip")
    shutil.rmtree(tmp_path / "set")
    database = tmp_path / "zipped.sqlite"
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), str(archive), "--resources",
                          gdal_data], capture_output=True, text=True)
    assert run.returncode == int(damaged), run.stdout + run.stderr
    lines = run.stdout.splitlines()
    mismatches = "1 CRC mismatch" if damaged else "0 CRC mismatches"
    assert f"exchange sets: 1 catalogue, 3 files listed, 2 checked, {mismatches}, 0 missing, 0 not listed" in lines
    assert registered(database) == ["QX000001.000"] + ([] if damaged else ["QX000002.000"])
    failed = [line for line in lines if line.startswith("failed: ")]
    assert len(failed) == int(damaged)
    if damaged:
        assert "QX000002.000" in failed[0] and "the file is damaged" in failed[0]


@pytest.mark.parametrize("found, skipped, line", [
    (dict(catalogues=0), [], ""),
    (dict(catalogues=1, listed=12, checked=10, crc_mismatches=1, missing=1), [],
     "exchange sets: 1 catalogue, 12 files listed, 10 checked, 1 CRC mismatch, 1 missing, 0 not listed"),
    (dict(catalogues=2, listed=5, checked=3, not_listed=1),
     [{"path": "E.000", "reason": "is encrypted (S-63): decrypt it with the data provider's tools first"},
      {"path": "X.000", "reason": "holds no data set identification (DSID)"}],
     "exchange sets: 2 catalogues, 5 files listed, 3 checked, 0 CRC mismatches, 0 missing, 1 not listed, "
     "1 encrypted"),
])
def test_the_exchange_set_line_counts_what_the_batch_found(found, skipped, line):
    from qorvel.cli import format_exchange_sets

    result = {"exchange_sets": counts(**found), "skipped": skipped}
    assert format_exchange_sets(result) == line  # type: ignore[arg-type]
