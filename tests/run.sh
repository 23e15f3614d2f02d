#!/usr/bin/env bash
# The whole test suite, or the stages named: bash tests/run.sh [--list | STAGE...]
#
# With no stage named it runs them all, in the order --list gives: the formatting, the Windows
# cross-builds and their zips, the Linux build and every test (the Windows programs' runs under
# Wine among them), the Linux packages, the fleet playbook, clang's build and the suites where
# compilers differ, the suites under the sanitizers at the smoke size (READRACE_TEST_SIZE), then
# the fuzzers. A stage run alone builds what it needs first. Stops at the first failure, and says
# each stage's time at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage once: its name, then what it does. A stage that installs or removes a system
# package says so here.
stages=(
  "format    every C++ source in the committed style (clang-format)"
  "windows   the x86_64 and i686 Windows programs, cross-built with mingw-w64 and zipped"
  "linux     the default build and its CTest suites, the Windows programs' runs under Wine among them"
  "packages  the .deb and the tarball, lintian's check, the companions run from an unpacked copy"
  "fleet     the playbook's lint, then its run against this machine: installs the readrace package and removes it again (root)"
  "clang     the whole build with clang++ in Release, warnings as errors; the programs', the layer's and the parsers' suites"
  "asan      the suites under AddressSanitizer and UndefinedBehaviorSanitizer, simulations at the smoke size"
  "tsan      the suites of the code that starts threads (programs, layer, control, process runner) under ThreadSanitizer"
  "fuzz      each libFuzzer target for a bounded time (READRACE_FUZZ_SECONDS, 45 s)"
)

Say() {
  echo "tests/run.sh: $*" >&2
}

# A needed tool is missing: here the stage's check is skipped, with the remedy; CI checks
# everything, so there it stops the run.
Skip() { # what is skipped, the remedy
  if [ "${CI:-}" = true ]; then
    Say "CI runs $1, but $2"
    exit 1
  fi
  Say "skipping $1: $2"
}

# True where every tool is on the PATH; otherwise Skip, naming the packages to install.
Have() { # what needs them, the packages, the tools...
  local what=$1 packages=$2 tool
  shift 2
  for tool; do
    if ! command -v "$tool" >/dev/null; then
      Skip "$what" "$tool is missing: apt-get install $packages"
      return 1
    fi
  done
}

# A scratch folder for the packages' and the fleet's files, and what leaves with it at the end.
scratch=""
purge_readrace=false
Cleanup() {
  if [ "$purge_readrace" = true ]; then
    dpkg --purge readrace >/dev/null
  fi
  if [ -n "$scratch" ]; then
    rm -rf "$scratch"
  fi
}
trap Cleanup EXIT
Scratch() {
  if [ -z "$scratch" ]; then
    scratch=$(mktemp -d)
  fi
}

# What the stages build, each at most once a run of this script.
windows_built=false
default_built=false
packed=false
BuildWindows() {
  if [ "$windows_built" = false ] && Have "the Windows programs" \
    "g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64" x86_64-w64-mingw32-g++ i686-w64-mingw32-g++; then
    for arch in x86_64 i686; do
      cmake --workflow --preset "mingw-$arch"
    done
    windows_built=true
  fi
}
BuildDefault() {
  if [ "$default_built" = false ]; then
    cmake --preset default && cmake --build --preset default
    default_built=true
  fi
}
Pack() {
  BuildDefault
  if [ "$packed" = false ]; then
    (cd build/default && rm -f readrace_*.deb readrace-*.tar.gz && cpack -G DEB && cpack -G TGZ)
    packed=true
  fi
  deb=$(ls build/default/readrace_*_amd64.deb)
}

StageFormat() {
  if Have "the format check" clang-format clang-format; then
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
  fi
}

StageWindows() {
  BuildWindows
  if [ "$windows_built" = true ]; then
    for arch in x86_64 i686; do
      (cd "build/mingw-$arch" && cpack -G ZIP)
    done
  fi
}

StageLinux() {
  # The suite runs the Windows programs under Wine, where they are built.
  BuildWindows
  cmake --workflow --preset default
  default_built=true
  # CTest names skipped tests but not why; say why, e.g. a kernel that refuses 32-bit programs.
  grep -h -A1 ': Skipped$' build/default/Testing/Temporary/LastTest.log | grep -v -e '^--$' \
    -e ': Skipped$' | sort -u | sed 's/^/tests\/run.sh: skipped: /' >&2 || true
}

# The .deb, unpacked into a scratch root: its companions must run there and find the
# deliverables beside themselves.
StagePackages() {
  Pack
  Scratch
  dpkg-deb --field "$deb" Depends
  # Debian's own checks: the package must pass lintian with no error and no warning. It leaves
  # a temporary file behind in TMPDIR, which is the scratch root here.
  if Have "the .deb's lintian check" lintian lintian; then
    TMPDIR="$scratch" lintian --fail-on error,warning "$deb"
  fi
  local root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  "$root/usr/bin/readrace_prepare" --size 64KiB "$root/data"
  "$root/usr/bin/readrace_compare" --runs 2 "$root/data" >"$root/report.txt"
  grep -q "^readrace_nobuf$" "$root/report.txt"
  grep -q "^readrace_seq$" "$root/report.txt"
  # The README's links into docs/, and the charts those pages show, lead somewhere once installed.
  local doc=$root/usr/share/doc/readrace page
  for page in $(grep -o '](docs/[a-z-]*\.md' "$doc/README.md" | cut -c3-) \
    $(cd "$doc/docs" && grep -oh '](samples/[a-z]*\.svg' ./*.md | sed 's|^](|docs/|'); do
    [ -f "$doc/$page" ] || { Say "the .deb's README or docs link $page, not shipped"; exit 1; }
  done
}

StageFleet() {
  Scratch
  # The fleet playbook in the style ansible-lint asks for; its caches go to the scratch folder,
  # so that a test run leaves the home directory alone.
  if Have "the playbook's lint" ansible-lint ansible-lint; then
    XDG_CACHE_HOME="$scratch/cache" ANSIBLE_HOME="$scratch/ansible" \
      ansible-lint tools/playbook/readrace.yml
  fi
  if [ "$(id -u)" != 0 ]; then
    Skip "the fleet playbook" "it installs the .deb, so run as root"
    return 0
  fi
  Have "the fleet playbook" "ansible-core python3-apt" ansible-playbook || return 0
  # Against this machine alone, over the local connection: it installs the .deb, prepares the
  # files, compares, fetches the report and ends with the merged table. The package goes again
  # afterwards, unless it was installed before.
  Pack
  if ! dpkg-query -W -f='${Status}' readrace 2>/dev/null | grep -q 'ok installed'; then
    purge_readrace=true
  else
    Say "readrace was installed before this run, so this build's package stays"
  fi
  ANSIBLE_HOME="$scratch/ansible" ANSIBLE_REMOTE_TMP="$scratch/ansible/remote" \
    ansible-playbook -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 \
    -e readrace_deb="$PWD/$deb" -e readrace_dir="$scratch/fleet" -e readrace_size=64KiB \
    -e readrace_runs=2 -e readrace_reports="$scratch/reports" tools/playbook/readrace.yml |
    tee "$scratch/fleet.log"
  grep -q '"host  *started (UTC)  *file system  *device' "$scratch/fleet.log"
  grep -q '"[^"]*  readrace_nobuf  ' "$scratch/fleet.log"
}

# Release with clang, warnings as errors, and the suites whose code a compiler may build
# differently; then the suites under the sanitizers, where any report fails the run. What each
# runs is its test preset's filter in CMakePresets.json.
StageClang() {
  Have "the clang build" clang clang++ || return 0
  cmake --workflow --preset clang
}
StageAsan() {
  cmake --workflow --preset asan
}
StageTsan() {
  cmake --workflow --preset tsan
}

# The fuzzers, each for a bounded time from the committed seeds (new finds go to the build
# tree, never into tests/fuzz/corpus); a crash, a leak, a sanitizer report or an input slower
# than 10 s fails the run and leaves the input in build/fuzz/<target>/.
StageFuzz() {
  Have "the fuzzers" "clang libclang-rt-14-dev" clang++ || return 0
  Scratch
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o "$scratch/probe" 2>/dev/null; then
    Skip "the fuzzers" "clang's libFuzzer runtime is missing: apt-get install libclang-rt-14-dev"
    return 0
  fi
  cmake --preset fuzz && cmake --build --preset fuzz
  # The targets side by side, one a core: each still gets its whole time.
  local target failed=false
  local -A pid
  for target in report run_output; do
    Fuzz "$target" &
    pid[$target]=$!
  done
  for target in report run_output; do
    if wait "${pid[$target]}"; then
      grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "build/fuzz/$target/log" |
        sed "s/^/tests\/run.sh: fuzz $target: /" >&2
    else
      tail -40 "build/fuzz/$target/log" >&2
      Say "the $target fuzzer failed; its input is in build/fuzz/$target/"
      failed=true
    fi
  done
  [ "$failed" = false ] || exit 1
}

# One libFuzzer target from its committed seeds, its finds and log in build/fuzz/TARGET.
Fuzz() { # target
  local work="build/fuzz/$1"
  rm -rf "$work" && mkdir -p "$work/corpus"
  "build/fuzz/tests/fuzz/${1}_fuzz" -max_total_time="${READRACE_FUZZ_SECONDS:-45}" \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
    "tests/fuzz/corpus/$1" 2>"$work/log"
}

names=()
for stage in "${stages[@]}"; do
  names+=("${stage%% *}")
done
case "${1:-}" in
--list)
  printf '%s\n' "${stages[@]}"
  exit 0
  ;;
-h | --help)
  echo "usage: bash tests/run.sh [--list | STAGE...]: every stage, or those named, in the order given"
  exit 0
  ;;
esac
chosen=("$@")
if [ ${#chosen[@]} = 0 ]; then
  chosen=("${names[@]}")
fi
for name in "${chosen[@]}"; do
  if [[ " ${names[*]} " != *" $name "* ]]; then
    Say "no stage '$name'; the stages are: ${names[*]} (--list says what each does)"
    exit 2
  fi
done

# Each stage's time, said at the end, so that whoever works here sees where the time goes.
times=()
for name in "${chosen[@]}"; do
  start=$SECONDS
  "Stage${name^}"
  times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
done
Say "every stage passed; their times:"
printf 'tests/run.sh: %s\n' "${times[@]}" >&2
