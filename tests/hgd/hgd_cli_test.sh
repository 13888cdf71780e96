#!/usr/bin/env bash
# The hgd tool end to end: build a small database, dump it against the golden dump, check it
# and broken copies of it, and name the file and line of errors in sources.
#   hgd_cli_test.sh HGD DATA_DIR WORK_DIR
set -uo pipefail
hgd=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_line() {  # file, a line that must be in it
  grep -qxF -- "$2" "$1" || { fail "$1 lacks: $2"; cat "$1" >&2; }
}

"$hgd" build "$data/bbs.ini" "$work/db" >"$work/build.out" 2>&1 || fail "build failed"
expect_line "$work/build.out" "$work/db: 3 files, 2 libraries, 2 conferences"

"$hgd" dump "$work/db" >"$work/dump.out" || fail "dump failed"
diff -u "$data/dump.golden" "$work/dump.out" || fail "dump differs from data/dump.golden"

"$hgd" check "$work/db" >"$work/check.out" || fail "check rejected the built database"
expect_line "$work/check.out" "$work/db: no problems"

# A file.hgd that ends inside its first record.
cp -r "$work/db" "$work/cut"
truncate -s 4130 "$work/cut/file.hgd"
if "$hgd" check "$work/cut" >"$work/cut.out"; then fail "check accepted a cut file.hgd"; fi
expect_line "$work/cut.out" "file.hgd offset 4098 (block 0, position 2): the file ends inside this record: 32 of its 164 bytes are there; the walk ends"

# A junk length word at the start of library.hgd's first data block.
cp -r "$work/db" "$work/junk"
printf '\xff\xff' | dd of="$work/junk/library.hgd" bs=1 seek=4096 conv=notrunc status=none
if "$hgd" check "$work/junk" >"$work/junk.out"; then fail "check accepted a junk length word"; fi
expect_line "$work/junk.out" "library.hgd offset 4098 (block 0, position 2): length word 65535 is above the largest accepted length 4077; the rest of the block is skipped"
"$hgd" dump "$work/junk" >"$work/junk-dump.out"
expect_line "$work/junk-dump.out" "    PROBLEM: length word 65535 is above the largest accepted length 4077; the rest of the block is skipped"

# Errors in sources name the file and line; nothing is written.
if "$hgd" build "$data/bad.ini" "$work/bad" 2>"$work/bad.err"; then fail "build accepted bad.ini"; fi
expect_line "$work/bad.err" "$data/bad.ini:3: unknown key 'colour' in [system]"
[[ ! -e "$work/bad" ]] || fail "a failed build wrote files"

"$hgd" >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "no arguments must give exit status 2"

exit $((failures != 0))
