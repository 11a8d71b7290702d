# The two commands a newcomer needs: `make run` plays the default scenario, `make test` runs every
# test. Both install what is missing and configure and build as needed.
.PHONY: run test test-asan test-tsan configure build-run build build-asan build-tsan bootstrap \
	format clean build-fuzz fuzz fuzz-smoke windows test-windows release build-clang

SCENARIO ?= sim/scenarios/default.json
# Builds and test runs take the machine's cores, as many as its memory holds (scripts/build_jobs);
# `make test JOBS=2` takes fewer. The presets' own counts are for calling CMake directly.
JOBS ?= $(shell scripts/build_jobs)
# What a run needs: the plugin (korvane-sim depends on it), the simulated host and the service.
RUN_TARGETS = korvane-sim korvane-service

run: build-run
	build/bin/korvane-sim run $(SCENARIO) --report build/report.html
	@scripts/report_screenshot build/report.html build/report.png
	@echo "== Open build/report.html in a browser to see the whole run at once"

test: build
	@scripts/run_tests --preset default -j $(JOBS)

test-asan: build-asan
	@scripts/run_tests --preset asan -LE layout_plants -j $(JOBS)

test-tsan: build-tsan
	@scripts/run_tests --preset tsan -LE layout_plants -j $(JOBS)

# Fuzzing with libFuzzer (clang, in build-fuzz): each target runs FUZZ_SECONDS from its seed corpus
# in fuzz/corpus/<target>; what it learns is kept in build-fuzz/corpus/<target>, crashes in
# build-fuzz/findings. `make fuzz-smoke` is the short run CI does.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = service_message_fuzz base64_fuzz effect_round_trip_fuzz scenario_reader_fuzz \
	settings_file_fuzz server_frames_fuzz

build-fuzz: bootstrap
	@test -f build-fuzz/CMakeCache.txt || cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS) --target $(FUZZ_TARGETS)

fuzz: build-fuzz
	@mkdir -p build-fuzz/findings
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$target; \
	  echo "== $$target ($(FUZZ_SECONDS) s)"; \
	  build-fuzz/bin/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/findings/$$target- \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target || exit 1; \
	done

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=5

# The plugin as players install it: build-windows/plugins/SkyrimVR_Korvane.dll (MinGW-w64
# cross-build), and its Windows test programs run under Wine. The tests that reach the player
# service's fixed port take turns with every other build on this machine.
windows: bootstrap
	@test -f build-windows/CMakeCache.txt || cmake --preset windows
	cmake --build --preset windows --parallel $(JOBS)

# What a player installs: build-windows/release/SkyrimVR_Korvane-<version>.zip, the DLL, the
# settings file, the compiled game scripts and their sources laid out as the game's Data folder,
# then checked as a mod manager would unpack it.
release: windows
	cmake --build --preset windows --target release --parallel $(JOBS)
	ctest --preset windows -R '^release_archive_'

test-windows: windows
	ctest --preset windows -LE player_service_port
	flock /tmp/korvane-port-18233.lock ctest --preset windows -L player_service_port
	@scripts/wine_run build-windows --wait-for-exit

bootstrap:
	@scripts/bootstrap

# Builds print one line each (the whole output goes to a log, shown when the build fails).
configure: bootstrap
	@test -f build/CMakeCache.txt || \
	  scripts/quiet_build build/configure.log "Configuring the build" cmake --preset default

build-run: configure
	@scripts/quiet_build build/build-run.log \
	  "Building the plugin, the simulated game host and the player service" \
	  cmake --build --preset default --parallel $(JOBS) --target $(RUN_TARGETS)

build: configure
	@scripts/quiet_build build/build.log "Building the plugin, the simulators and every test" \
	  cmake --build --preset default --parallel $(JOBS)

build-asan: bootstrap
	@test -f build-asan/CMakeCache.txt || cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)

# The plugin's floors built with clang as well, warnings as errors: clang refuses what g++ lets
# pass (a cast that drops a qualifier, a constant nothing uses).
build-clang: bootstrap
	@test -f build-clang/CMakeCache.txt || cmake --preset clang
	cmake --build --preset clang --parallel $(JOBS) --target SkyrimVR_Korvane

build-tsan: bootstrap
	@test -f build-tsan/CMakeCache.txt || cmake --preset tsan
	cmake --build --preset tsan --parallel $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows build-clang
