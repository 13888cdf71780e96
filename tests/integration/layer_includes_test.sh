#!/usr/bin/env bash
# Each source folder includes only its own headers and those of the layers below it. The
# linker catches a call that reaches up; this catches a header that does (a constant, an
# inline function), which links without a trace. Only the terminal port includes curses.
#   layer_includes_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
# folder: the include prefixes it may use (besides the standard library's)
rules=(
  "platform: platform/ lorvexf/"
  "util: util/ platform/"
  "filedb: filedb/ platform/"
  "results: results/ platform/"
  "plugin: plugin/ platform/ lorvexf/"
  "lorvexfile: lorvexfile/ plugin/ filedb/ results/ util/ platform/ lorvexf/"
  "module: module/ lorvexfile/ plugin/ lorvexf/"
  "host/dialog: host/dialog/ platform/"
  "host/files: host/files/ host/session/config.h filedb/ results/ util/ platform/"
  "host/net: host/net/ host/dialog/ host/files/ host/session/config.h host/session/ini_file.h platform/"
  "host/session: host/ filedb/ results/ util/ platform/ lorvexf/"
  "tools/hgd: tools/hgd/ filedb/ util/ platform/"
  "tools/plughost: tools/plughost/ host/ filedb/ results/ util/ platform/ lorvexf/"
  "sample: tools/hgd/ util/ platform/"
)
# Files with a narrower rule than their folder's: the configuration, which the rooms below
# the session read, uses none of the host.
narrow=(
  "host/session/config.h: host/session/config.h host/session/ini_file.h platform/ lorvexf/"
  "host/session/config.cpp: host/session/config.h host/session/ini_file.h platform/"
  "host/session/ini_file.h: host/session/ini_file.h platform/"
  "host/session/ini_file.cpp: host/session/ini_file.h platform/"
)
# The only files that may include curses: the terminal port's.
curses_files="tools/plughost/terminal_front.cpp tools/plughost/terminal_input.cpp"
# The object's operations live beside the pure code they bind and may use the object.
binding="lorvexfile/ plugin/ filedb/ results/ util/ platform/ lorvexf/"
failures=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  allowed=${rule#*: }
  while IFS= read -r file; do
    allow=$allowed
    [[ $(basename "$file") == lorvex_file_* ]] && allow=$binding
    for n in "${narrow[@]}"; do [[ ${n%%:*} == "$file" ]] && allow=${n#*: }; done
    while IFS= read -r include; do
      ok=0
      for prefix in $allow; do [[ $include == "$prefix"* ]] && ok=1; done
      if [[ $ok == 0 ]]; then
        echo "$file includes \"$include\", which $folder/ may not use"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -maxdepth 2 \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \))
done
# Every folder's sources are under some rule: a new folder of the host gets one.
while IFS= read -r file; do
  covered=0
  for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    [[ $(dirname "$file") == "$folder" || $(dirname "$(dirname "$file")") == "$folder" ]] && covered=1
  done
  if [[ $covered == 0 ]]; then
    echo "$file is in no folder with an include rule"
    failures=$((failures + 1))
  fi
done < <(find platform util filedb results plugin lorvexfile module host tools sample \( -name '*.h' -o -name '*.cpp' \))
while IFS= read -r file; do
  ok=0
  for allowed in $curses_files; do [[ $file == "$allowed" ]] && ok=1; done
  if [[ $ok == 0 ]]; then
    echo "$file includes curses, which only the terminal port may"
    failures=$((failures + 1))
  fi
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<n?curses\.h>' \
           --include='*.h' --include='*.cpp' platform util filedb results plugin lorvexfile \
           module host tools bench fuzz)
[[ $failures == 0 ]] && echo "every folder includes only its own layer and the layers below"
[[ $failures == 0 ]]
