# The quick start: `make run` converts the bundled example, `make test` runs every test.
CMAKE_GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
BENCH_BUILD := build-bench
ARM64_BUILD := build-arm64
PACKAGE_BUILD := build-package
FUZZ_SECONDS ?= 20

.PHONY: all build run test test-sanitize test-arm64 fuzz bench clean install package

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	examples/run.sh $(BUILD)/doorweft

test: build
	cd $(BUILD) && ctest $(CTEST_FLAGS)

# Installs the build under CMAKE_INSTALL_PREFIX (/usr/local unless CMAKE_FLAGS
# set it), or under PREFIX when given, all below DESTDIR when given.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package, built apart with Debian's hardening flags and no tests.
PACKAGE_CXXFLAGS = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS 2>/dev/null) \
  $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS 2>/dev/null)
PACKAGE_LDFLAGS = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS 2>/dev/null)

$(PACKAGE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PACKAGE_BUILD) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
	  -DDOORWEFT_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$(PACKAGE_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(PACKAGE_LDFLAGS)" $(CMAKE_FLAGS)

package: $(PACKAGE_BUILD)/CMakeCache.txt
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

$(SANITIZE_BUILD)/CMakeCache.txt:
	CXX=$${SANITIZE_CXX:-clang++} cmake -S . -B $(SANITIZE_BUILD) -G "$(CMAKE_GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Debug -DDOORWEFT_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest $(CTEST_FLAGS)

$(ARM64_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ARM64_BUILD) -G "$(CMAKE_GENERATOR)" \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake $(CMAKE_FLAGS)

# Cross-compiles for aarch64 and runs every test under qemu-aarch64; the
# toolchain file puts the emulator in front of the tests and the program.
test-arm64: $(ARM64_BUILD)/CMakeCache.txt
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest $(CTEST_FLAGS)

$(FUZZ_BUILD)/CMakeCache.txt:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDOORWEFT_FUZZ=ON -DDOORWEFT_SANITIZE=ON -DDOORWEFT_TESTS=OFF $(CMAKE_FLAGS)

# Builds every fuzz target and runs each for FUZZ_SECONDS.
fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -e; for f in $(FUZZ_BUILD)/*_fuzz; do \
	  [ -x "$$f" ] || continue; echo "== $$f"; mkdir -p $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=512 -timeout=10 -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	done

# Builds the Google Benchmark programs of bench/ and runs each once.
bench:
	cmake -S . -B $(BENCH_BUILD) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DDOORWEFT_BENCH=ON \
	  -DDOORWEFT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@set -e; for b in $(BENCH_BUILD)/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; $$b; done

# Seeds MUTATE_COUNT small faults, drawn with MUTATE_SEED, into the production
# code one at a time and runs the tests on each (build-mutate); see tools/mutate.py.
MUTATE_SEED ?= 1
MUTATE_COUNT ?= 100
.PHONY: mutate
mutate:
	tools/mutate.py --seed $(MUTATE_SEED) --count $(MUTATE_COUNT) --jobs $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(ARM64_BUILD) $(PACKAGE_BUILD)
