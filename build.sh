#!/usr/bin/env bash
# Installs what the build needs, builds, and runs the program or the tests.
#
#   ./build.sh run [file]       build everything and start the program (tapercut), opening
#                               the file when one is named; without a display it says
#                               why and exits with 2
#   ./build.sh test             build everything and run every test
#   ./build.sh test --sanitize  the same under AddressSanitizer and UBSan (folder build-asan)
#   ./build.sh bench            build and run the benchmarks
#   ./build.sh fuzz             build the libFuzzer targets with clang (folder build-fuzz)
#
# Extra arguments after "test" go to ctest (for example: ./build.sh test -R ArchiveTest).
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
      configure_and_build "$dir" -DTP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    else
      dir=build
      configure_and_build "$dir"
    fi
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
    ;;
  bench)
    configure_and_build build-bench -DTP_BUILD_BENCH=ON -DTP_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    for b in build-bench/bench/tp_bench_*; do [[ -x "$b" ]] && "$b"; done
    ;;
  fuzz)
    configure_and_build build-fuzz -DTP_FUZZ=ON -DTP_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
    echo "Fuzz targets:"; find build-fuzz -name '*Fuzz' -type f -executable -printf '  %p\n'
    # Targets with seeds (<folder>/fuzz/corpus/<target>) and a dictionary (<target>.dict).
    echo "Run one from its seeds and dictionary (new inputs go to the scratch folder named first):"
    for dict in $(find . -path ./build\* -prune -o -path '*/fuzz/*.dict' -print | sort); do
      name=$(basename "$dict" .dict); dir=$(dirname "$dict")
      bin=$(find build-fuzz -name "$name" -type f -executable | head -1)
      if [[ -n "$bin" ]]; then echo "  mkdir -p /tmp/$name && $bin -dict=$dict /tmp/$name $dir/corpus/$name"; fi
    done
    ;;
  *)
    echo "usage: ./build.sh run | test [--sanitize] [ctest args] | bench | fuzz" >&2
    exit 2
    ;;
esac
