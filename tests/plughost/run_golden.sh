#!/usr/bin/env bash
# Plays a script on a fresh copy of the sample BBS and compares the transcript with its
# golden file. With UPDATE_GOLDEN=1 the golden file is rewritten instead. A script whose name
# starts with "smart" plays on the sample with the smart search turned on and its help text;
# a line "# without: PATH" of a script takes PATH (of the copy) away first.
#   run_golden.sh PLUGHOST MODULE SAMPLE_DIR SCRIPT GOLDEN WORK_DIR
set -uo pipefail
plughost=$1 module=$2 sample=$3 script=$4 golden=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
for part in plughost.ini etc bbs cdrom; do cp -r "$sample/$part" "$work/"; done
if [[ $(basename "$script") == smart* ]]; then
  sed -i 's/^SmartSearch=0$/SmartSearch=1/; s/^SearchHlpTxt1=lffhelp1.txt$/SearchHlpTxt1=lffsmart.txt/' \
    "$work/etc/VINTREL.INI"
  grep -q '^SmartSearch=1$' "$work/etc/VINTREL.INI" || { echo "cannot turn on SmartSearch"; exit 1; }
fi
rm -rf "$work/bbs/WORK"  # no results or queues from earlier runs
while read -r gone; do
  [[ -e "$work/$gone" ]] || { echo "the script takes away $gone, which the sample lacks"; exit 1; }
  rm -rf "${work:?}/$gone"
done < <(sed -n 's/^# without: //p' "$script")
out="$work/transcript.txt"
"$plughost" "$module" --config "$work/plughost.ini" --script "$script" >"$out" 2>&1
echo "exit status $?" >>"$out"
if [[ -n "${UPDATE_GOLDEN:-}" ]]; then
  cp "$out" "$golden"
  exit 0
fi
if [[ ! -f "$golden" ]]; then
  echo "no golden file $golden; the transcript is in $out (UPDATE_GOLDEN=1 writes it)"
  exit 1
fi
diff -u "$golden" "$out"
