#!/usr/bin/env bash
# Builds the library as it was at an earlier commit (default 13b7ad9, before
# the fast path) into build/baseline/libgetcode-baseline.so, for
# getcode_fast_path_bench --baseline=PATH. The commit is checked out in a
# temporary worktree, so the main work tree is left as it is.
#   bench/build_baseline.sh [COMMIT]
set -euo pipefail
shopt -s inherit_errexit
commit=${1:-13b7ad9}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
scratch=$(mktemp -d)
worktree=$scratch/source

cleanup() {
  if [[ -d $worktree ]]; then
    git -C "$repo" worktree remove --force "$worktree"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

git -C "$repo" worktree add --detach "$worktree" "$commit"
# The build directory sits beside the worktree, not in it.
cmake -S "$worktree" -B "$scratch/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DGETCODE_BUILD_TESTS=OFF >/dev/null
cmake --build "$scratch/build" --target getcode
mkdir -p "$repo/build/baseline"
cp "$(ls "$scratch"/build/src/libgetcode.so.1.*.* | head -n 1)" \
  "$repo/build/baseline/libgetcode-baseline.so"
echo "built $repo/build/baseline/libgetcode-baseline.so from" \
  "$(git -C "$repo" rev-parse --short "$commit")"
