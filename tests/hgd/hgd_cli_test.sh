#!/usr/bin/env bash
# The hgd tool end to end: build a small database, dump it against the golden dump, check it
# and broken copies of it, and name the file and line of errors in sources.
#   hgd_cli_test.sh HGD DATA_DIR WORK_DIR SAMPLE_MANIFEST
set -uo pipefail
hgd=$1 data=$2 work=$3 sample=$4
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
"$hgd" --help >"$work/help.out" 2>"$work/help.err" || fail "hgd --help must exit 0"
grep -q '^usage: hgd build' "$work/help.out" || fail "hgd --help prints no usage on stdout"
[[ ! -s $work/help.err ]] || fail "hgd --help writes to stderr"

# dump reports the junk length word and says so in its exit status.
if "$hgd" dump "$work/junk" >/dev/null; then fail "dump of a damaged database exits 0"; fi

# The sources of a database build it again byte for byte: the sample's and this test's.
for db in sample:"$sample" small:"$data/bbs.ini"; do
  name=${db%%:*} manifest=${db#*:}
  "$hgd" build "$manifest" "$work/$name-db" >/dev/null || fail "$name: build failed"
  "$hgd" dump --source "$work/$name-src" "$work/$name-db" >"$work/$name-src.out" ||
    fail "$name: dump --source reports a problem"
  "$hgd" build "$work/$name-src/bbs.ini" "$work/$name-again" >/dev/null ||
    fail "$name: build of the written sources failed"
  for f in file.hgd library.hgd conf.hgd system.hgd; do
    cmp -s "$work/$name-db/$f" "$work/$name-again/$f" || fail "$name: $f differs after the round trip"
  done
done

if "$hgd" dump "$work/nowhere" --source "$work/nowhere-src" 2>"$work/nowhere.err"; then
  fail "dump --source of no database exits 0"
fi
[[ ! -e "$work/nowhere-src" ]] || fail "dump --source of no database wrote sources"

# A rebuild over a live database: the host counted a download of PKZ204G.EXE (id 100, its
# record's count at offset 4106), the sysop adds a file at the top and made file.hgd group
# writable only. The ids, the count and the mode stay; --dry-run reports and writes nothing;
# --reset-counts takes the listing's count again.
cp -r "$data" "$work/live-src"
"$hgd" build "$work/live-src/bbs.ini" "$work/live" >/dev/null || fail "live: first build failed"
printf '\x2a\x00' | dd of="$work/live/file.hgd" bs=1 seek=4106 conv=notrunc status=none
chmod 0660 "$work/live/file.hgd"
{ echo "ADDED.ZIP 5 2024-01-01 new at the top"; cat "$data/util.bbs"; } >"$work/live-src/util.bbs"
cp -r "$work/live" "$work/live-before"
"$hgd" build --dry-run "$work/live-src/bbs.ini" "$work/live" >"$work/dry.out" 2>&1 ||
  fail "live: --dry-run failed"
expect_line "$work/dry.out" "ids: 3 kept, 1 added, 0 removed, 0 renamed; highest id given 103, kept in hgd.ids"
expect_line "$work/dry.out" "counts: 3 carried over from the database, 1 of them other than the listings'; new files take the listings'"
expect_line "$work/dry.out" "$work/live: --dry-run: nothing written"
diff -r "$work/live-before" "$work/live" >/dev/null || fail "live: --dry-run changed the database"
"$hgd" build "$work/live-src/bbs.ini" "$work/live" >"$work/live.out" 2>&1 || fail "live: rebuild failed"
grep -q "^$work/live: in place (file.hgd.lock held [0-9.]* ms; counts the host made during the build: 0, carried over)$" \
  "$work/live.out" || fail "live: the build does not say it replaced the database"
"$hgd" dump "$work/live" >"$work/live-dump.out"
expect_line "$work/live-dump.out" "      fileId 100, libraryId 10, downloadCount 42"
expect_line "$work/live-dump.out" "      fileId 103, libraryId 10, downloadCount 0"
[[ $(stat -c %a "$work/live/file.hgd") == 660 ]] || fail "live: file.hgd lost its mode"
[[ $(ls "$work/live" | tr '\n' ' ') == "conf.hgd file.hgd file.hgd.lock hgd.ids library.hgd system.hgd " ]] ||
  fail "live: the build left other files: $(ls "$work/live")"
"$hgd" build --reset-counts "$work/live-src/bbs.ini" "$work/live" >/dev/null || fail "live: --reset-counts failed"
"$hgd" dump "$work/live" | grep -qxF "      fileId 100, libraryId 10, downloadCount 17" ||
  fail "live: --reset-counts did not take the listing's count"
"$hgd" check "$work/live" >/dev/null || fail "live: check rejected the rebuilt database"
# A mark below an id in use, and a file.hgd that is a link.
echo "highest = 5" >"$work/live/hgd.ids"
if "$hgd" check "$work/live" >"$work/ids.out"; then fail "check accepted a mark below an id in use"; fi
expect_line "$work/ids.out" "hgd.ids: the highest file id given, 5, is below file id 103 in use (file.hgd offset 4098); ids between them may have named other files before"
mv "$work/live/file.hgd" "$work/live-file.hgd" && ln -s "$work/live-file.hgd" "$work/live/file.hgd"
if "$hgd" build "$work/live-src/bbs.ini" "$work/live" >/dev/null 2>"$work/link.err"; then
  fail "build replaced a file.hgd that is a link"
fi
grep -qF "$work/live/file.hgd: is a symbolic link; hgd replaces each database file" "$work/link.err" ||
  fail "live: the refusal of a link says no reason"
[[ -L $work/live/file.hgd ]] || fail "live: the link went"

# A files.bbs listing with its folder on disk: the report names the format and the totals;
# warnings of one kind stop at 20, then a count; --strict fails on them.
mkdir -p "$work/disk/bbs/files"
echo "data" >"$work/disk/bbs/files/found.zip"
{
  echo "FOUND.ZIP The one file that is there"
  for i in $(seq 1 25); do echo "GONE$i.ZIP not on disk"; done
} >"$work/disk/files.bbs"
cat >"$work/disk/bbs.ini" <<INI
[system]
[drives]
C = bbs
[conference 1]
[library 1]
conference = 1
path = C:\FILES
listing = files.bbs
missing = skip
INI
"$hgd" build "$work/disk/bbs.ini" "$work/disk/db" >"$work/disk.out" 2>"$work/disk.err" ||
  fail "build from disk failed"
expect_line "$work/disk.out" "$work/disk/db: 1 file, 1 library, 1 conference"
grep -q "^library 1: 1 file from .* as files.bbs (it reads the most lines" "$work/disk.out" ||
  fail "the report does not say which format it took and why"
[[ $(grep -c "^warning: /.*left out (missing = skip)" "$work/disk.err") -eq 20 ]] ||
  fail "not 20 warnings of one kind"
grep -qF "warning: ... and 5 more like that (file '...' is not in " "$work/disk.err" ||
  fail "no count of the warnings past 20"
if "$hgd" build --strict "$work/disk/bbs.ini" "$work/disk/strict" 2>"$work/strict.err"; then
  fail "--strict accepted warnings"
fi
[[ ! -e "$work/disk/strict" ]] || fail "a --strict build with warnings wrote files"
grep -q "^hgd: 25 errors (--strict counts the warnings); nothing written" "$work/strict.err" ||
  fail "--strict does not say why"

exit $((failures != 0))
