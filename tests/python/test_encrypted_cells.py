"""Encrypted (S-63) exchange sets as a user meets them: `convert` names each encrypted cell in one line and skips
it, reads none of its files, and converts the plain cells of the same batch; a cell that is an ISO 8211 file is
converted even beside a permit file."""

import random
import sqlite3
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from qorvel import convert_charts
from qorvel.samplecell import sample_cell

REASON = "is encrypted (S-63): decrypt it with the data provider's tools first"
NOTICE = "[ERROR] Chart file is encrypted (S-63), decrypt it with the data provider's tools first: "


def encrypted_bytes(seed: int) -> bytes:
    """Bytes as an encrypted cell holds them: compressed and encrypted whole, random from the first byte."""
    return random.Random(seed).randbytes(4096)


def write(path: Path, data: bytes) -> str:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return str(path)


@pytest.fixture
def exchange_set(tmp_path):
    """An S-63 exchange set: its serial and permit files, two encrypted cells (one with an encrypted update
    file) and a plain cell beside the permits. Returns the set's folder, the encrypted cells and the plain one."""
    root = tmp_path / "S63" / "ENC_ROOT"
    write(root / "SERIAL.ENC", b"serial\r\n")
    write(root / "PERMIT.TXT", b"permits\r\n")
    encrypted = [write(root / "US5TEST1" / "1" / "0" / "US5TEST1.000", encrypted_bytes(1)),
                 write(root / "US5TEST2" / "2" / "0" / "US5TEST2.000", encrypted_bytes(2))]
    write(root / "US5TEST1" / "1" / "1" / "US5TEST1.001", encrypted_bytes(3))
    write(root / "US5TEST1" / "1" / "0" / "US5TEST1.001", encrypted_bytes(4))
    plain = write(root / "QV000009" / "1" / "0" / "QV000009.000", sample_cell("QV000009.000"))
    return root.parent, encrypted, plain


def registered(database: Path) -> list[str]:
    with sqlite3.connect(database) as db:
        return sorted(row[0] for row in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME"))


@pytest.mark.parametrize("options", [[], ["--threads", "2"]], ids=["one thread", "two threads"])
def test_convert_names_each_encrypted_cell_once_and_converts_the_rest(tmp_path, cells, resources, exchange_set,
                                                                       options):
    folder, encrypted, plain = exchange_set
    database = tmp_path / "charts.sqlite"
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), str(folder), cells[0],
                          "--resources", resources, *options], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    log = Path(f"{database}.log").read_text()
    for cell in encrypted:
        # The progress line, the one notice under it and the one line of the batch's outcome.
        assert [line for line in lines if cell in line] == [
            f"[{encrypted.index(cell) + 2}/4] converting {cell}: skipped, 0 rows",
            f"    {NOTICE}{cell}",
            f"skipped: {cell}: {REASON}"]
        assert [line for line in log.splitlines() if cell in line] == [NOTICE + cell]
    # Nothing of an encrypted file was read: the reader said nothing, no update was applied.
    assert "ISO 8211" not in run.stdout + log and "DSID" not in run.stdout + log
    assert "updates applied" not in run.stdout
    assert "cells: 2 converted, 0 replaced, 0 up to date, 2 skipped with errors, 0 cancelled" in lines
    assert registered(database) == ["QV000001.000", "QV000009.000"]
    assert f"[1/4] converting {plain}: written, 8 rows" in lines


def test_an_encrypted_cell_named_directly_is_skipped_as_well(tmp_path, resources, exchange_set):
    _, encrypted, _ = exchange_set
    database = tmp_path / "named.sqlite"
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), encrypted[0], "--resources",
                          resources], capture_output=True, text=True)
    assert f"skipped: {encrypted[0]}: {REASON}" in run.stdout.splitlines(), run.stdout + run.stderr


def test_the_functions_skip_it_with_the_reason_as_the_command_does(tmp_path, resources, exchange_set):
    _, encrypted, plain = exchange_set
    result = convert_charts(str(tmp_path / "api.sqlite"), [*encrypted, plain], resources, True,
                            log_path=str(tmp_path / "api.log"))
    assert result["skipped"] == [{"path": cell, "reason": REASON} for cell in encrypted]
    assert result["written"] == [plain]
    assert result["updates_applied"] == []


def test_an_encrypted_set_in_a_zip_archive_is_skipped_alike(tmp_path, resources, exchange_set):
    folder, _, _ = exchange_set
    archive = tmp_path / "S63.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zipped:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                zipped.write(path, path.relative_to(folder).as_posix())
    database = tmp_path / "zipped.sqlite"
    run = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), str(archive), "--resources",
                          resources], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for name in ("US5TEST1.000", "US5TEST2.000"):
        assert len([line for line in lines if line.startswith("skipped: ") and line.endswith(f"{name}: {REASON}")]) == 1
        assert len([line for line in lines if NOTICE in line and line.endswith(name)]) == 1
    assert "ISO 8211" not in run.stdout
    assert registered(database) == ["QV000009.000"]


@pytest.mark.parametrize("marker", [None, "NOTES.TXT"], ids=["no marker file", "another text file"])
def test_without_the_set_s_marker_files_a_file_that_is_no_cell_is_what_it_was(tmp_path, resources, marker):
    folder = tmp_path / "set" / "ENC_ROOT"
    if marker:
        write(folder / marker, b"notes\r\n")
    cell = write(folder / "US5TEST1" / "1" / "0" / "US5TEST1.000", encrypted_bytes(1))
    result = convert_charts(str(tmp_path / "plain.sqlite"), [cell], resources, True,
                            log_path=str(tmp_path / "plain.log"))
    assert result["skipped"] == [{"path": cell, "reason": "holds no data set identification (DSID)"}]
