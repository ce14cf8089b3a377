#!/usr/bin/env bash
# The layer check itself: a small tree whose includes all point down passes; each wrong include of
# a table, planted in a copy of it, fails with that include named; and a wrong include planted in a
# copy of the real src/ is reported.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check="$here/scripts/check-layers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# A tree with one header per folder, each including what its row allows, the nearest first.
make_tree() {
  local root=$1 f
  for f in platform/engine platform/net platform/sdl platform/headless config rules backend social menus \
           wallet match lobby scenes app; do
    mkdir -p "$root/$f"
    echo "#pragma once" > "$root/$f/A.h"
  done
  inc() { printf '#include "%s"\n' "${@:2}" >> "$root/$1"; }
  inc platform/engine/B.cpp A.h platform/engine/A.h
  inc platform/net/B.cpp A.h platform/engine/A.h
  inc platform/sdl/B.cpp platform/engine/A.h platform/sdl/A.h
  inc platform/headless/B.cpp platform/engine/A.h
  inc config/B.cpp A.h platform/engine/A.h platform/net/A.h
  inc rules/B.cpp config/A.h platform/engine/A.h
  inc backend/B.cpp config/A.h platform/net/A.h
  inc social/B.cpp config/A.h
  inc menus/B.cpp config/A.h
  inc wallet/B.cpp backend/A.h config/A.h
  inc match/B.cpp rules/A.h wallet/A.h backend/A.h config/A.h "../match/A.h"
  inc lobby/B.cpp match/A.h wallet/A.h backend/A.h config/A.h
  inc scenes/B.cpp lobby/A.h match/A.h menus/A.h social/A.h rules/A.h platform/sdl/A.h
  inc app/B.cpp scenes/A.h lobby/A.h platform/headless/A.h
  printf '#include <vector>\n#include "not_in_src.h"\n#include <platform/engine/A.h>\n' >> "$root/config/B.cpp"
}

make_tree "$tmp/good"
if ! out=$("$check" "$tmp/good" 2>&1); then
  echo "FAIL: a tree whose includes point down was refused:"; echo "$out"; fail=1
fi

# file | include planted in it
cases=(
  "config/C.cpp|rules/A.h"
  "rules/C.cpp|match/A.h"
  "match/C.h|lobby/A.h"
  "lobby/C.cpp|rules/A.h"
  "menus/C.cpp|lobby/A.h"
  "wallet/C.cpp|match/A.h"
  "backend/C.cpp|wallet/A.h"
  "social/C.cpp|menus/A.h"
  "scenes/C.cpp|app/A.h"
  "platform/engine/C.cpp|platform/net/A.h"
  "platform/net/C.cpp|config/A.h"
  "platform/net/C.cpp|platform/sdl/A.h"
  "platform/headless/C.cpp|scenes/A.h"
  "match/C.cpp|../lobby/A.h"
  "newfolder/C.cpp|config/A.h"
  "rules/C.cpp|<match/A.h>"
)
for c in "${cases[@]}"; do
  file=${c%%|*}
  inc=${c#*|}
  rm -rf "$tmp/bad"
  cp -r "$tmp/good" "$tmp/bad"
  mkdir -p "$(dirname "$tmp/bad/$file")"
  if [[ $inc == \<* ]]; then line="#include $inc"; else line="#include \"$inc\""; fi
  printf '%s\n' "$line" >> "$tmp/bad/$file"
  if out=$("$check" "$tmp/bad" 2>&1); then
    echo "FAIL: $file including $inc passed"; fail=1
  elif ! grep -q "^$file:1:" <<<"$out"; then
    echo "FAIL: $file including $inc: not reported at its line:"; echo "$out"; fail=1
  fi
done

# The real tree with one more wrong include: the check sees through the real folders.
cp -r "$here/src" "$tmp/real"
printf '#include "scenes/Scenes.h"\n' >> "$tmp/real/rules/LudoBoard.cpp"
if out=$("$check" "$tmp/real" 2>&1) || ! grep -q "^rules/LudoBoard.cpp:[0-9]*: rules must not include scenes/Scenes.h" <<<"$out"; then
  echo "FAIL: a wrong include planted in a copy of src/ was not reported:"; echo "$out"; fail=1
fi

[ "$fail" -eq 0 ] && echo "check-layers test: all cases behave"
exit "$fail"
