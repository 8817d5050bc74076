# The two commands of the README, plus the plain build.
JOBS ?= 16
BUILD := build
ASAN := build-asan

.PHONY: deps build program build-asan test test-large demo bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the test and benchmark programs.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target kelvora

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS) --target kelvora_tests

# Every test in the normal build, then the unit tests again under the sanitizers, leak
# checking included (tests/lsan.supp names the leaks that are not the program's).
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE large
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS) -L unit

# The runs of minutes on real-size surveys, one at a time with the machine's threads; their
# figures are printed.
test-large: build
	cd $(BUILD) && ctest --output-on-failure --verbose -L large

demo: program
	scripts/run-demo $(BUILD)/kelvora

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_BENCH=ON
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) build-bench
