#!/usr/bin/env bash
# Each source folder includes only its own headers and those of the layers below it. The
# linker catches a call that reaches up; this catches a header that does (a constant, an
# inline function), which links without a trace.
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
  "host: host/ filedb/ results/ util/ platform/"
  "tools/hgd: tools/hgd/ filedb/ util/ platform/"
  "tools/plughost: tools/plughost/ tools/hgd/ host/ filedb/ results/ util/ platform/ lorvexf/"
)
# The object's operations live beside the pure code they bind and may use the object.
binding="lorvexfile/ plugin/ filedb/ results/ util/ platform/ lorvexf/"
failures=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  allowed=${rule#*: }
  while IFS= read -r file; do
    allow=$allowed
    [[ $(basename "$file") == lorvex_file_* ]] && allow=$binding
    while IFS= read -r include; do
      ok=0
      for prefix in $allow; do [[ $include == "$prefix"* ]] && ok=1; done
      if [[ $ok == 0 ]]; then
        echo "$file includes \"$include\", which $folder/ may not use"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -maxdepth 2 -name '*.h' -o -maxdepth 2 -name '*.cpp' -o -maxdepth 2 -name '*.c')
done
[[ $failures == 0 ]] && echo "every folder includes only its own layer and the layers below"
[[ $failures == 0 ]]
