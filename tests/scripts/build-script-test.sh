#!/usr/bin/env bash
# scripts/build on a small project of its own: a first configuration that fails (as when packages
# are still missing) must not leave a folder that the next run only tries to build; the next run
# configures again and builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts"
cp "$here/scripts/build" "$tmp/scripts/build"
cat > "$tmp/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(tiny CXX)
if(EXISTS "${CMAKE_SOURCE_DIR}/missing-package")
  message(FATAL_ERROR "a package is missing")
endif()
add_executable(tiny main.cpp)
CM
echo 'int main() { return 0; }' > "$tmp/main.cpp"
touch "$tmp/missing-package"
if (cd "$tmp" && JOBS=1 scripts/build >"$tmp/first.log" 2>&1); then
  echo "the first configuration should have failed"; exit 1
fi
rm "$tmp/missing-package"
if ! (cd "$tmp" && JOBS=1 scripts/build >"$tmp/second.log" 2>&1); then
  echo "the second run did not configure and build:"; cat "$tmp/second.log"; exit 1
fi
[ -x "$tmp/build/tiny" ] || { echo "no program built"; cat "$tmp/second.log"; exit 1; }
echo "ok"
