"""Corrupted cells never stop a batch, tried as a user meets them: `convert` with its progress and log, --tiled,
on one and on two threads, each corrupted copy of a shared cell followed by a sound cell in the same batch.
Every run ends with exit 0 or 1 and no traceback, within a generous bound; everything it prints and logs is valid
UTF-8; and the sound cell is in the database whole. A file name that is not UTF-8 is converted and named readably.
"""

from __future__ import annotations

import os
import pty
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

import pytest
from mutation import Mutant, base_cells, mutants

from qorvel import convert_charts, table_descriptions

MUTANTS = 60
SEED = 22
# A hang guard, far above what any of these cells takes: a run past it is a fault, whatever the machine.
RUN_BOUND_SECONDS = 300
SOUND_CELL = "ukho/GB5X01NE.000"
# A damaged cell that once held tiling for minutes: positions off the globe and areas that cross themselves.
TANGLED_CELL = Path(__file__).resolve().parents[1] / "fuzz" / "regressions" / (
    "tiling-self-crossing-areas-and-positions-off-the-globe.bin")
TABLES = [table["name"] for table in table_descriptions() if table["geometry_type"] is not None]


@dataclass
class Run:
    returncode: int
    output: bytes  # standard output, or what the terminal showed
    errors: bytes
    seconds: float


def drained(fd: int, into: list[bytes]) -> None:
    """Reads the terminal's side until the child has closed its own."""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO once the child's side is closed
            return
        if not chunk:
            return
        into.append(chunk)


def run_convert(arguments: list[str], on_terminal: bool) -> Run:
    """`python -m qorvel convert ...` in a child, its standard output a pipe or, on_terminal, a terminal (where the
    progress is a bar)."""
    command = [sys.executable, "-m", "qorvel", "convert", *arguments]
    started = time.monotonic()
    if not on_terminal:
        done = subprocess.run(command, capture_output=True, timeout=RUN_BOUND_SECONDS, stdin=subprocess.DEVNULL)
        return Run(done.returncode, done.stdout, done.stderr, time.monotonic() - started)
    terminal, child_side = pty.openpty()
    shown: list[bytes] = []
    try:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=child_side, stderr=subprocess.PIPE)
        os.close(child_side)
        child_side = -1
        reader = threading.Thread(target=drained, args=(terminal, shown))
        reader.start()
        try:
            _, errors = child.communicate(timeout=RUN_BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            raise
        finally:
            reader.join(timeout=10)
    finally:
        if child_side >= 0:
            os.close(child_side)
        os.close(terminal)
    return Run(child.returncode, b"".join(shown), errors, time.monotonic() - started)


def chart_rows(database: Path, name: str) -> dict[str, list[tuple]]:
    """Every row the chart of that name has, per table, without the numbers the database gives."""
    with sqlite3.connect(database) as db:
        found = db.execute("SELECT CHART_UID FROM CHART_FILE_NAME WHERE CHART_NAME = ?", (name,)).fetchone()
        assert found is not None, f"{name} is not registered"
        rows = {}
        for table in TABLES:
            columns = [row[1] for row in db.execute(f"PRAGMA table_info({table})")
                       if row[1] not in ("PK_UID", "CHARTID")]
            rows[table] = sorted(db.execute(f"SELECT {', '.join(columns)} FROM {table} WHERE CHARTID = ?",
                                            (found[0],)).fetchall())
        return rows


def problems_of(run: Run, log: Path) -> list[str]:
    """What a run did that a corrupted cell must never make it do."""
    problems = []
    if run.returncode not in (0, 1):
        problems.append(f"exit {run.returncode}")
    for stream, text in (("output", run.output), ("errors", run.errors)):
        if b"Traceback" in text:
            problems.append(f"a traceback: {text.decode('utf-8', 'replace')[-2000:]}")
        try:
            text.decode("utf-8")
        except UnicodeDecodeError as error:
            problems.append(f"{stream} is not UTF-8: {error}")
    try:
        log.read_bytes().decode("utf-8")
    except (OSError, UnicodeDecodeError) as error:
        problems.append(f"the log: {error}")
    return problems


@pytest.fixture(scope="module")
def corrupted(shared_enc, tmp_path_factory) -> list[tuple[Mutant, Path]]:
    folder = tmp_path_factory.mktemp("corrupted")
    made = []
    tangled = Mutant("TANGLE01.000", TANGLED_CELL, "the fuzz regression of a tangled cell", TANGLED_CELL.read_bytes())
    for mutant in [*mutants(base_cells([str(shared_enc)]), MUTANTS, SEED), tangled]:
        path = folder / mutant.name
        path.write_bytes(mutant.data)
        made.append((mutant, path))
    return made


@pytest.fixture(scope="module")
def sound_rows(shared_enc, gdal_data, tmp_path_factory) -> dict[str, list[tuple]]:
    """The sound cell's rows converted alone, tiled tables included."""
    database = tmp_path_factory.mktemp("sound") / "sound.sqlite"
    run = run_convert([str(database), str(shared_enc / SOUND_CELL), "--tiled", "--resources", gdal_data],
                      on_terminal=False)
    assert run.returncode == 0, run.output.decode("utf-8", "replace")
    return chart_rows(database, Path(SOUND_CELL).name)


@pytest.mark.parametrize("threads", [1, 2])
def test_a_corrupted_cell_never_stops_the_batch(corrupted, sound_rows, shared_enc, gdal_data, tmp_path, threads):
    failures = []
    exits = {0: 0, 1: 0}
    longest = (0.0, "")
    for index, (mutant, path) in enumerate(corrupted):
        database = tmp_path / f"{mutant.name}.sqlite"
        log = tmp_path / f"{mutant.name}.log"
        what = f"{mutant.name} ({mutant.source.name}, {mutant.damage})"
        # Every other run on a terminal, where the progress is a bar and the notices come above it.
        on_terminal = index % 2 == threads % 2
        try:
            run = run_convert([str(database), str(path), str(shared_enc / SOUND_CELL), "--tiled", "--threads",
                               str(threads), "--log", str(log), "--resources", gdal_data], on_terminal)
        except subprocess.TimeoutExpired:
            failures.append(f"{what}: still running after {RUN_BOUND_SECONDS} s")
            continue
        exits[run.returncode] = exits.get(run.returncode, 0) + 1
        longest = max(longest, (run.seconds, mutant.name))
        problems = problems_of(run, log)
        if not problems and chart_rows(database, Path(SOUND_CELL).name) != sound_rows:
            problems.append("the sound cell after it is not whole")
        failures += [f"{what}: {problem}" for problem in problems]
        database.unlink(missing_ok=True)
    print(f"\n{len(corrupted)} corrupted cells on {threads} thread(s): exits {exits}, "
          f"longest {longest[0]:.1f} s ({longest[1]})")
    assert not failures, "\n".join(failures)


def test_a_file_name_that_is_not_utf8_is_converted_and_named_readably(shared_enc, gdal_data, tmp_path):
    folder = tmp_path / "cells"
    folder.mkdir()
    name = b"AA5C\xa3AB1.000"
    shutil.copy(shared_enc / "s52-chart1" / "AA5C1AB1.000", os.path.join(os.fsencode(folder), name))
    database = tmp_path / "charts.sqlite"
    log = tmp_path / "convert.log"
    for on_terminal in (False, True):
        run = run_convert([str(database), str(folder), "--log", str(log), "--resources", gdal_data], on_terminal)
        assert run.returncode == 0 and not problems_of(run, log), problems_of(run, log)
        assert "AA5C\\xa3AB1.000" in run.output.decode("utf-8")
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHART_NAME FROM CHART_FILE_NAME").fetchall() == [("AA5C\\xa3AB1.000",)]
    # From Python, the path as os.listdir gives it (a str holding the byte), as bytes or as a Path.
    listed = [str(folder / entry) for entry in os.listdir(folder)]
    for given in (listed, [os.fsencode(path) for path in listed], [Path(path) for path in listed]):
        result = convert_charts(str(tmp_path / "api.sqlite"), given, gdal_data, log_path=str(log))
        assert result["written"] == [f"{folder}/AA5C\\xa3AB1.000"]
