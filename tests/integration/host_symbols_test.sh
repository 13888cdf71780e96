#!/usr/bin/env bash
# The host programs hold none of the plug-in object's code. Fails when a program defines a
# symbol of LorvexFile, of the class Plugin, of the message table or an entry point (PLUG*,
# LIBMAIN, WEP), or any global symbol (code or data) that the object's libraries define.
#   host_symbols_test.sh NM PROGRAM... -- LIBRARY...
set -euo pipefail
nm=$1
shift
programs=()
while [[ $# -gt 0 && $1 != -- ]]; do
  programs+=("$1")
  shift
done
shift
libraries=("$@")
[[ ${#programs[@]} -gt 0 && ${#libraries[@]} -gt 0 ]] || { echo "usage: $0 NM PROGRAM... -- LIBRARY..." >&2; exit 2; }

# Strong global definitions of the object's libraries (mangled names). Weak ones are left
# out: inline functions and templates of shared headers are defined wherever they are used.
own=$(for library in "${libraries[@]}"; do "$nm" --defined-only "$library"; done |
  awk 'NF >= 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
[[ -n $own ]] || { echo "no global definitions found in ${libraries[*]}" >&2; exit 1; }

# Demangled names of the plug-in's own classes, message table and entry points.
named='(^|[^A-Za-z0-9_:])(LorvexFile|Plugin|MessageEntry)([^A-Za-z0-9_]|$)|^Message\(int\)$|^(PLUG[A-Z]+|LIBMAIN|WEP)$'

status=0
for program in "${programs[@]}"; do
  defined=$("$nm" --defined-only "$program" | awk 'NF >= 3 { print $3 }' | sort -u)
  # A program without its symbol table would pass whatever it holds.
  if ! grep -qx main <<<"$defined"; then
    echo "$program: no symbol table (main is not listed)" >&2
    status=1
    continue
  fi
  shared=$(comm -12 <(echo "$own") <(echo "$defined"))
  matched=$("$nm" -C --defined-only "$program" | cut -d' ' -f3- | grep -E "$named" || true)
  if [[ -n $shared || -n $matched ]]; then
    echo "$program holds code of the plug-in object:" >&2
    demangle=cat
    command -v c++filt >/dev/null && demangle=c++filt
    [[ -z $shared ]] || echo "$shared" | $demangle | sed 's/^/  also defined by the object'"'"'s libraries: /' >&2
    [[ -z $matched ]] || echo "$matched" | sed 's/^/  named: /' >&2
    status=1
  fi
done
[[ $status -ne 0 ]] || echo "${programs[*]}: none of $(wc -l <<<"$own") global symbols of the object's libraries, no named one"
exit $status
