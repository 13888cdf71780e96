#!/usr/bin/env bash
# Follows docs/setup-guide.md as it reads: every ```sh block, in order, in one shell on an
# empty folder, and after each the ```text blocks that follow it in the guide: each of their
# lines must be a line of what the block printed, in that order ("..." in a line stands for
# any text). Where the guide asks for a password, this test types one; where it calls in with
# telnet (an indented "telnet 127.0.0.1 2323"), a real telnet caller logs in with it and
# searches (guide_caller.py). The server listens on a free port of the loopback (PORT, which
# the guide reads), and every process the guide starts ends with the test.
#   setup_guide_test.sh GUIDE BUILD_DIR WORK_DIR
set -uo pipefail
guide=$(realpath "$1") build=$(realpath "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
for module in pexpect pyte; do
  if ! /usr/bin/python3 -c "import $module" 2>/dev/null; then
    echo "skipped: /usr/bin/python3 lacks $module (apt-get install python3-$module)"
    exit 77
  fi
done
command -v telnet >/dev/null || { echo "skipped: no telnet (apt-get install inetutils-telnet)"; exit 77; }
port=$(cd "$here/../net" && /usr/bin/python3 -c 'import netclient; print(netclient.free_port())')
password="harbour-$RANDOM"

# The guide as a script: each sh block ends with a marker line, so that its output can be
# told apart; each text block goes to expected-N (N: the sh block before it).
commands="$work/guide.sh"
awk -v work="$work" -v call="/usr/bin/python3 $here/guide_caller.py $port ann $password find 'Search netted 1 match.'" '
  /^```sh$/ { inside = "sh"; blocks++; next }
  /^```text$/ { inside = "text"; if (!blocks) { print "a text block before any sh block" > "/dev/stderr"; exit 1 } next }
  /^```$/ { if (inside == "sh") print "echo \"@@@ block " blocks " @@@\""; inside = ""; next }
  inside == "sh" { print; next }
  inside == "text" { print > (work "/expected-" blocks); next }
  /^    telnet 127\.0\.0\.1 / { print call }
' "$guide" >"$commands" || exit 1
blocks=$(grep -c '^echo "@@@ block' "$commands")
[[ $blocks -gt 0 ]] || { echo "FAILED: $guide has no sh blocks"; exit 1; }
grep -q 'guide_caller.py' "$commands" || { echo "FAILED: the guide never calls in with telnet"; exit 1; }

# In a session of its own, so that whatever it leaves running ends with it; the password
# typed twice on standard input, as plughost passwd asks for it.
mkdir "$work/bbs"
cd "$work/bbs"
printf '%s\n%s\n' "$password" "$password" >"$work/typed.txt"
LORVEXF_BUILD="$build" PORT="$port" setsid bash -e "$commands" <"$work/typed.txt" >"$work/out.txt" 2>&1 &
guide_pid=$!
for _ in $(seq 1200); do kill -0 "$guide_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$guide_pid" 2>/dev/null && echo "FAILED: the guide's commands ran for more than 120 s"
kill -- -"$guide_pid" 2>/dev/null
wait "$guide_pid"
rc=$?
sed 's/^/  | /' "$work/out.txt"
[[ $rc -eq 0 ]] || { echo "FAILED: the guide's commands ended with status $rc"; exit 1; }

# Each block's output: the lines between its marker and the one before.
failures=0
for ((n = 1; n <= blocks; n++)); do
  [[ -f $work/expected-$n ]] || continue
  awk -v n="$n" 'BEGIN { block = 1 } /^@@@ block [0-9]+ @@@$/ { block = $3 + 1; next } block == n' \
    "$work/out.txt" >"$work/got-$n"
  sed "s/:2323\b/:$port/g" "$work/expected-$n" >"$work/want-$n"
  mapfile -t want <"$work/want-$n"
  i=0
  while IFS= read -r line && [[ $i -lt ${#want[@]} ]]; do
    # The expected line as a pattern: glob characters literal, "..." any text.
    pattern=$(sed -e 's/[][\\*?]/\\&/g' -e 's/\.\.\./*/g' <<<"${want[$i]}")
    # shellcheck disable=SC2053
    [[ $line == $pattern ]] && i=$((i + 1))
  done <"$work/got-$n"
  if [[ $i -lt ${#want[@]} ]]; then
    echo "FAILED: after sh block $n the guide shows \"${want[$i]}\", which its output lacks (in order)"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] || exit 1
echo "ok: the guide's $blocks blocks ran as it reads, with the output it shows, and a caller searched over telnet"
