"""Reading back what a conversion wrote: the database's tables and their row counts."""

from __future__ import annotations

import sqlite3
import sys


def table_row_counts(db_path: str) -> dict[str, int]:
    """Row counts of the database's ordinary tables, by name; the spatial indexes and their
    shadow tables (idx_*) are left out."""
    with sqlite3.connect(f"file:{db_path}?mode=ro", uri=True) as connection:
        names = [row[0] for row in connection.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' "
            "AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT LIKE 'idx\\_%' ESCAPE '\\' ORDER BY name")]
        return {name: connection.execute(f'SELECT COUNT(*) FROM "{name}"').fetchone()[0] for name in names}


def main(argv: list[str]) -> int:
    if len(argv) != 1:
        print("usage: python -m qorvel.database DB", file=sys.stderr)
        return 2
    try:
        counts = table_row_counts(argv[0])
    except sqlite3.Error as error:
        print(f"qorvel: cannot read {argv[0]}: {error}", file=sys.stderr)
        return 1
    width = max((len(name) for name in counts), default=5)
    print(f"{'table':<{width}}  rows")
    for name, rows in counts.items():
        print(f"{name:<{width}}  {rows}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
