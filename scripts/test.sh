#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs the whole test suite:
#   plain  the suite in the ordinary build
#   asan   the suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz   every fuzz target for a short while
#   tsan   the exchange, worker and collector tests under ThreadSanitizer
#   package  the Debian package, installed here with apt and started under Xvfb
# Name stages to run only those (scripts/test.sh plain); the default is all, in this order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages=("$@")
[[ ${#stages[@]} -eq 0 ]] && stages=(plain package asan fuzz tsan)

scripts/install-deps.sh test
jobs=$(nproc)
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

# configure FOLDER [CMAKE OPTION...]: a fresh build folder.
configure() {
  local folder=$1
  shift
  rm -rf "$folder"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANIC_WERROR=ON "$@" >/dev/null
}

# Lighter optimisation and debug information build the sanitizer suites
# faster and still name every line in a report.
sanitizer_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1")

for stage in "${stages[@]}"; do
  echo "=== $stage"
  case $stage in
    plain)
      configure build
      cmake --build build -j"$jobs"
      ctest --test-dir build --output-on-failure -j4
      ;;
    package)
      [[ -x build/src/visual-orvanic ]] || { configure build; cmake --build build -j"$jobs"; }
      rm -f build/visual-orvanic_*.deb
      (cd build && cpack -G DEB >/dev/null)
      deb=$(ls build/visual-orvanic_*.deb)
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
      configure build-tsan -DORVANIC_SANITIZE=thread "${sanitizer_flags[@]}"
      tsan_tests=(link_exchange_test link_network_line_test interop_modbus_tcp_test acquire_exchange_test link_frame_monitor_test link_exchange_monitor_test link_scan_dialog_test acquire_live_data_test archive_window_test archive_mcu_param_test app_main_window_test app_network_window_test gui_worker_runner_test collect_test collect_store_test collect_output_test)
      cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp \
        ctest --test-dir build-tsan --output-on-failure -j2 --timeout 600 \
          -R "^($(IFS='|'; echo "${tsan_tests[*]}")|Exchange[./]|NetworkLine[./]|ModbusTcpServer[./]|FrameMonitor[./]|SettingsChange[./]|CollectorTest[./]|CollectCommandTest[./]|MeterReading|Stores/StoreContract[./]ThreadsShareOneStore|RowOutputs[./]|MqttOutput[./])"
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
