# The two commands of the README, plus the plain build.
JOBS ?= 16
BUILD := build
ASAN := build-asan
# The fallback build without MKL: the pardiso call over MUMPS, BLAS and LAPACK from OpenBLAS.
FALLBACK := build-fallback
# The tests of the solver call and the solver roads, which are all the fallback build changes.
FALLBACK_TESTS := Pardiso|Forked_Team|BLAS|Road_Test|Complex_Forward_Test
# The solver-road tests again at one and at two threads, in the normal and the fallback build:
# the thread count chooses the block solver's widths, kernels and tree splits, and a machine
# with few cores takes branches that the machine's own thread count never does.
SOLVER_ROAD_TESTS := $(FALLBACK_TESTS)|Two_Roads_Test|BlockSolve\.|BlockKernels\.|BlockNumeric\.
FEW_THREADS := 1 2

.PHONY: deps build program build-asan build-fallback test test-large demo bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVORA_SANITIZE=ON

$(FALLBACK)/build.ninja:
	cmake -S . -B $(FALLBACK) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_MKL=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the test and benchmark programs.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target kelvora

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS) --target kelvora_tests

build-fallback: deps $(FALLBACK)/build.ninja
	cmake --build $(FALLBACK) -j $(JOBS) --target kelvora_tests

# Every test in the normal build and its solver-road tests at few threads, then the unit tests
# again under the sanitizers, leak checking included (tests/lsan.supp names the leaks that
# are not the program's), then the solver tests in the fallback build, also at few threads.
test: build build-asan build-fallback
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE large
	cd $(BUILD) && for t in $(FEW_THREADS); do OMP_NUM_THREADS=$$t ctest --output-on-failure -j $(JOBS) -L unit -R '$(SOLVER_ROAD_TESTS)' || exit 1; done
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS) -L unit
	cd $(FALLBACK) && ctest --output-on-failure -j $(JOBS) -L unit -R '$(FALLBACK_TESTS)'
	cd $(FALLBACK) && for t in $(FEW_THREADS); do OMP_NUM_THREADS=$$t ctest --output-on-failure -j $(JOBS) -L unit -R '$(SOLVER_ROAD_TESTS)' || exit 1; done

# The runs of minutes on real-size surveys, one at a time with the machine's threads; their
# figures are printed.
test-large: build
	cd $(BUILD) && ctest --output-on-failure --verbose -L large

demo: program
	scripts/run-demo $(BUILD)/kelvora

# The benchmarks of the default build, and those of the fallback build beside them
# (scripts/bench-solver-roads runs the solver roads of both in one run).
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	cmake -S . -B build-bench-fallback -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVORA_BENCH=ON -DKELVORA_MKL=OFF
	cmake --build build-bench-fallback -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FALLBACK) build-bench build-bench-fallback
