#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs the whole test suite:
#   asan     the suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   package  the program in the ordinary build (no tests), its Debian package
#            installed here with apt and started under Xvfb
#   fuzz     every fuzz target for a short while
#   tsan     the exchange, worker and collector tests under ThreadSanitizer
#   plain    the suite in the ordinary build (not run unless named)
# The default runs the first four, in this order; name stages to run only those
# (scripts/test.sh plain). Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(asan package fuzz tsan)
for stage in "${stages[@]}"; do
  case $stage in
    plain | package | asan | fuzz | tsan) ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh test
jobs=$(nproc)
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

# A build from scratch spends most of its time reading the same headers again
# for every source file; unity builds read them once for a batch of files.
# Ninja keeps both processors busy across targets; ccache, where installed,
# makes a second run of the same sources cheap.
build_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANIC_WERROR=ON -DCMAKE_UNITY_BUILD=ON)
command -v ccache >/dev/null && build_options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Lighter optimisation and debug information build the sanitizer suites
# faster and still name every line in a report.
sanitizer_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

tsan_tests=(link_exchange_test link_network_line_test interop_modbus_tcp_test acquire_exchange_test gui_session_test link_frame_monitor_test
  link_exchange_monitor_test link_scan_dialog_test acquire_live_data_test archive_window_test archive_parameter_window_test
  app_main_window_test app_network_window_test gui_worker_runner_test collect_test collect_store_test collect_output_test)

# configure FOLDER [CMAKE OPTION...]: a fresh build folder.
configure() {
  local folder=$1
  shift
  rm -rf "$folder"
  cmake -S . -B "$folder" "${build_options[@]}" "$@" >/dev/null
}

# The builds of the package and tsan stages.
build_package() {
  configure build-package -DORVANIC_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
  cmake --build build-package -j"$jobs" --target visual-orvanic orvanic-cli
}
build_tsan() {
  configure build-tsan -DORVANIC_SANITIZE=thread "${sanitizer_flags[@]}"
  # postgres_fixture starts the one PostgreSQL server the collector tests share.
  cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}" postgres_fixture
}

# Each stage's time, printed at the end, also when a stage fails.
timings=()
current=""
started=0
report() {
  local status=$?
  [[ -n $current ]] && timings+=("$(printf '%-8s %4d s  failed' "$current" $((SECONDS - started)))")
  [[ ${#timings[@]} -gt 0 ]] && { echo "=== stage times"; printf '%s\n' "${timings[@]}"; echo "total    ${SECONDS} s"; }
  exit $status
}
trap report EXIT

plain_built=0
for stage in "${stages[@]}"; do
  echo "=== $stage"
  current=$stage
  started=$SECONDS
  case $stage in
    plain)
      configure build
      cmake --build build -j"$jobs"
      plain_built=1
      ctest --test-dir build --output-on-failure -j4
      ;;
    package)
      # The plain stage's build when it ran before; else the program alone.
      package_build=build-package
      if [[ $plain_built -eq 1 ]]; then
        package_build=build
      else
        build_package
      fi
      rm -f "$package_build"/visual-orvanic_*.deb
      (cd "$package_build" && cpack -G DEB >/dev/null)
      deb=$(ls "$package_build"/visual-orvanic_*.deb)
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --reinstall "./$deb" >/dev/null
      # The installed program, from a folder of its own, must still be running
      # after a few seconds on a real X display.
      scratch=$(mktemp -d)
      (cd "$scratch" && xvfb-run -a sh -c '/usr/bin/visual-orvanic & p=$!; sleep 5; kill -0 $p && kill $p')
      rm -rf "$scratch"
      echo "$deb installed; /usr/bin/visual-orvanic started under Xvfb"
      ;;
    asan)
      configure build-asan -DORVANIC_SANITIZE=address,undefined "${sanitizer_flags[@]}"
      cmake --build build-asan -j"$jobs"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
      LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j4 --timeout 600
      ;;
    fuzz)
      ORVANIC_WERROR=ON scripts/fuzz.sh --seconds 10
      ;;
    tsan)
      build_tsan
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp \
        ctest --test-dir build-tsan --output-on-failure -j2 --timeout 600 \
          -R "^($(IFS='|'; echo "${tsan_tests[*]}")|Exchange[./]|NetworkLine[./]|ModbusTcpServer[./]|FrameMonitor[./]|SettingsChange[./]|CollectorTest[./]|CollectCommandTest[./]|MeterReading|Stores/StoreContract[./]ThreadsShareOneStore|RowOutputs[./]|MqttOutput[./])"
      ;;
  esac
  timings+=("$(printf '%-8s %4d s' "$stage" $((SECONDS - started)))")
  current=""
done
