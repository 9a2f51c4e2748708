"""Faults around a conversion, each met by a child process: a reader holding a lock, two batches at once,
a read-only database, a file-size limit, a kill mid-batch. Afterwards every registered chart holds exactly
the rows a clean conversion of its cell gives, no row belongs to an unregistered chart, every name is
registered once, and a batch whose chart failed ends with a non-zero status."""

import os
import resource
import signal
import sqlite3
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest
from backends import (LEVEL_TABLES, basenames, convert_child, rtree_differences, spatialite_reference,
                      write_grid_cells)
from conftest import ctrl_c_as_from_a_terminal, read_only_for_sqlite

from qorvel import convert_charts


def chart_rows(database, name):
    """Every row the chart of that name has, per table, without the numbers the database gives."""
    with sqlite3.connect(database) as db:
        uid = db.execute("SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = ?", (name,)).fetchone()[0]
        rows = {}
        for table in LEVEL_TABLES:
            columns = [row[1] for row in db.execute(f"PRAGMA table_info({table})")
                       if row[1] not in ("PK_UID", "CHARTID")]
            rows[table] = sorted(db.execute(f"SELECT {', '.join(columns)} FROM {table} WHERE CHARTID = ?",
                                            (uid,)).fetchall())
        return rows


@pytest.fixture
def clean_rows(tmp_path, resources):
    """The rows of a clean conversion of a cell, each cell alone in a database of its own of the kind given by
    its extension (.sqlite or .gpkg)."""
    known = {}

    def rows_of(path, extension=".sqlite"):
        # By path: two versions of one chart have the same file name.
        name = os.path.basename(path)
        if (path, extension) not in known:
            database = tmp_path / f"clean-{len(known)}-{name}{extension}"
            result = convert_charts(str(database), [path], resources)
            assert result["written"] == [path], result
            known[path, extension] = chart_rows(database, name)
        return known[path, extension]
    return rows_of


def check_database(database, cells, clean_rows):
    """Registered charts whole, no orphan rows, each name once, a GeoPackage's R-trees holding its rows;
    the names registered."""
    by_name = {os.path.basename(path): path for path in cells}
    with sqlite3.connect(database) as db:
        names = [row[0] for row in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME")]
        assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        for table in LEVEL_TABLES:
            orphans = db.execute(f"SELECT count(*) FROM {table} WHERE CHARTID NOT IN "
                                 "(SELECT CHART_UID FROM CHART_FILE_NAME)").fetchone()[0]
            assert orphans == 0, table
    assert len(names) == len(set(names)), names
    for name in names:
        assert chart_rows(database, name) == clean_rows(by_name[name], Path(database).suffix), name
    if Path(database).suffix == ".gpkg":
        assert rtree_differences(database) == []
    return set(names)


def test_a_reader_holding_its_read_transaction_is_waited_out(tmp_path, resources, clean_rows):
    database = tmp_path / "out.sqlite"
    first, *others = write_grid_cells(tmp_path / "cells", 3)
    assert convert_charts(str(database), [first], resources)["written"] == [first]
    reader = sqlite3.connect(database, isolation_level=None, check_same_thread=False)
    reader.execute("BEGIN")
    reader.execute("SELECT count(*) FROM AREA_DEPARE_10").fetchone()  # holds the shared lock

    def let_go():
        time.sleep(3)
        reader.execute("COMMIT")
    releaser = threading.Thread(target=let_go)
    releaser.start()
    child = convert_child(database, others, resources)
    out, err = child.communicate(timeout=120)
    releaser.join()
    reader.close()
    assert child.returncode == 0, out[-2000:] + err
    assert "error" not in out.lower().replace("[error]", "").replace("0 skipped with errors", "")
    assert check_database(database, [first, *others], clean_rows) == {os.path.basename(p) for p in [first, *others]}


def test_two_batches_into_one_database_take_turns(tmp_path, output, resources, clean_rows):
    cells = write_grid_cells(tmp_path / "cells", 4)
    children = [convert_child(output.database, cells, resources, output.options),
                convert_child(output.database, list(reversed(cells)), resources, output.options)]
    outputs = [child.communicate(timeout=300) for child in children]
    for child, (out, err) in zip(children, outputs):
        assert child.returncode == 0, out[-2000:] + err
        # The batch that ends first may leave the database in WAL mode, with a line saying so; no chart fails.
        assert "not written" not in out
    if output.path is not None:
        assert check_database(output.path, cells, clean_rows) == set(basenames(cells))
    # Each name registered once; every table holds the rows of a clean conversion of the cells.
    assert sorted(output.registered()) == basenames(cells)
    assert output.rows() == spatialite_reference(tmp_path, cells, resources)


def test_a_read_only_database_fails_each_chart_with_one_line(tmp_path, resources, clean_rows):
    (tmp_path / "db").mkdir()
    database = tmp_path / "db" / "out.sqlite"
    first, second, third = write_grid_cells(tmp_path / "cells", 3, size=10)
    assert convert_charts(str(database), [first], resources)["written"] == [first]
    prefix = read_only_for_sqlite(str(tmp_path / "db"))
    # The log beside the database cannot be written: it is named in the test's own folder.
    child = subprocess.Popen(prefix + [sys.executable, "-m", "qorvel", "convert", str(database), second, third,
                                       "--resources", resources, "--log", str(tmp_path / "convert.log")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 1, out[-2000:] + err
    failures = [line for line in out.splitlines() if "not written, rolled back" in line]
    assert [line.split()[2] for line in failures] == ["QG000002.000", "QG000003.000"]
    assert all("readonly database" in line for line in failures), failures
    assert f"failed: {second}" in out and f"failed: {third}" in out
    assert check_database(database, [first], clean_rows) == {"QG000001.000"}


def limit_file_size(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def test_a_file_size_limit_fails_the_chart_that_meets_it_and_keeps_the_others_whole(tmp_path, resources,
                                                                                    clean_rows):
    database = tmp_path / "out.sqlite"
    first, large, small = write_grid_cells(tmp_path / "cells", 3, sizes=[5, 60, 5])
    assert convert_charts(str(database), [first], resources)["written"] == [first]
    # The write-ahead log of the large chart outgrows the limit; that of the small one does not.
    child = convert_child(database, [large, small], resources, preexec_fn=limit_file_size(512 * 1024))
    out, err = child.communicate(timeout=120)
    assert child.returncode == 1, out[-2000:] + err
    failures = [line for line in out.splitlines() if "not written, rolled back" in line]
    assert "QG000002.000" in failures[0], failures
    assert f"failed: {large}" in out
    # SQLite may keep refusing writes after the failed one; whatever it takes, it takes whole.
    registered = check_database(database, [first, large, small], clean_rows)
    assert registered in ({"QG000001.000"}, {"QG000001.000", "QG000003.000"})
    assert len(failures) == 3 - len(registered)


def test_a_batch_killed_mid_chart_leaves_no_part_of_it(tmp_path, output, resources, clean_rows):
    cells = write_grid_cells(tmp_path / "cells", 4, size=60)
    child = convert_child(output.database, cells, resources, output.options)
    # Killed while its third chart is being written: two charts committed, the third not.
    for line in child.stdout:
        if line.startswith("[DEBUG] Loading chart file (3/4)"):
            break
    for line in child.stdout:
        if line.startswith("[DEBUG] Processing area common m"):
            break
    child.send_signal(signal.SIGKILL)
    child.communicate(timeout=60)
    if output.path is not None:
        assert check_database(output.path, cells, clean_rows) == {"QG000001.000", "QG000002.000"}
    assert output.registered() == ["QG000001.000", "QG000002.000"]
    assert output.rows() == spatialite_reference(tmp_path, cells[:2], resources)


def test_a_replacement_killed_mid_chart_leaves_the_old_version_whole(tmp_path, resources, clean_rows):
    database = tmp_path / "out.sqlite"
    old = write_grid_cells(tmp_path / "edition1", 2, size=40)
    assert convert_charts(str(database), old, resources)["written"] == old
    # Edition 2 of the first chart: a larger grid, every row of it different or new.
    newer = write_grid_cells(tmp_path / "edition2", 1, size=60, edition="2")
    child = convert_child(database, newer, resources)
    replacing = False
    for line in child.stdout:
        if line.startswith("[INFO] Chart QG000001.000 replaces its rows: it is edition 2 update 0, "
                           "the database held edition 1 update 0"):
            replacing = True
            break
    for line in child.stdout:
        if line.startswith("[DEBUG] Processing area common m"):
            break
    child.send_signal(signal.SIGKILL)
    child.communicate(timeout=60)
    assert replacing
    assert child.returncode == -signal.SIGKILL
    assert check_database(database, old, clean_rows) == {"QG000001.000", "QG000002.000"}
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHART_UID, EDTN, UPDN FROM CHART_FILE_NAME WHERE CHART_NAME = 'QG000001.000'"
                          ).fetchone() == (1, 1, 0)
    # The replacement run again, to its end: the chart keeps its number and holds edition 2 alone.
    result = convert_charts(str(database), newer, resources)
    assert result["replaced"] == newer, result
    assert check_database(database, newer + old[1:], clean_rows) == {"QG000001.000", "QG000002.000"}
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHART_UID, EDTN, UPDN FROM CHART_FILE_NAME WHERE CHART_NAME = 'QG000001.000'"
                          ).fetchone() == (1, 2, 0)


def test_ctrl_c_stops_convert_after_the_chart_it_was_converting(tmp_path, resources, clean_rows):
    database = tmp_path / "out.sqlite"
    cells = write_grid_cells(tmp_path / "cells", 6, size=60)
    child = subprocess.Popen([sys.executable, "-m", "qorvel", "convert", str(database), *cells,
                              "--resources", resources],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_from_a_terminal)
    first = child.stdout.readline()
    assert first.startswith("[1/6] converting"), first
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 130, first + out + err
    assert "qorvel: interrupted; the charts converted before the interrupt are in the database" in err
    assert "Traceback" not in err
    kept = check_database(database, cells, clean_rows)
    # The first chart and the one converting as Ctrl-C came; never the last ones.
    assert kept == {os.path.basename(path) for path in cells[:len(kept)]}
    assert 1 <= len(kept) <= 2
