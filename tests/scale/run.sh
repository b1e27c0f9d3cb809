#!/usr/bin/env bash
# Runs dask_corpus_test.py with a Python that has Dask's distributed:
#
#   run.sh PYTHON XML2CODE SOURCE_DIR WORK_DIR
#
# PYTHON (the build's) is tried first, then Debian's /usr/bin/python3, where
# python3-distributed installs. Exits 77, which CTest reports as skipped, when
# neither has it; with GETCODE_REQUIRE_DASK=1 (as .ci/run sets) that fails.
set -euo pipefail

python=$1 xml2code=$2 source=$3 work=$4
chosen=
for candidate in "$python" /usr/bin/python3; do
  if "$candidate" -c 'import dask.bag, distributed' 2>/dev/null; then
    chosen=$candidate
    break
  fi
done
if [[ -z $chosen ]]; then
  if [[ ${GETCODE_REQUIRE_DASK:-} == 1 ]]; then
    echo "Dask is not installed (python3-dask, python3-distributed); tools/setup installs it" >&2
    exit 1
  fi
  echo "skipped: Dask is not installed (python3-dask, python3-distributed); tools/setup installs it"
  exit 77
fi
exec "$chosen" "$source/tests/scale/dask_corpus_test.py" "$xml2code" \
  "$source/tools/dask/convert_corpus.py" "$work"
