#!/usr/bin/env bash
# Builds the readers' fuzz targets (clang, libFuzzer, ASan, UBSan) in build-fuzz and runs each for a
# bounded time: scripts/fuzz.sh SECONDS [TARGET...] (targets: fuzz_obj fuzz_camera_path fuzz_png).
# Each target grows its corpus in build-fuzz/corpus/TARGET, seeded from the tests' fixtures (the PNG
# suite and crashers among them), the show's data files and fuzz/seeds (linked, not copied). A finding
# is written to build-fuzz/artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_obj fuzz_camera_path fuzz_png)

. scripts/lib.sh
scripts/setup.sh
# The "fuzz" preset (fuzz/CMakePresets.json): clang, in build-fuzz/.
cmake -S fuzz --preset fuzz >/dev/null
cmake --build build-fuzz -j"$build_jobs" >/dev/null

# Links to the seed files of a target, in a directory of their own.
link_seeds() {
  local dir=build-fuzz/seeds/$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  local file
  for file in "$@"; do
    [ -f "$file" ] && ln -s "$file" "$dir/$(basename "$(dirname "$file")")-$(basename "$file")"
  done
  return 0
}
link_seeds fuzz_obj "$root"/tests/fixtures/obj/*.obj "$root"/data/*.obj
link_seeds fuzz_camera_path "$root"/data/cameraposrot.txt
link_seeds fuzz_png "$root"/tests/fixtures/pngsuite/*.png "$root"/tests/fixtures/png-crashers/*.png

# Longest input each target makes: long enough for many lines or a few chunks, short enough to stay fast.
declare -A max_len=([fuzz_obj]=8192 [fuzz_camera_path]=8192 [fuzz_png]=16384)
# The PNG target's feedback from libpng's outcomes comes through compared values (see the target).
declare -A extra=([fuzz_obj]="" [fuzz_camera_path]="" [fuzz_png]="-use_value_profile=1")

status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus" build-fuzz/artifacts
  seed_dirs=(build-fuzz/seeds/"$target")
  [ -d fuzz/seeds/"$target" ] && seed_dirs+=(fuzz/seeds/"$target")
  log=build-fuzz/$target.log
  echo "== $target: $seconds s"
  if ! ./build-fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$target]}" -dict=fuzz/"$target".dict -print_final_stats=1 ${extra[$target]} \
      -artifact_prefix=build-fuzz/artifacts/"$target"- "$corpus" "${seed_dirs[@]}" >"$log" 2>&1; then
    status=1
    echo "$target found a problem; the log is $log:"
    grep -E "ERROR|SUMMARY|artifact|Test unit" "$log" | head -20
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*(DONE|pulse|NEW)" "$log" | tail -2
done
exit $status
