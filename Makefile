# The two commands a newcomer needs: `make run` plays the default scenario, `make test` runs every
# test. Both install what is missing and configure and build as needed.
.PHONY: run test test-asan test-tsan build build-asan build-tsan bootstrap format clean

SCENARIO ?= sim/scenarios/default.json

run: build
	build/bin/korvane-sim run $(SCENARIO) --report build/report.html
	@scripts/report_screenshot build/report.html build/report.png
	@echo "== Open build/report.html in a browser to see the whole run at once"

test: build
	ctest --preset default

test-asan: build-asan
	ctest --preset asan

test-tsan: build-tsan
	ctest --preset tsan

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@test -f build/CMakeCache.txt || cmake --preset default
	cmake --build --preset default

build-asan: bootstrap
	@test -f build-asan/CMakeCache.txt || cmake --preset asan
	cmake --build --preset asan

build-tsan: bootstrap
	@test -f build-tsan/CMakeCache.txt || cmake --preset tsan
	cmake --build --preset tsan

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan
