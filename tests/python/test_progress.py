"""What a long conversion shows and leaves free: the interpreter runs beside it, Ctrl-C stops it between charts
with every finished chart whole, and convert shows its progress with the converter's notes in a log."""

import fcntl
import os
import pty
import sqlite3
import struct
import subprocess
import sys
import termios
import threading
import time

import pytest

from qorvel import convert_charts
from qorvel.samplecell import write_sample_cells


@pytest.fixture
def many_cells(tmp_path):
    return write_sample_cells(tmp_path / "cells", count=8)


def registered_charts(database):
    with sqlite3.connect(database) as db:
        return [row[0] for row in db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME ORDER BY CHART_UID")]


@pytest.mark.parametrize("threads", [1, 2])
def test_a_python_thread_runs_while_charts_convert(tmp_path, many_cells, resources, threads):
    counted = 0
    running = True

    def count():
        nonlocal counted
        while running:
            counted += 1
            time.sleep(0.0005)  # gives the interpreter back at once

    # Without a switch for 100 s, the counter runs only where the conversion gives the interpreter up.
    seen = []
    previous = sys.getswitchinterval()
    sys.setswitchinterval(100)
    counter = threading.Thread(target=count)
    counter.start()
    try:
        convert_charts(str(tmp_path / "out.sqlite"), many_cells, resources, progress=lambda chart: seen.append(counted),
                       log_path=str(tmp_path / "log"), threads=threads)
    finally:
        running = False
        counter.join()
        sys.setswitchinterval(previous)
    assert len(seen) == len(many_cells)
    assert seen[-1] > seen[0], "the counting thread never ran while a chart converted"


# With two threads the next chart is being prepared as the interrupt comes: it is dropped unwritten.
@pytest.mark.parametrize("threads", [1, 2])
def test_an_interrupt_stops_after_the_chart_that_was_converting(tmp_path, many_cells, resources, threads,
                                                               ctrl_c_raises):
    import _thread

    database = str(tmp_path / "out.sqlite")
    finished = []
    first_done = threading.Event()

    def progress(chart):
        finished.append(chart["path"])
        first_done.set()

    # Ctrl-C as the interpreter meets it, arriving while the second chart converts (or at latest as the
    # first one's progress returns).
    interrupter = threading.Thread(target=lambda: (first_done.wait(), _thread.interrupt_main()))
    interrupter.start()
    with pytest.raises(KeyboardInterrupt):
        convert_charts(database, many_cells, resources, progress=progress, log_path=str(tmp_path / "log"),
                       threads=threads)
    interrupter.join()
    # Whole charts only, the first ones of the batch: those the caller heard of, and perhaps the one that was
    # finished as the interrupt came.
    registered = registered_charts(database)
    assert 1 <= len(finished) <= len(registered) < len(many_cells)
    assert registered == [os.path.basename(path) for path in many_cells[:len(registered)]]
    assert finished == many_cells[:len(finished)]
    with sqlite3.connect(database) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        for table in ("AREA_DEPARE_10", "POINT_SOUNDG_10"):
            charts = {row[0] for row in db.execute(f"SELECT DISTINCT CHARTID FROM {table}")}
            assert len(charts) == len(registered), table


@pytest.mark.parametrize("threads", [1, 2])
def test_an_exception_from_progress_is_raised_with_the_finished_charts_kept(tmp_path, many_cells, resources, threads):
    database = str(tmp_path / "out.sqlite")

    def progress(chart):
        if chart["index"] == 2:
            raise ValueError("enough")

    with pytest.raises(ValueError, match="enough"):
        convert_charts(database, many_cells, resources, progress=progress, threads=threads)
    assert registered_charts(database) == [os.path.basename(path) for path in many_cells[:2]]


def qorvel(*args):
    return subprocess.run([sys.executable, "-m", "qorvel", *args], capture_output=True, text=True)


def test_without_a_terminal_convert_prints_a_line_per_cell_and_logs_the_rest(tmp_path, cells, resources):
    database = tmp_path / "out.sqlite"
    result = qorvel("convert", str(database), *cells, "--resources", resources)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:3] == [f"[{index}/3] converting {path}: written, 8 rows" for index, path in enumerate(cells, 1)]
    assert "[DEBUG]" not in result.stdout
    assert lines[-2:] == ["cells: 3 converted, 0 replaced, 0 up to date, 0 skipped with errors, 0 cancelled",
                          f"log: {database}.log"]
    log = (tmp_path / "out.sqlite.log").read_text()
    assert f"[DEBUG] Loading chart file (3/3): {cells[2]}\n" in log

    again = qorvel("convert", str(database), cells[0], "--resources", resources, "--log", str(tmp_path / "x.log"))
    assert again.stdout.splitlines()[0] == f"[1/1] converting {cells[0]}: unchanged, 8 rows"
    assert "cells: 0 converted, 0 replaced, 1 up to date, 0 skipped with errors, 0 cancelled" in again.stdout
    assert again.stdout.splitlines()[-1] == f"log: {tmp_path / 'x.log'}"
    assert "[DEBUG] Closing database...\n" in (tmp_path / "x.log").read_text()

    # A line the user must see comes under its cell, and the counts end the output also when no chart made it.
    os.truncate(cells[1], 100)
    broken = qorvel("convert", str(tmp_path / "other.sqlite"), cells[1], "--resources", resources)
    notices = [line for line in broken.stdout.splitlines() if line.startswith("    ")]
    assert notices[-1] == f"    [ERROR] Chart file holds no data set identification (DSID), nothing written: {cells[1]}"
    assert "cells: 0 converted, 0 replaced, 0 up to date, 1 skipped with errors, 0 cancelled" in broken.stdout


def test_on_a_terminal_convert_shows_a_progress_bar(tmp_path, cells, resources):
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    child = subprocess.Popen([sys.executable, "-m", "qorvel", "convert", str(tmp_path / "out.sqlite"), *cells,
                              "--resources", resources], stdin=follower, stdout=follower, stderr=follower)
    os.close(follower)
    shown = b""
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the child closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    assert child.wait() == 0
    os.close(leader)
    text = shown.decode(errors="replace")
    assert "3/3" in text and "cell/s" in text and "rows/s" in text
    assert "converting QV000003.000" in text
    assert "[1/3] converting" not in text, "a terminal gets the bar, not a line per cell"
    assert "[DEBUG]" not in text
