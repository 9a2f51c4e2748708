"""Corrupted copies of cells, as a bad download or a bad disk leaves them, made from a fixed seed.

    .venv/bin/python tests/python/mutation.py OUT_FOLDER COUNT [SEED] [CELL_OR_FOLDER...]

writes COUNT corrupted copies of the cells (default: every base cell of ../shared/data/enc) into OUT_FOLDER and
prints one line per copy: its name and the damage done. The same seed and cells give the same bytes.

The damage spares the file's first leader (24 bytes): a file named on the command line whose leader is not a
cell's is refused by name before anything is converted, a usage error with tests of its own. Every later byte,
the other records' leaders included, may be hit.
"""

from __future__ import annotations

import random
import re
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

LEADER = 24
FIELD_TERMINATOR = 0x1E
UNIT_TERMINATOR = 0x1F
# A run of digits as the leader, the directory and ASCII fields hold them.
DIGIT_RUN = re.compile(rb"[0-9]{3,}")


@dataclass
class Mutant:
    name: str
    source: Path
    damage: str
    data: bytes


def changed_bytes(data: bytearray, rng: random.Random) -> str:
    count = rng.randint(1, 24)
    for _ in range(count):
        data[rng.randrange(LEADER, len(data))] = rng.randrange(256)
    return f"{count} random bytes changed"


def cut_short(data: bytearray, rng: random.Random) -> str:
    keep = rng.randrange(LEADER, len(data))
    del data[keep:]
    return f"cut short at byte {keep}"


def number_overwritten(data: bytearray, rng: random.Random) -> str:
    runs = list(DIGIT_RUN.finditer(bytes(data), LEADER))
    if not runs:
        return changed_bytes(data, rng)
    run = rng.choice(runs)
    digits = bytes(rng.choice(b"0123456789") for _ in range(run.end() - run.start()))
    data[run.start():run.end()] = digits
    return f"number field at byte {run.start()} overwritten with {digits.decode()}"


def separators_inserted(data: bytearray, rng: random.Random) -> str:
    count = rng.randint(1, 6)
    for _ in range(count):
        data.insert(rng.randrange(LEADER, len(data)), rng.choice((FIELD_TERMINATOR, UNIT_TERMINATOR)))
    return f"{count} separators inserted"


def run_inserted(data: bytearray, rng: random.Random) -> str:
    at = rng.randrange(LEADER, len(data))
    run = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
    data[at:at] = run
    return f"{len(run)} random bytes inserted at byte {at}"


DAMAGE: list[Callable[[bytearray, random.Random], str]] = [
    changed_bytes, cut_short, number_overwritten, separators_inserted, run_inserted]


def mutants(cells: list[Path], count: int, seed: int) -> list[Mutant]:
    """`count` corrupted copies, each of a cell and with a kind of damage drawn in turn from the seed."""
    rng = random.Random(seed)
    made = []
    for index in range(count):
        source = rng.choice(cells)
        data = bytearray(source.read_bytes())
        damage = DAMAGE[index % len(DAMAGE)](data, rng)
        made.append(Mutant(f"M{index:03d}{source.stem[-5:]}.000", source, damage, bytes(data)))
    return made


def base_cells(inputs: list[str]) -> list[Path]:
    cells: list[Path] = []
    for item in inputs:
        path = Path(item)
        cells.extend(sorted(path.rglob("*.000")) if path.is_dir() else [path])
    return cells


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out, count = Path(argv[0]), int(argv[1])
    seed = int(argv[2]) if len(argv) > 2 else 1
    shared = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "enc"
    cells = base_cells(argv[3:] or [str(shared)])
    out.mkdir(parents=True, exist_ok=True)
    for mutant in mutants(cells, count, seed):
        (out / mutant.name).write_bytes(mutant.data)
        print(f"{mutant.name}: {mutant.source.name}, {mutant.damage}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
