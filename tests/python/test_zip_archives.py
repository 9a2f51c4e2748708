"""Zip archives converted as they come: the cells inside converted as if unpacked, a member that is unsafe, corrupt
or a bomb named and kept out, and no unpacked copy left behind."""

import io
import os
import signal
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import pytest
from test_updates import every_row

from qorvel import cli
from qorvel.archives import MemberTooLarge, copy_limited, unpack_archive
from qorvel.samplecell import sample_cell

CELL_NAMES = ["QV000001.000", "QV000002.000", "QV000003.000"]


def write_zip(path, members, compression=zipfile.ZIP_DEFLATED):
    """A zip archive of (name or ZipInfo, bytes) members."""
    with zipfile.ZipFile(path, "w", compression) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return path


def exchange_set_members(names=CELL_NAMES):
    """The sample cells as an exchange set lays them out: ENC_ROOT/CELL/EDITION/UPDATE/CELL.000."""
    return [(f"ENC_ROOT/{name[:-4]}/1/0/{name}", sample_cell(name)) for name in names]


def convert(tmp_path, *inputs, resources):
    """`qorvel convert` into a new database, with the temporary folder under tmp_path/tmp, which must be left
    empty: no unpacked copy stays behind, however the command ended."""
    temporary = tmp_path / "tmp"
    temporary.mkdir(exist_ok=True)
    database = tmp_path / f"out{len(list(tmp_path.glob('out*.sqlite')))}.sqlite"
    environment = dict(os.environ, TMPDIR=str(temporary))
    result = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), *map(str, inputs),
                             "--resources", resources, "--threads", "1"],
                            capture_output=True, text=True, env=environment)
    assert list(temporary.iterdir()) == []
    return result, database


def member_data_offset(archive_bytes, info):
    """Where the member's compressed data starts: after its local header, name and extra field."""
    name_length, extra_length = struct.unpack_from("<HH", archive_bytes, info.header_offset + 26)
    return info.header_offset + 30 + name_length + extra_length


def with_declared_size(path, member, size):
    """The archive with the member's uncompressed size in the central directory replaced by `size`."""
    data = bytearray(path.read_bytes())
    with zipfile.ZipFile(path) as archive:
        entry = archive.start_dir  # the first entry of the central directory
    while data[entry + 46:entry + 46 + len(member)] != member.encode():
        entry = data.index(b"PK\x01\x02", entry + 4)
    struct.pack_into("<I", data, entry + 24, size)
    path.write_bytes(bytes(data))
    return path


def test_a_zip_converts_the_same_rows_as_its_cells_unpacked(tmp_path, resources):
    folder = tmp_path / "unpacked"
    for name, data in exchange_set_members():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)
    archive = write_zip(tmp_path / "ENC.zip", exchange_set_members())

    from_folder, folder_database = convert(tmp_path, folder, resources=resources)
    from_zip, zip_database = convert(tmp_path, archive, resources=resources)
    assert from_folder.returncode == 0, from_folder.stdout + from_folder.stderr
    assert from_zip.returncode == 0, from_zip.stdout + from_zip.stderr
    assert every_row(zip_database) == every_row(folder_database)
    assert "cells: 3 converted," in from_zip.stdout
    assert "zip archives: 1 read, 0 failed, 0 refused, 0 skipped\n" in from_zip.stdout
    # The cells are named inside the archive, as the user knows them.
    assert f"[1/3] converting {archive}:ENC_ROOT/QV000001/1/0/QV000001.000: written" in from_zip.stdout

    # A folder holding the archive converts it after its own cells, and each chart once.
    (tmp_path / "both").mkdir()
    (tmp_path / "both" / "ENC.zip").write_bytes(archive.read_bytes())
    (tmp_path / "both" / "QV000009.000").write_bytes(sample_cell("QV000009.000"))
    both, both_database = convert(tmp_path, tmp_path / "both", resources=resources)
    assert both.returncode == 0, both.stdout + both.stderr
    assert "cells: 4 converted," in both.stdout


UNSAFE_NAMES = [
    "../evil.000",
    "ENC_ROOT/../../evil.000",
    "/tmp/evil.000",
    "C:/evil.000",
    "..\\evil.000",
    "\\\\server\\share\\evil.000",
]


def test_a_member_whose_name_leaves_the_folder_is_refused_by_name(tmp_path):
    archive = write_zip(tmp_path / "ENC.zip", [(name, b"x") for name in UNSAFE_NAMES] + [("ENC_ROOT/ok.txt", b"ok")])
    target = tmp_path / "inside" / "unpacked"
    unpacked = unpack_archive(str(archive), target)
    assert [problem.line() for problem in unpacked.problems] == [
        f"refused: {archive}:{name}: its name leaves the folder it is unpacked into: not unpacked"
        for name in UNSAFE_NAMES]
    written = sorted(str(path.relative_to(tmp_path)) for path in tmp_path.rglob("*") if path.is_file())
    assert written == ["ENC.zip", "inside/unpacked/ENC_ROOT/ok.txt"]
    assert not Path("/tmp/evil.000").exists()


def test_refused_and_skipped_members_are_named_and_the_rest_converted(tmp_path, resources):
    link = zipfile.ZipInfo("ENC_ROOT/link.000")
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    inner = io.BytesIO()
    write_zip(inner, exchange_set_members(["QV000007.000"]))
    archive = write_zip(tmp_path / "ENC.zip", exchange_set_members(CELL_NAMES[:1]) + [
        ("../evil.000", sample_cell("QV000005.000")), (link, b"/etc/passwd"), ("ENC_ROOT/inner.zip", inner.getvalue())])

    result, database = convert(tmp_path, archive, resources=resources)
    assert result.returncode == 1  # members were kept out: the archive was not converted whole
    lines = result.stdout.splitlines()
    for line in [f"refused: {archive}:../evil.000: its name leaves the folder it is unpacked into: not unpacked",
                 f"refused: {archive}:ENC_ROOT/link.000: a symbolic link: not unpacked",
                 f"skipped: {archive}:ENC_ROOT/inner.zip: a zip inside a zip is not opened",
                 "zip archives: 1 read, 0 failed, 2 refused, 1 skipped (named above)"]:
        assert lines.count(line) == 1, result.stdout
    assert "cells: 1 converted," in result.stdout
    assert not (tmp_path / "evil.000").exists()


def test_a_corrupt_member_fails_by_name_and_the_other_cells_are_converted(tmp_path, resources):
    archive = write_zip(tmp_path / "ENC.zip", exchange_set_members())
    data = bytearray(archive.read_bytes())
    with zipfile.ZipFile(archive) as reading:
        damaged = reading.getinfo("ENC_ROOT/QV000002/1/0/QV000002.000")
    start = member_data_offset(data, damaged)
    for offset in range(start + damaged.compress_size // 2, start + damaged.compress_size // 2 + 8):
        data[offset] ^= 0xFF
    archive.write_bytes(bytes(data))

    result, database = convert(tmp_path, archive, resources=resources)
    assert result.returncode == 1
    failed = [line for line in result.stdout.splitlines() if line.startswith("failed: ")]
    assert len(failed) == 1, result.stdout
    assert failed[0].startswith(f"failed: {archive}:ENC_ROOT/QV000002/1/0/QV000002.000: corrupt in the archive (")
    assert "cells: 2 converted," in result.stdout
    assert "zip archives: 1 read, 1 failed, 0 refused, 0 skipped (named above)" in result.stdout
    with sqlite3.connect(database) as db:
        assert sorted(name for (name,) in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME")) == [
            "QV000001.000", "QV000003.000"]


@pytest.mark.parametrize("declared, reason", [
    # Declared smaller than it is: the copy stops at the declared size (zipfile sees the CRC differ there).
    (1000, "corrupt in the archive (Bad CRC-32"),
    # Declared far larger than its compressed bytes: refused before a byte is read.
    (2**31, "declared 2147483648 bytes from "),
])
def test_a_member_is_never_unpacked_past_its_declared_size(tmp_path, declared, reason):
    archive = write_zip(tmp_path / "bomb.zip", [("ENC_ROOT/bomb.000", bytes(5_000_000)), ("ENC_ROOT/ok.txt", b"ok")])
    with_declared_size(archive, "ENC_ROOT/bomb.000", declared)
    unpacked = unpack_archive(str(archive), tmp_path / "unpacked")
    assert len(unpacked.problems) == 1
    assert unpacked.problems[0].where == f"{archive}:ENC_ROOT/bomb.000"
    assert unpacked.problems[0].reason.startswith(reason)
    assert sorted(path.name for path in (tmp_path / "unpacked").rglob("*") if path.is_file()) == ["ok.txt"]


def test_the_limited_copy_writes_no_more_than_the_declared_size(tmp_path):
    target = tmp_path / "member"
    with pytest.raises(MemberTooLarge):
        copy_limited(io.BytesIO(bytes(10_000_000)), target, 1000)
    assert target.stat().st_size == 1000
    with pytest.raises(EOFError):
        copy_limited(io.BytesIO(bytes(10)), target, 1000)
    copy_limited(io.BytesIO(b"whole"), target, 5)
    assert target.read_bytes() == b"whole"


def test_a_file_named_zip_that_is_no_zip_is_one_line(tmp_path, resources):
    fake = tmp_path / "fake.zip"
    fake.write_text("not a zip at all\n")
    named, _ = convert(tmp_path, fake, resources=resources)
    assert named.returncode == 2
    assert named.stderr == f"qorvel: {fake}: not a zip archive (File is not a zip file)\n"

    # Found in a folder beside a good archive: named, and the batch goes on.
    folder = tmp_path / "set"
    folder.mkdir()
    (folder / "FAKE.ZIP").write_text("not a zip at all\n")
    write_zip(folder / "good.zip", exchange_set_members(CELL_NAMES[:1]))
    found, _ = convert(tmp_path, folder, resources=resources)
    assert found.returncode == 1
    assert found.stdout.splitlines().count(f"failed: {folder / 'FAKE.ZIP'}: not a zip archive (File is not a zip "
                                           "file)") == 1
    assert "cells: 1 converted," in found.stdout


def test_update_files_in_a_zip_are_applied_beside_their_cell(tmp_path, shared_enc, gdal_data):
    cell = shared_enc / "s58" / "AA400008" / "ENC_ROOT" / "AA400008.000"
    archive = write_zip(tmp_path / "AA400008.zip", [(f"ENC_ROOT/AA400008/{path.name}", path.read_bytes())
                                                    for path in (cell, cell.with_suffix(".001"))])
    result, database = convert(tmp_path, archive, resources=gdal_data)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "updates applied: AA400008.001" in result.stdout
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHART_NAME, EDTN, UPDN FROM CHART_FILE_NAME").fetchall() == [("AA400008.000", 1, 1)]


def interrupted_by_ctrl_c():
    raise KeyboardInterrupt


def told_to_end():
    os.kill(os.getpid(), signal.SIGTERM)
    time.sleep(5)  # the handler raises before this ends


@pytest.mark.parametrize("ending, raised", [(interrupted_by_ctrl_c, KeyboardInterrupt),
                                            (told_to_end, SystemExit)])
def test_no_unpacked_copy_stays_behind_a_batch_that_ends_early(tmp_path, resources, monkeypatch, ending, raised):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(temporary))
    unpacked_folders = []

    def batch_that_ends(*args, **kwargs):
        unpacked_folders.extend(temporary.iterdir())
        ending()

    monkeypatch.setattr(cli, "run_batch", batch_that_ends)
    archive = write_zip(tmp_path / "ENC.zip", exchange_set_members())
    args = cli.build_parser().parse_args(["convert", str(tmp_path / "out.sqlite"), str(archive),
                                          "--resources", resources])
    handler = signal.getsignal(signal.SIGTERM)
    with pytest.raises(raised):
        cli.convert(args)
    assert len(unpacked_folders) == 1 and list(temporary.iterdir()) == []
    assert signal.getsignal(signal.SIGTERM) is handler
