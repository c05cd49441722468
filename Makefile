# The quick start: `make run` converts the bundled example, `make test` runs every test.
CMAKE_GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# A build whose tests are missing fails rather than passing on nothing.
CTEST_FLAGS ?= --output-on-failure --no-tests=error -j $(JOBS)
# Each build directory keeps its last results, skip reasons included
# (.ci/skipped-tests lists them).
CTEST_REPORT := --output-junit ctest-report.xml

BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
BENCH_BUILD := build-bench
PACKAGE_BUILD := build-package
FUZZ_SECONDS ?= 20

# The Debian architectures cross-built and tested by test-arch (toolchain
# files in cmake/cross/), and the foreign ones the Debian packages are made for.
ARCHES := arm64 armhf i386 riscv64 ppc64el s390x
PACKAGE_ARCHES := amd64 arm64 armhf
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
ARCH ?=

.PHONY: all build run test test-sanitize test-arch test-arches test-arm64 fuzz bench clean install package packages

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: no test framework is needed for it.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target doorweft
	examples/run.sh $(BUILD)/doorweft

test: build
	cd $(BUILD) && ctest $(CTEST_FLAGS) $(CTEST_REPORT)

# Installs the build under CMAKE_INSTALL_PREFIX (/usr/local unless CMAKE_FLAGS
# set it), or under PREFIX when given, all below DESTDIR when given. Only what
# is installed is built (no test, no GoogleTest), and the program is stripped.
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target doorweft doorweft_docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package, built apart with Debian's hardening flags and no tests;
# ARCH=arm64 or ARCH=armhf cross-builds it for that architecture (static
# linking off: a package links as Debian's do). Two builds of one commit give
# the same bytes: SOURCE_DATE_EPOCH is the commit's time unless it is set, and
# the umask is fixed, since CPack writes the modes of its own members.
PACKAGE_TARGET := $(if $(filter-out $(HOST_ARCH),$(ARCH)),$(ARCH),$(HOST_ARCH))
PACKAGE_DIR := $(if $(filter $(HOST_ARCH),$(PACKAGE_TARGET)),$(PACKAGE_BUILD),$(PACKAGE_BUILD)-$(PACKAGE_TARGET))
PACKAGE_FLAGS = $(shell DEB_HOST_ARCH=$(PACKAGE_TARGET) DEB_BUILD_MAINT_OPTIONS=hardening=+all \
  dpkg-buildflags --get $(1) 2>/dev/null)
PACKAGE_EPOCH = $${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null || echo 0)}

$(PACKAGE_DIR)/CMakeCache.txt:
	cmake -S . -B $(PACKAGE_DIR) -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
	  -DDOORWEFT_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DDOORWEFT_PACKAGE_ARCH=$(PACKAGE_TARGET) \
	  $(if $(filter-out $(HOST_ARCH),$(PACKAGE_TARGET)),-DCMAKE_TOOLCHAIN_FILE=cmake/cross/$(PACKAGE_TARGET).cmake -DDOORWEFT_STATIC=OFF) \
	  -DCMAKE_CXX_FLAGS="$(call PACKAGE_FLAGS,CXXFLAGS) $(call PACKAGE_FLAGS,CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(call PACKAGE_FLAGS,LDFLAGS)" $(CMAKE_FLAGS)

package: $(PACKAGE_DIR)/CMakeCache.txt
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	epoch=$(PACKAGE_EPOCH) && cd $(PACKAGE_DIR) && umask 022 && SOURCE_DATE_EPOCH=$$epoch cpack -G DEB

# The package of every architecture in PACKAGE_ARCHES.
packages:
	@set -e; for a in $(PACKAGE_ARCHES); do $(MAKE) --no-print-directory package ARCH=$$a; done

$(SANITIZE_BUILD)/CMakeCache.txt:
	CXX=$${SANITIZE_CXX:-clang++} cmake -S . -B $(SANITIZE_BUILD) -G "$(CMAKE_GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Debug -DDOORWEFT_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest $(CTEST_FLAGS) $(CTEST_REPORT)

# Cross-compiles for ARCH (one of ARCHES) and runs every test under
# qemu-user, or natively where the kernel runs that architecture's programs
# (i386 on x86-64); the toolchain file puts the emulator in front of the
# tests and the program.
ARCH_BUILD := build-$(ARCH)

test-arch:
	@case " $(ARCHES) " in *" $(ARCH) "*) ;; \
	  *) echo "test-arch: ARCH=$(ARCH) is not one of: $(ARCHES)" >&2; exit 2;; esac
	@[ -f $(ARCH_BUILD)/CMakeCache.txt ] || cmake -S . -B $(ARCH_BUILD) -G "$(CMAKE_GENERATOR)" \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/cross/$(ARCH).cmake $(CMAKE_FLAGS)
	cmake --build $(ARCH_BUILD) -j $(JOBS)
	@cd $(ARCH_BUILD) && ctest $(CTEST_FLAGS) $(CTEST_REPORT) || { echo "test-arch: tests fail on $(ARCH)" >&2; exit 1; }

# Every architecture of ARCHES in turn.
test-arches:
	@set -e; for a in $(ARCHES); do echo "== $$a"; $(MAKE) --no-print-directory test-arch ARCH=$$a; done

test-arm64:
	@$(MAKE) --no-print-directory test-arch ARCH=arm64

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) \
	  $(addprefix build-,$(ARCHES)) $(addprefix $(PACKAGE_BUILD)-,$(PACKAGE_ARCHES))
