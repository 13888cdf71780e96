#!/usr/bin/env bash
# Damaged configuration, scripts and modules: each gives a clear error and exit status 1,
# never a crash.
#   bad_input_test.sh PLUGHOST MODULE WORK_DIR
set -uo pipefail
plughost=$(realpath "$1") module=$(realpath "$2") work=$3
rm -rf "$work"
mkdir -p "$work/etc" "$work/c"  # windir and the folder of drive C
cd "$work"
failures=0
good_config='[host]
windir = etc
[drives]
C = c
[user ann]
keys = USER
workdir = C:\WORK\ANN
'
printf '%s' "$good_config" >good.ini

# expect NAME STATUS TEXT -- COMMAND...: the command exits with STATUS and prints TEXT.
expect() {
  local name=$1 status=$2 text=$3
  shift 4
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [[ $rc -ne $status ]] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED $name: exit $rc (wanted $status), output:"
    echo "$out" | sed 's/^/  | /' | head -20
    echo "  wanted: $text"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

printf '[user a]\nworkdir = w\nnode = 300\n' >node.ini
printf '[user a\n' >section.ini
printf '\x00\x01\x02garbage' >binary.ini
printf 'type 110 zip\npress\n' >noarg.txt
printf 'press ok\nfly away\n' >verb.txt
printf 'answer yes\n' >answer.txt
printf 'not a module' >fake.so

expect "missing config" 1 "missing.ini: cannot be read" -- "$plughost" "$module" --config missing.ini --script answer.txt
expect "bad number in config" 1 "node.ini:3: 'node' is larger than 255" -- "$plughost" "$module" --config node.ini --script answer.txt
expect "bad section line" 1 "section.ini:1: section line without closing ']'" -- "$plughost" "$module" --config section.ini --script answer.txt
expect "binary config" 1 "binary.ini:1:" -- "$plughost" "$module" --config binary.ini --script answer.txt
expect "unknown user" 1 "good.ini has no [user bob]" -- "$plughost" "$module" --config good.ini --user bob --script answer.txt
expect "script without button" 1 "noarg.txt:2: 'press' needs a control number, ok, cancel or help" -- "$plughost" "$module" --config good.ini --script noarg.txt
expect "unknown action" 1 "verb.txt:2: unknown action 'fly'" -- "$plughost" "$module" --config good.ini --script verb.txt
expect "missing script" 1 "nothing.txt: cannot be read" -- "$plughost" "$module" --config good.ini --script nothing.txt
expect "not a module" 1 "cannot load the module fake.so" -- "$plughost" fake.so --config good.ini --script answer.txt
expect "module without entry points" 1 "lacks the entry points PLUGTYPE" -- "$plughost" "$(ldd "$plughost" | awk '/libc\.so/ {print $3}')" --config good.ini --script answer.txt
expect "no module" 2 "usage: plughost MODULE" -- "$plughost"
expect "no terminal" 2 "there is no terminal here" -- "$plughost" "$module" --config good.ini </dev/null

# Misuse that shows only while the module runs: these need its dialogs.
printf 'press cancel\n' >cancel.txt
if "$plughost" "$module" --config good.ini --script cancel.txt 2>&1 | grep -q 'HostCreateDialog'; then
  printf 'answer yes\n' >answer-dialog.txt
  printf 'type 999 x\n' >nocontrol.txt
  printf 'tick 110\n' >notcheck.txt
  printf 'type 110 zip\n' >ends.txt
  expect "answer to a dialog" 1 "answer-dialog.txt:1: dialog 100 waits; use 'press'" -- "$plughost" "$module" --config good.ini --script answer-dialog.txt
  expect "no such control" 1 "nocontrol.txt:1: dialog 100 has no control 999" -- "$plughost" "$module" --config good.ini --script nocontrol.txt
  expect "not a check box" 1 "notcheck.txt:1: control 110 is not a check box" -- "$plughost" "$module" --config good.ini --script notcheck.txt
  expect "script ends early" 1 "ends.txt: the script ended while the dialog 100 waits for an answer" -- "$plughost" "$module" --config good.ini --script ends.txt
  # The module's resources damaged in place: the dialog cannot be read.
  cp "$module" damaged.so
  python3 - damaged.so <<'PY'
import struct, sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
shoff, = struct.unpack_from('<Q', b, 0x28)
shentsize, shnum, shstrndx = struct.unpack_from('<HHH', b, 0x3A)
def sec(i):
    return struct.unpack_from('<IIQQQQIIQQ', b, shoff + i * shentsize)
names = sec(shstrndx)[4]
for i in range(shnum):
    s = sec(i)
    name = b[names + s[0]:b.index(0, names + s[0])].decode()
    if name == '.rsrc':
        off, size = s[4], s[5]
        b[off + 32:off + size] = b'\xff' * (size - 32)
open(p, 'wb').write(b)
PY
  expect "damaged resources" 1 "dialog 100 of the module:" -- "$plughost" ./damaged.so --config good.ini --script cancel.txt
else
  echo "skipped the run-time cases: the module shows no dialog yet"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
