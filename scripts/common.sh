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
