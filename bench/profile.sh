#!/usr/bin/env bash
# Where a conversion's time goes, by writer and by function: callgrind's instruction counts,
# which stay the same from run to run on a noisy machine.
#   bench/profile.sh [CELL...]      (default: the two NOAA cells of ../shared/data/enc/noaa)
# The database gets its tables first, so the profile shows converting cells, not creating tables.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PY="$ROOT/.venv/bin/python"
work="$(mktemp -d)"
trap '[ -n "${KEEP_PROFILE:-}" ] && cp "$work/callgrind.out" "$KEEP_PROFILE"; rm -rf "$work"' EXIT
cells=("$@")
if [ "${#cells[@]}" -eq 0 ]; then
  mapfile -t cells < <(find "$ROOT/../shared/data/enc/noaa" -name '*.000' | sort)
fi
resources="$("$PY" -c 'from qorvel.cli import gdal_data_folder; print(gdal_data_folder())')"
"$PY" -c "from qorvel.samplecell import write_sample_cells; write_sample_cells('$work/warm', 1)"
"$PY" -c "import sys, _qorvel_core; _qorvel_core.process_charts('$work/db.sqlite', ['$work/warm/QV000001.000'], '$resources')" > /dev/null
cat > "$work/run.py" <<PYTHON
import sys, _qorvel_core
_qorvel_core.process_charts("$work/db.sqlite", sys.argv[1:], "$resources")
PYTHON
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$PY" "$work/run.py" "${cells[@]}" > /dev/null 2> "$work/valgrind.log"
total=$(grep -m1 'summary:' "$work/callgrind.out" | awk '{print $2}')
echo "instructions in all: $total"
echo
echo "by step (inclusive):"
callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null \
  | grep -E 'qorvel::(Chart::S57Load|Chart::SetupFeatures|LoadCheckedCatalogue|RunWriter|SpatialiteDatabase::(RegisterChart|EnsureTables|CommitChart))|qorvel::TableWriter::|qorvel::DeferredSpatialIndex::Finish|qorvel::GeometryBlob::Encode|qorvel::AssembleAreaPolygon' \
  | sed -E 's/\(std::.*//; s/\(qorvel::.*//; s/\[.*//; s/\?\?\?://' | head -30
echo
echo "by function (own instructions):"
callgrind_annotate "$work/callgrind.out" 2>/dev/null | grep -E '^\s*[0-9,]+ \(' | sed -E 's/\[.*//; s/\?\?\?://' | sed -n '2,21p'
