#!/usr/bin/env bash
# ./run in a real terminal (tmux): search, see the results, queue a file, leave with the
# download handed over. Skipped (77) when tmux is not installed.
#   terminal_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -uo pipefail
src=$1 build=$2 work=$3
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipping the terminal test"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
for part in plughost.ini etc bbs cdrom; do cp -r "$build/sample/$part" "$work/"; done
rm -rf "$work/bbs/WORK"
mkdir -p "$work/got"  # --downloads copies the files handed over here
# The sample lists chess88.zip but ships no such file: one for the copy to take.
mkdir -p "$work/bbs/files/games"
printf 'a game\r\n\377\000' >"$work/bbs/files/games/chess88.zip"
session="lorvexf-terminal-$$"
export TMUX_TMPDIR="$work"  # a server of our own, apart from any the user runs
cleanup() { tmux kill-server 2>/dev/null; }
trap cleanup EXIT

tmux new-session -d -s "$session" -x 100 -y 32 \
  "cd '$src' && LORVEXF_BUILD_DIR='$build' ./run --config '$work/plughost.ini' --downloads '$work/got'; echo EXIT \$?; sleep 60"

screen() { tmux capture-pane -p -t "$session"; }
# wait_for TEXT: until the screen shows TEXT (at most 30 s).
wait_for() {
  for _ in $(seq 300); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAILED: the screen never showed: $1"
  screen
  exit 1
}

wait_for "search criteria:"
tmux send-keys -t "$session" "CHESS"
wait_for "chess___"            # typed letters arrive in lower case
tmux send-keys -t "$session" Enter
wait_for "Search netted 2 matches."
screen >"$work/results.txt"
for want in "Lorvex for File: Search Results" "chess88.zip" "gnuchess.zip" "Download queue is empty."; do
  grep -qF -- "$want" "$work/results.txt" || { echo "FAILED: results screen lacks $want"; cat "$work/results.txt"; exit 1; }
done
tmux send-keys -t "$session" Down      # selects the first line
tmux send-keys -t "$session" Tab Tab   # New Lorvex, then DL Queue
tmux send-keys -t "$session" Space
wait_for "There is 1 file in the download queue."
tmux send-keys -t "$session" Escape    # leaves the results
wait_for "Start the download now?"
tmux send-keys -t "$session" Enter     # Yes
wait_for "EXIT"
screen >"$work/end.txt"
if ! grep -q '^EXIT 0' "$work/end.txt" || ! grep -qF "downloads handed over: 1" "$work/end.txt" ||
   ! grep -qF "chess88.zip" "$work/end.txt"; then
  echo "FAILED: the use did not end with the download handed over"
  cat "$work/end.txt"
  exit 1
fi
if ! cmp -s "$work/got/chess88.zip" "$work/bbs/files/games/chess88.zip"; then
  echo "FAILED: --downloads did not copy chess88.zip"
  ls -l "$work/got"
  exit 1
fi
echo "ok: searched, saw the results, queued chess88.zip and left with it handed over and copied"
