"""What applying update files costs: converting with updates against the base cells alone.

    .venv/bin/python bench/updates_bench.py [--rounds N]

converts every base cell of ../shared/data/enc, and then only the cells that have update files beside them,
into fresh databases, with and without apply_updates, and prints the best of N rounds of each and their ratio.
A benchmark, not a test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

from convert_bench import best_of, catalogue_folder

from qorvel import convert_charts

SHARED_ENC = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "enc"


def convert_seconds(cells: list[str], resources: str, updates: bool, rounds: int) -> float:
    """The best of `rounds` conversions of the cells into fresh databases."""
    def convert(database: str, chosen: list[str], folder: str) -> None:
        convert_charts(database, chosen, folder, apply_updates=updates)

    seconds, _ = best_of(rounds, convert, cells, resources, lambda database: 0)
    return seconds


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    if not SHARED_ENC.is_dir():
        sys.exit(f"no shared cells at {SHARED_ENC}")
    resources = catalogue_folder()
    every = sorted(str(p) for p in SHARED_ENC.rglob("*.000"))
    updated = [cell for cell in every if Path(cell[:-3] + "001").is_file()]
    for label, cells in (("every base cell", every), ("cells with update files", updated)):
        without = convert_seconds(cells, resources, False, args.rounds)
        with_updates = convert_seconds(cells, resources, True, args.rounds)
        print(f"{label} ({len(cells)}): base cells alone {without:.3f} s, with updates {with_updates:.3f} s, "
              f"{with_updates / without:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
