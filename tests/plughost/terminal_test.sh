#!/usr/bin/env bash
# ./run in a real terminal (tmux), at 80 x 25 (a caller's terminal) and at 100 x 32: search,
# see the results, queue a file, leave with the download handed over. Skipped (77) when tmux
# is not installed.
#   terminal_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -uo pipefail
src=$1 build=$2 work=$3
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipping the terminal test"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
export TMUX_TMPDIR="$work"  # a server of our own, apart from any the user runs
cleanup() { tmux kill-server 2>/dev/null; }
trap cleanup EXIT

session=""
screen() { tmux capture-pane -p -t "$session"; }
# wait_for TEXT: until the screen shows TEXT (at most 30 s).
wait_for() {
  for _ in $(seq 300); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAILED ($session): the screen never showed: $1"
  screen
  exit 1
}
# lacks FILE TEXT...: fails when FILE lacks one of the texts.
lacks() {
  local file=$1
  shift
  for want in "$@"; do
    grep -qF -- "$want" "$file" || { echo "FAILED ($session): $file lacks $want"; cat "$file"; exit 1; }
  done
}

# run_at COLS ROWS: one use at that terminal size.
run_at() {
  local cols=$1 rows=$2 dir="$work/$1x$2"
  mkdir -p "$dir"
  for part in plughost.ini etc bbs cdrom; do cp -r "$build/sample/$part" "$dir/"; done
  rm -rf "$dir/bbs/WORK"
  mkdir -p "$dir/got"  # --downloads copies the files handed over here
  session="lorvexf-terminal-$$-$cols"
  tmux new-session -d -s "$session" -x "$cols" -y "$rows" \
    "cd '$src' && LORVEXF_BUILD_DIR='$build' ./run --config '$dir/plughost.ini' --downloads '$dir/got'; echo EXIT \$?; sleep 60"
  wait_for "search criteria:"
  screen >"$dir/search.txt"
  lacks "$dir/search.txt" "for your search." "Esc cancel"
  tmux send-keys -t "$session" "CHESS"
  wait_for "chess___"            # typed letters arrive in lower case
  tmux send-keys -t "$session" Enter
  wait_for "Search netted 2 matches."
  screen >"$dir/results.txt"
  lacks "$dir/results.txt" "Lorvex for File: Search Results" "chess88.zip" "gnuchess.zip" \
    "Download queue is empty." "The search is done."
  tmux send-keys -t "$session" Down      # selects the first line
  tmux send-keys -t "$session" Tab Tab   # New Lorvex, then DL Queue
  tmux send-keys -t "$session" Space
  wait_for "There is 1 file in the download queue."
  wait_for "You pressed DL Queue."
  screen >"$dir/queued.txt"
  # The queue line stands inside its box, whole.
  grep -qE "│ *There is 1 file in the download queue\. *│" "$dir/queued.txt" ||
    { echo "FAILED ($session): the queue line is not inside its box"; cat "$dir/queued.txt"; exit 1; }
  tmux send-keys -t "$session" Escape    # leaves the results
  wait_for "Start the download now?"
  tmux send-keys -t "$session" Enter     # Yes
  wait_for "EXIT"
  screen >"$dir/end.txt"
  if ! grep -q '^EXIT 0' "$dir/end.txt" || ! grep -qF "downloads handed over: 1" "$dir/end.txt" ||
     ! grep -qF "chess88.zip" "$dir/end.txt"; then
    echo "FAILED ($session): the use did not end with the download handed over"
    cat "$dir/end.txt"
    exit 1
  fi
  if ! cmp -s "$dir/got/chess88.zip" "$dir/bbs/files/games/chess88.zip"; then
    echo "FAILED ($session): --downloads did not copy chess88.zip"
    ls -l "$dir/got"
    exit 1
  fi
  tmux kill-session -t "$session"
  echo "ok at $cols x $rows: searched, saw the results, queued chess88.zip and left with it handed over and copied"
}

run_at 80 25
run_at 100 32
