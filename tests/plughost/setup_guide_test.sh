#!/usr/bin/env bash
# Follows docs/setup-guide.md literally: every ```sh block, in order, in one shell on an empty
# folder (the interactive start, an indented block, needs a terminal and is left out). The
# guide must end with a search that finds the file it set up.
#   setup_guide_test.sh GUIDE BUILD_DIR WORK_DIR
set -uo pipefail
guide=$(realpath "$1") build=$(realpath "$2") work=$3
rm -rf "$work"
mkdir -p "$work"
commands="$work/guide.sh"
awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0; next } inside { print }' "$guide" >"$commands"
if [[ ! -s $commands ]]; then
  echo "FAILED: $guide has no sh blocks"
  exit 1
fi
cd "$work"
out=$(LORVEXF_BUILD="$build" timeout 120 bash -e "$commands" 2>&1)
rc=$?
echo "$out" | sed 's/^/  | /'
if [[ $rc -ne 0 ]]; then
  echo "FAILED: the guide's commands ended with status $rc"
  exit 1
fi
if [[ "$(echo "$out" | tail -1)" != "Search netted 1 match." ]]; then
  echo "FAILED: the guide does not end with a search that finds its file"
  exit 1
fi
echo "ok: the guide's commands set up a BBS whose search finds its file"
