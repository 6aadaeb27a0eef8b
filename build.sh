#!/usr/bin/env bash
# Installs what the build needs, builds, and runs the program or the tests.
#
#   ./build.sh run [file]       build everything and start the program (tapercut), opening
#                               the file when one is named; without a display it says
#                               why and exits with 2
#   ./build.sh test             build everything and run every test
#   ./build.sh test --sanitize  the headless libraries' tests under AddressSanitizer and UBSan
#                               (folder build-asan; the Qt shell's tests run in the normal suite)
#   ./build.sh bench            build and run the benchmarks
#   ./build.sh fuzz [target...] build the libFuzzer targets with clang (folder build-fuzz),
#                               or only the named ones
#   ./build.sh ci-time          time CI as a new 2-core machine runs it: a fresh clone of
#                               HEAD in a temporary folder, the compiler cache off, cores
#                               0 and 1 only; prints each phase's wall time and the 20
#                               slowest compiled units (about 40 minutes)
#
# Extra arguments after "test" go to ctest; -R takes a regular expression, so anchor a name
# (for example: ./build.sh test -R '^tp_util_tests\.' for one program's shards, or
# -R '^tp_util_tests\.shard1$' for one entry: a bare shard1 also matches shard10 to shard19).
set -euo pipefail
caller_dir=$(pwd)
cd "$(dirname "${BASH_SOURCE[0]}")"
src=$(pwd)

mode=${1:-run}; shift || true
run_args=("$@")
sanitize=0
ctest_args=()
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    *) ctest_args+=("$a") ;;
  esac
done

install_packages() {
  local missing=()
  while read -r p; do
    [[ -z "$p" || "$p" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done < <(cat "$src/packages.txt"; [[ "$mode" == fuzz ]] && echo clang)
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# What the sanitizer suite is configured with: the headless libraries below the
# user interface and their tests (the interface's tests run in the normal suite).
sanitize_config=(-DTP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTP_BUILD_UI=OFF)
export_sanitizer_options() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$src" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

install_packages
jobs=$(nproc)

case "$mode" in
  run)
    configure_and_build build
    # Every argument goes to the program as it is (a path with spaces stays one),
    # and a relative path means what it meant where the script was started.
    cd "$caller_dir"
    exec "$src/build/app/main/tapercut" "${run_args[@]}"
    ;;
  test)
    if ((sanitize)); then
      dir=build-asan
      configure_and_build "$dir" "${sanitize_config[@]}"
      export_sanitizer_options
    else
      dir=build
      configure_and_build "$dir"
    fi
    # Then the tests skipped, by kind; with TP_REQUIRE_ORACLES=1 (CI, which
    # installs everything) one skipped for something missing fails the run.
    exec "$src/testing/run_tests.sh" "$dir" -j "$jobs" "${ctest_args[@]}"
    ;;
  bench)
    configure_and_build build-bench -DTP_BUILD_BENCH=ON -DTP_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    for b in build-bench/bench/tp_bench_*; do [[ -x "$b" ]] && "$b"; done
    ;;
  fuzz)
    fuzz_config=(-DTP_FUZZ=ON -DTP_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    if ((${#run_args[@]})); then
      # Only the named targets (CI compiles one so that the road stays open).
      cmake -S "$src" -B build-fuzz -G Ninja "${fuzz_config[@]}" >/dev/null
      cmake --build build-fuzz -j "$(nproc)" --target "${run_args[@]}"
      exit 0
    fi
    configure_and_build build-fuzz "${fuzz_config[@]}"
    echo "Fuzz targets:"; find build-fuzz -name '*Fuzz' -type f -executable -printf '  %p\n'
    # Every target has seeds (<folder>/fuzz/corpus/<target>), most a dictionary (<target>.dict).
    echo "Run one from its seeds and dictionary (new inputs go to the scratch folder named first):"
    for source in $(find . -path ./build\* -prune -o -path '*/fuzz/*.cpp' -print | sort); do
      name=$(basename "$source" .cpp); dir=$(dirname "$source")
      bin=$(find build-fuzz -name "$name" -type f -executable | head -1)
      dict=""; [[ -f "$dir/$name.dict" ]] && dict="-dict=$dir/$name.dict "
      if [[ -n "$bin" ]]; then echo "  mkdir -p /tmp/$name && $bin $dict/tmp/$name $dir/corpus/$name"; fi
    done
    ;;
  ci-time)
    # Each phase as .ci/run has it, timed apart; ninja's own log gives the units.
    clone=$(mktemp -d "${TMPDIR:-/tmp}/tp-ci-time.XXXXXX")
    trap 'rm -rf "$clone"' EXIT
    git -C "$src" clone -q --no-local "$src" "$clone/src"
    export CCACHE_DISABLE=1
    export_sanitizer_options
    pin=(taskset -c 0,1)
    phase() {  # name, command...
      local name=$1; shift
      local start=$SECONDS
      "${pin[@]}" "$@" >"$clone/$name.log" 2>&1 || { echo "$name failed: see $clone/$name.log" >&2; trap - EXIT; exit 1; }
      printf '%-16s %4d min %02d s\n' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60))
    }
    total=$SECONDS
    cd "$clone/src"
    phase configure cmake -S . -B build -G Ninja
    phase build cmake --build build -j 2
    phase tests ctest --test-dir build -j 2
    phase configure-asan cmake -S . -B build-asan -G Ninja "${sanitize_config[@]}"
    phase build-asan cmake --build build-asan -j 2
    phase tests-asan ctest --test-dir build-asan -j 2
    phase fuzz ./build.sh fuzz tfTaggedFileFuzz
    printf '%-16s %4d min %02d s\n' "all" $(((SECONDS - total) / 60)) $(((SECONDS - total) % 60))
    for dir in build build-asan; do
      echo "Slowest units in $dir (seconds):"
      awk '!/^#/ && $4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$dir/.ninja_log" | sort -rn | sed -n 1,20p
    done
    ;;
  *)
    echo "usage: ./build.sh run | test [--sanitize] [ctest args] | bench | fuzz | ci-time" >&2
    exit 2
    ;;
esac
