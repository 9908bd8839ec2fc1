#!/usr/bin/env bash
# A checkout builds wherever it lies: copies the sources to a temporary folder below one
# named "fuzz", configures the copy as scripts/test does, and builds one small library,
# which must hold the objects of its sources.
#   build-anywhere.sh SOURCE_DIR [CMAKE_GENERATOR]
set -euo pipefail
src="$1"
generator="${2:-Ninja}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/fuzz/checkout"
mkdir -p "$copy"
# The sources only: no build folders, no history.
tar -C "$src" --exclude='./.git' --exclude='./build*' -cf - . | tar -C "$copy" -xf -

# The copy lies outside CCACHE_BASEDIR, so the cache would only fill up with its objects.
export CCACHE_DISABLE=1
cmake -S "$copy" -B "$copy/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >"$tmp/configure.log" 2>&1 \
  || { cat "$tmp/configure.log"; exit 1; }
# One job: this runs as one ctest test of the QV_JOBS that ctest runs at once.
cmake --build "$copy/build" --target platform_text -j 1

library="$copy/build/platform/libplatform_text.a"
if [ ! -f "$library" ]; then
  echo "no $library: the library lost its sources in a checkout under a folder named fuzz" >&2
  exit 1
fi
objects="$(ar t "$library" | grep -c '\.o$' || true)"
if [ "$objects" -eq 0 ]; then
  echo "$library holds no objects" >&2
  exit 1
fi
echo "platform_text built with $objects object(s) from $copy"
