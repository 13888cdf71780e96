#!/usr/bin/env bash
# The built sample BBS agrees with its files: its sources built with the drives of its
# plughost.ini and --strict (a listed file that is not there, or whose size differs from the
# listing's, is a warning, and so a failure) give its database byte for byte, and each file's
# modification time is the date and time its listing gives. The generated archives are zips
# that test whole.
#   sample_files_test.sh HGD SAMPLE_DB_DIR BUILT_SAMPLE WORK_DIR
set -uo pipefail
hgd=$1 db=$(realpath "$2") sample=$(realpath "$3") work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$db"/* "$work/"
grep -q '^\[drives\]' "$work/bbs.ini" && fail "the sample's manifest has [drives] already"
printf '\n[drives]\nC = %s\nE = %s\n' "$sample/bbs" "$sample/cdrom" >>"$work/bbs.ini"
if ! "$hgd" build --strict "$work/bbs.ini" "$work/DATA" >"$work/build.out" 2>&1; then
  fail "the build from the folders on disk has warnings:"
  sed 's/^/  | /' "$work/build.out" | head -30
fi
for f in file.hgd library.hgd conf.hgd system.hgd; do
  cmp -s "$work/DATA/$f" "$sample/bbs/DATA/$f" || fail "$f from the folders differs from the sample's"
done

# NAME YYYY-MM-DD HH:MM of every listed file, and of every file on disk (local time, as the
# sample was made); each listed one must be among those on disk.
awk '/^[^ ;|@]/ { print tolower($1), $3, $4 }' "$db"/*.bbs | sort >"$work/listed.txt"
find "$sample/bbs/files" "$sample/cdrom" -type f -printf '%f %TY-%Tm-%Td %TH:%TM\n' |
  awk '{ print tolower($1), $2, substr($3, 1, 5) }' | sort >"$work/disk.txt"
listed=$(wc -l <"$work/listed.txt")
[[ $listed -gt 300 ]] || fail "only $listed files listed: the listings were not read"
comm -23 "$work/listed.txt" "$work/disk.txt" >"$work/undated.txt"
[[ -s $work/undated.txt ]] && fail "files without the listing's date on disk: $(head -5 "$work/undated.txt")"

find "$sample/bbs/files" "$sample/cdrom" -iname '*.zip' >"$work/zips.txt"
/usr/bin/python3 - "$work/zips.txt" <<'PY' || fail "the archives above are no whole zip archives"
import sys, zipfile
bad = 0
for path in open(sys.argv[1]).read().split("\n"):
    if not path:
        continue
    try:
        with zipfile.ZipFile(path) as z:
            damaged = z.testzip()
            if damaged is not None or not z.namelist():
                raise zipfile.BadZipFile("member %s" % damaged)
    except zipfile.BadZipFile as e:
        print("FAIL: %s: %s" % (path, e))
        bad += 1
sys.exit(1 if bad else 0)
PY

[[ $failures -eq 0 ]] && echo "ok: the sample's $listed files are on disk with their listings' sizes and dates"
exit $((failures != 0))
