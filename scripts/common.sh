# Shared by scripts/run and scripts/test: the checkout, ccache and the configure step.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
JOBS="${QV_JOBS:-$(nproc)}"  # QV_JOBS caps parallel compiles and tests on a shared machine
# The optimised build: scripts/run builds the program from it, scripts/test its tests, so
# both share one folder and one configuration. A compiler warning fails the build (as in every
# build scripts/test makes). QV_BENCH=OFF leaves the benchmarks out of it (CI does: nothing
# there runs them, and they were a fifth of the optimised build).
RELEASE_ARGS="-DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=${QV_BENCH:-ON} -DCMAKE_COMPILE_WARNING_AS_ERROR=ON"

# QV_UNITY_BATCH, when set, is the sources per batch of the libraries (CI sets 32: fewer, larger
# batches cost less CPU time in a cold build, while an edit recompiles a larger batch).
configure() { # configure BUILD_DIR [cmake args...]
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja ${QV_UNITY_BATCH:+-DQV_UNITY_BATCH=$QV_UNITY_BATCH} "$@" >/dev/null
}

# A build folder keeps the compiler of its first configure (CMake caches it). When CXX names
# another one (build-test/ made with gcc before the sanitized build moved to clang), the folder's
# cache goes and the build starts afresh.
keep_compiler() { # keep_compiler BUILD_DIR
  local cache="$1/CMakeCache.txt" cxx
  [ -f "$cache" ] && [ -n "${CXX:-}" ] || return 0
  cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")"
  if [ "$(basename "${cxx:-none}")" != "$(basename "$CXX")" ]; then
    echo "== $1 was configured with ${cxx:-another compiler}: configuring it afresh with $CXX"
    rm -rf "$cache" "$1/CMakeFiles"
  fi
}

# A build with the tests, each test program run as four gtest shards, warnings as errors.
configure_suite() { # configure_suite BUILD_DIR [cmake args...]
  local dir="$1"; shift
  keep_compiler "$dir"
  configure "$dir" -DQV_BUILD_TESTS=ON -DQV_TEST_SHARDS=4 -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}

# The sanitized build (build-test/), which scripts/test's first stage builds and tests and
# scripts/fuzz makes its libFuzzer programs in: clang, AddressSanitizer and UBSan, with line
# tables. clang took a third of gcc's time on a test batch and half on a library batch at these
# flags (docs/build-cost.md); gcc still compiles every source, tests included, with warnings as
# errors in the optimised build. QV_FUZZ adds libFuzzer's coverage to every object, so that the
# fuzz targets link the libraries the tests ran instead of a build of their own; the libraries
# are at -O1 for the fuzzers' speed, the test programs' own code at -O0 (cmake/Quorvantelle.cmake).
# The benchmarks are built only in the optimised build, where they are run.
SANITIZED_DIR="$ROOT/build-test"
configure_sanitized() {
  CC=clang-14 CXX=clang++-14 configure_suite "$SANITIZED_DIR" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQV_SANITIZE=ON -DQV_FUZZ=ON \
    -DQV_BUILD_BENCH=OFF
}
