#!/usr/bin/env bash
# The reference host and hgd against a careless sysop and special files: one use per user,
# work folders where the module looks, FIFOs and devices named as files, a file-size limit,
# configuration mistakes, and plughost check's findings. Every run is bounded by timeout.
#   host_safety_test.sh PLUGHOST MODULE HGD SAMPLE_DIR SEARCH_SCRIPT WORK_DIR
set -uo pipefail
plughost=$(realpath "$1") module=$(realpath "$2") hgd=$(realpath "$3") sample=$(realpath "$4")
search=$(realpath "$5") work=$6
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cd "$work"
failures=0
holder=""
trap '[[ -n $holder ]] && kill "$holder" 2>/dev/null' EXIT

# A fresh copy of the sample BBS in folder $1 (its configuration is $1/plughost.ini).
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  for part in plughost.ini etc bbs cdrom; do cp -r "$sample/$part" "$1/"; done
  rm -rf "$1/bbs/WORK"
}

# expect NAME STATUS TEXT -- COMMAND...: the command ends within 20 s with STATUS and prints
# TEXT (standard output and error together).
expect() {
  local name=$1 status=$2 text=$3
  shift 4
  local out rc
  out=$(timeout 20 "$@" 2>&1)
  rc=$?
  if [[ $rc -ne $status ]] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED $name: exit $rc (wanted $status), output:"
    echo "$out" | sed 's/^/  | /' | tail -20
    echo "  wanted: $text"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

# fail NAME WHY: a check of this script's own that did not hold.
fail() {
  echo "FAILED $1: $2"
  failures=$((failures + 1))
}

printf 'answer yes\n' >answer.txt
mkfifo fifo
mkdir folder

# 3. One use per user: while another use holds ann's work folder, a second is refused at
# once, and plughost check says the folder is in use.
fresh one
mkdir -p one/bbs/WORK/ANN
printf '2\n' >one/bbs/WORK/ANN/LORVEXF.LCK
# -F: the lock is held by sleep itself, which ends when killed.
flock -F one/bbs/WORK/ANN/LORVEXF.LCK sleep 60 >/dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do
  flock -n one/bbs/WORK/ANN/LORVEXF.LCK true || break
  sleep 0.1
done
expect "second use refused" 1 "user ann is already using the plug-in on node 2" -- \
  "$plughost" "$module" --config one/plughost.ini --script "$search"
expect "check sees the use" 1 "problem: user ann: work folder $work/one/bbs/WORK/ANN is in use on node 2" -- \
  "$plughost" check --config one/plughost.ini
kill "$holder"
wait "$holder" 2>/dev/null
holder=""
expect "use once the other ended" 0 "Search netted 11 matches." -- \
  "$plughost" "$module" --config one/plughost.ini --script "$search"

# 4. The host makes the work folder the module uses: a name outside ASCII, and ".." that
# stops at the drive's folder.
for wd in 'C:\WORK\Jürgen' 'C:\..\ANNWORK'; do
  fresh four
  sed -i "s|^workdir = C:\\\\WORK\\\\ANN\$|workdir = ${wd//\\/\\\\}|" four/plughost.ini
  grep -qF "workdir = $wd" four/plughost.ini || fail "work folder $wd" "the configuration was not changed"
  expect "search in work folder $wd" 0 "Search netted 11 matches." -- \
    "$plughost" "$module" --config four/plughost.ini --script "$search"
  # The module's result file, in the folder the host made (named in UTF-8, within drive C).
  results=four/bbs/WORK/Jürgen/lfresult.tmp
  [[ $wd == *ANNWORK ]] && results=four/bbs/ANNWORK/lfresult.tmp
  [[ -f $results && ! -e four/ANNWORK ]] || fail "work folder $wd" "no results in $results"
done

# 5. Special files named as files: nothing waits, nothing grows.
fresh five
expect "FIFO as configuration" 1 "fifo: is a FIFO, not a regular file" -- \
  "$plughost" "$module" --config fifo --script answer.txt
expect "device as configuration" 1 "/dev/zero: is a device, not a regular file" -- \
  "$plughost" "$module" --config /dev/zero --script answer.txt
expect "device as script" 1 "/dev/zero: is a device, not a regular file" -- \
  "$plughost" "$module" --config five/plughost.ini --script /dev/zero
expect "FIFO as script" 1 "fifo: is a FIFO, not a regular file" -- \
  "$plughost" "$module" --config five/plughost.ini --script fifo
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '#' >big.txt
expect "script over 1 MiB" 1 "big.txt: is larger than 1048576 bytes" -- \
  "$plughost" "$module" --config five/plughost.ini --script big.txt
mkdir -p fifodb
mkfifo fifodb/file.hgd
ln -s /dev/zero fifodb/library.hgd
expect "hgd check on a FIFO and a device" 1 "file.hgd: cannot be read" -- "$hgd" check fifodb
expect "hgd build from a FIFO" 1 "fifo: is a FIFO, not a regular file" -- "$hgd" build fifo out
expect "hgd build from a device" 1 "/dev/zero: is a device, not a regular file" -- \
  "$hgd" build /dev/zero out
printf '[library 1]\nname = x\npath = C:\\X\nlisting = fifo\n' >fifo-listing.ini
expect "hgd build with a FIFO listing" 1 "fifo" -- "$hgd" build fifo-listing.ini out
mkdir -p fifoout
mkfifo fifoout/file.hgd
printf '[system]\nname = x\n' >tiny.ini
expect "hgd build onto a FIFO" 1 "fifoout/file.hgd: is not a regular file" -- \
  "$hgd" build tiny.ini fifoout
mv five/bbs/DATA/file.hgd five/bbs/DATA/file.hgd.real
mkfifo five/bbs/DATA/file.hgd
printf 'type 110 modem\npress ok\npress ok\n' >search-fifo.txt
expect "search over a FIFO file.hgd" 0 "No matches" -- \
  "$plughost" "$module" --config five/plughost.ini --script search-fifo.txt

# 6. A file-size limit (1 KiB, less than the results of the search): writes past it fail and
# are reported; the host is not killed.
fresh six
out=$( (ulimit -f 1; timeout 20 "$plughost" "$module" --config six/plughost.ini --script "$search" 2>&1; echo "status $?") )
if [[ "$(tail -1 <<<"$out")" == "status 0" && "$out" == *"Search cut short: 7 matches stored."* ]]; then
  echo "ok file-size limit"
else
  fail "file-size limit" "wanted status 0 and the search cut short, got $(tail -1 <<<"$out")"
fi

# 8. Configuration mistakes are errors that say what is wrong.
fresh eight
expect "folder as configuration" 1 "folder: is a folder, not a file" -- \
  "$plughost" "$module" --config folder --script answer.txt
tr '\n' '\r' <eight/plughost.ini >eight/cr.ini
expect "CR-only line ends" 0 "Search netted 11 matches." -- \
  "$plughost" "$module" --config eight/cr.ini --script "$search"
sed 's|^workdir = C:\\WORK\\ANN$|workdir = /etc/passwd|' eight/plughost.ini >eight/passwd.ini
expect "workdir that is a file" 1 "workdir /etc/passwd of user 'ann' is not a folder" -- \
  "$plughost" "$module" --config eight/passwd.ini --script answer.txt
sed 's|^C = bbs$|C = nosuch|' eight/plughost.ini >eight/nosuch.ini
expect "drive folder that does not exist" 1 "of drive C does not exist" -- \
  "$plughost" "$module" --config eight/nosuch.ini --script answer.txt
[[ ! -e eight/nosuch ]] || fail "drive folder that does not exist" "the host created it"
sed 's|^windir = etc$|windir = nowhere|' eight/plughost.ini >eight/windir.ini
expect "windir that does not exist" 1 "windir $work/eight/nowhere is not a folder" -- \
  "$plughost" "$module" --config eight/windir.ini --script answer.txt

expect "check of the sample" 0 "plughost check: eight/plughost.ini: no problems" -- \
  "$plughost" check --config eight/plughost.ini
expect "check: the sample's two-digit years" 0 "ok: VINTREL.INI: TwoDigitYears = on" -- \
  "$plughost" check --config eight/plughost.ini
expect "check: the sample's files" 0 "ok: library 40 (Shareware CD Volume 1): all 60 files are in $work/eight/cdrom/share" -- \
  "$plughost" check --config eight/plughost.ini
sed -i 's/^MaxResults=100/MaxResults=abc/' eight/etc/VINTREL.INI
mv eight/bbs/DATA eight/bbs/DATA.real
mkdir eight/bbs/DATA
expect "check: MaxResults" 1 "warning: VINTREL.INI: MaxResults=abc is read as 0; write the number alone" -- \
  "$plughost" check --config eight/plughost.ini
sed -i 's/^SmartSearch=0/SmartSearch=maybe/' eight/etc/VINTREL.INI
expect "check: SmartSearch" 1 "warning: VINTREL.INI: SmartSearch=maybe is read as off" -- \
  "$plughost" check --config eight/plughost.ini
sed -i 's/^TwoDigitYears=1/TwoDigitYears=sure/' eight/etc/VINTREL.INI
expect "check: TwoDigitYears" 1 "warning: VINTREL.INI: TwoDigitYears=sure is read as off" -- \
  "$plughost" check --config eight/plughost.ini
expect "check: empty DATA folder" 1 "problem: database $work/eight/bbs/DATA: file.hgd: cannot be read" -- \
  "$plughost" check --config eight/plughost.ini
# The libraries on disk: a misspelt folder costs all its files, a problem; files missing
# from a folder, or that are no regular files, are warnings that count them.
fresh ten
mv ten/bbs/files/games ten/bbs/files/gmaes
rm ten/bbs/files/util/atomtm22.zip ten/bbs/files/util/pkz204g.exe
rm ten/bbs/files/text/readme.txt && mkdir ten/bbs/files/text/readme.txt
expect "check: a misspelt library folder" 1 \
  "problem: library 12 (Games): its folder C:\FILES\GAMES is not on disk ($work/ten/bbs/files/GAMES): the host refuses all 45 files" -- \
  "$plughost" check --config ten/plughost.ini
expect "check: files missing from a library" 1 \
  "warning: library 10 (Utilities): 2 of its 55 files are not in its folder $work/ten/bbs/files/util: pkz204g.exe, atomtm22.zip; the host refuses them" -- \
  "$plughost" check --config ten/plughost.ini
expect "check: a folder in a file's place" 1 \
  "warning: library 14 (Texts and Documents): 1 of its 29 files cannot be served: readme.txt (" -- \
  "$plughost" check --config ten/plughost.ini
expect "check: the library that is whole" 1 "ok: library 11 (Communications): all 38 files are in $work/ten/bbs/files/comm" -- \
  "$plughost" check --config ten/plughost.ini
# plughost serve does not start without a database it can read, and says why in the check's
# words (port 0: were it to start, it would listen on a free port of the loopback).
rm -r ten/bbs/DATA
expect "serve without the DATA folder" 1 \
  "plughost serve: the DATA folder C:\DATA is missing ($work/ten/bbs/DATA): every search says \"No matches\"" -- \
  "$plughost" serve "$module" --config ten/plughost.ini --listen 127.0.0.1:0
cp -r eight/bbs/DATA.real ten/bbs/DATA
rm ten/bbs/DATA/library.hgd && mkdir ten/bbs/DATA/library.hgd
expect "serve on an unreadable library.hgd" 1 \
  "plughost serve: database $work/ten/bbs/DATA: library.hgd: cannot be read; rebuild it with hgd build" -- \
  "$plughost" serve "$module" --config ten/plughost.ini --listen 127.0.0.1:0
expect "serve says there is nothing to serve" 1 "plughost serve: there is no database to serve; not started" -- \
  "$plughost" serve "$module" --config ten/plughost.ini --listen 127.0.0.1:0
fresh nine
sed -i 's/^MaxResults=100/MaxResults=abc/' nine/etc/VINTREL.INI
sed -i 's/^windir = etc$/windir = etc\ndebug = yes/' nine/plughost.ini
expect "debug shows the check" 0 "plughost check: VINTREL.INI: MaxResults=abc is read as 0" -- \
  "$plughost" "$module" --config nine/plughost.ini --script "$search"
expect "check without a configuration" 1 "problem: plughost.ini: cannot be read" -- \
  "$plughost" check
printf '[user a]\nworkdir = w\nnode = 256\n' >damaged.ini
expect "check of a damaged configuration" 1 "problem: damaged.ini:3: 'node' is larger than 255" -- \
  "$plughost" check --config damaged.ini
# The sample's users have password hashes: the check names the users, never a hash.
fresh ten
grep -q '^password = \$y\$' ten/plughost.ini || fail "check shows no hash" "the sample has no hash"
out=$(timeout 20 "$plughost" check --config ten/plughost.ini 2>&1)
if [[ $out == *'user ann'* && $out != *'$y$'* ]]; then
  echo "ok check shows no hash"
else
  fail "check shows no hash" "the output names no user or shows a hash"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case held"
