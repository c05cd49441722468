# The quick start: `make run` converts the bundled example, `make test` runs every test.
CMAKE_GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# A build whose tests are missing fails rather than passing on nothing.
CTEST_FLAGS ?= --output-on-failure --no-tests=error -j $(JOBS)
# Each build directory keeps its last results, skip reasons included
# (.ci/test-outcomes lists them).
CTEST_REPORT := --output-junit ctest-report.xml

BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
BENCH_BUILD := build-bench
PACKAGE_BUILD := build-package
FUZZ_SECONDS ?= 20

# The Debian architectures cross-built and tested by test-arch (toolchain
# files in cmake/cross/), and the foreign ones the Debian packages are made for.
ARCHES := arm64 armhf armel i386 mipsel mips64el riscv64 ppc64el s390x
PACKAGE_ARCHES := amd64 arm64 armhf
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
ARCH ?=

# For .ci/run, which takes both lists from here.
print-arches:
	@echo $(ARCHES)
print-package-arches:
	@echo $(PACKAGE_ARCHES)

.PHONY: print-arches print-package-arches all build run test test-installed minutes-table test-sanitize test-arch test-arches test-arm64 fuzz bench clean install package packages source

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: no test framework is needed for it.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target doorweft
	examples/run.sh $(BUILD)/doorweft

# run_ctest DIR[, ENVIRONMENT]: every test of DIR through ctest, then each
# skipped test with its reason; the status is ctest's.
define run_ctest
cd $(1) && { $(2) ctest $(CTEST_FLAGS) $(CTEST_REPORT); status=$$?; \
  if command -v python3 >/dev/null; then python3 "$(CURDIR)/.ci/test-outcomes" skipped skipped .; \
  else echo "python3 is not installed: the skipped tests are not listed (apt install python3)"; fi; \
  exit $$status; }
endef

# The configuration runs again each time (cheaply), so that a GoogleTest
# installed since the last run is found; without one, CMake leaves the
# reason in tests-not-built and make test stops with it.
test:
	cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_FLAGS) >/dev/null
	@if [ -f $(BUILD)/tests-not-built ]; then echo "make test: $$(cat $(BUILD)/tests-not-built)" >&2; exit 2; fi
	cmake --build $(BUILD) -j $(JOBS)
	@$(call run_ctest,$(BUILD))

# The same tests, every one that runs the program running PROGRAM instead
# (an installed doorweft, /usr/bin/doorweft unless given).
PROGRAM ?= /usr/bin/doorweft
test-installed: build
	@[ -x "$(PROGRAM)" ] || { echo "test-installed: $(PROGRAM) is not an installed program (PROGRAM=...)" >&2; exit 2; }
	@$(call run_ctest,$(BUILD),DOORWEFT_PROGRAM="$(abspath $(PROGRAM))")

# Rewrites the minutes table the tests check, from the x87 reference (on
# x86-64 or i386 only).
minutes-table: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target minutes_table_generator
	$(BUILD)/minutes_table_generator tests/data/minutes_line18.tsv

# Installs the build under CMAKE_INSTALL_PREFIX (/usr/local unless CMAKE_FLAGS
# set it), or under PREFIX when given, all below DESTDIR when given. Only what
# is installed is built (no test, no GoogleTest), and the program is stripped.
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target doorweft doorweft_docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package from debian/, as Debian builds one: dpkg-buildpackage in
# a copy of the tree (it writes its results beside the source, so they land
# in build-package/ or build-package-ARCH/), cross-built with -a ARCH for a
# foreign ARCH (Debian's crossbuild-essential-ARCH, no emulator). Two builds
# of one source give the same bytes: dpkg takes SOURCE_DATE_EPOCH from
# debian/changelog. The copy holds the files git knows, edits included (every
# file but the builds, outside git).
PACKAGE_TARGET := $(if $(ARCH),$(ARCH),$(HOST_ARCH))
# A cross build runs no test: the suite's programs are foreign here.
CROSS := $(filter-out $(HOST_ARCH),$(PACKAGE_TARGET))
PACKAGE_DIR := $(if $(filter $(HOST_ARCH),$(PACKAGE_TARGET)),$(PACKAGE_BUILD),$(PACKAGE_BUILD)-$(PACKAGE_TARGET))
VERSION := $(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)
PACKAGE_SOURCE := $(PACKAGE_DIR)/doorweft-$(VERSION)

package:
	@[ "$(PACKAGE_TARGET)" = "$(HOST_ARCH)" ] || dpkg-query --show libc6:$(PACKAGE_TARGET) >/dev/null 2>&1 || { \
	  echo "make package: dpkg knows no libc6:$(PACKAGE_TARGET), whose symbols the dependencies come from:" >&2; \
	  echo "  dpkg --add-architecture $(PACKAGE_TARGET) && apt-get update &&" \
	    "apt-get install crossbuild-essential-$(PACKAGE_TARGET) libc6:$(PACKAGE_TARGET)" >&2; exit 2; }
	@missing=$$(dpkg-checkbuilddeps $(if $(CROSS),-a $(PACKAGE_TARGET) -Pnocheck) \
	    2>&1 | sed -n 's/.*Unmet build dependencies: //p' | sed 's/ *([^)]*)//g; s/:native//g; s/debhelper-compat/debhelper/'); \
	  [ -z "$$missing" ] || { echo "make package: install first: sudo apt install $$missing" >&2; exit 2; }
	rm -rf $(PACKAGE_DIR)
	mkdir -p $(PACKAGE_SOURCE)
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C $(PACKAGE_SOURCE); \
	else tar --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C $(PACKAGE_SOURCE); fi
	cd $(PACKAGE_SOURCE) && umask 022 && \
	  $(if $(CROSS),DEB_BUILD_OPTIONS="nocheck $$DEB_BUILD_OPTIONS") \
	  dpkg-buildpackage -us -uc -b $(if $(CROSS),-a $(PACKAGE_TARGET) -Pnocheck) -j$(JOBS)
	ls $(PACKAGE_DIR)/*.deb

# The source package, as it would be uploaded: the .dsc, the tarball and the
# source .changes in build-source/, made by dpkg-buildpackage -S from a copy
# of the tree (as for make package); sbuild builds the packages from it.
SOURCE_BUILD := build-source
source:
	rm -rf $(SOURCE_BUILD)
	mkdir -p $(SOURCE_BUILD)/doorweft-$(VERSION)
	git ls-files -z --cached --others --exclude-standard | \
	  tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C $(SOURCE_BUILD)/doorweft-$(VERSION)
	cd $(SOURCE_BUILD)/doorweft-$(VERSION) && umask 022 && dpkg-buildpackage -S -us -uc -d
	ls $(SOURCE_BUILD)/*.dsc

# The package of every architecture in PACKAGE_ARCHES.
packages:
	@set -e; for a in $(PACKAGE_ARCHES); do $(MAKE) --no-print-directory package ARCH=$$a; done

$(SANITIZE_BUILD)/CMakeCache.txt:
	CXX=$${SANITIZE_CXX:-clang++} cmake -S . -B $(SANITIZE_BUILD) -G "$(CMAKE_GENERATOR)" \
	  -DCMAKE_BUILD_TYPE=Debug -DDOORWEFT_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@$(call run_ctest,$(SANITIZE_BUILD),ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)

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
	@$(call run_ctest,$(ARCH_BUILD)) || { echo "test-arch: tests fail on $(ARCH)" >&2; exit 1; }

# Every architecture of ARCHES in turn, each to the end; then each one's
# result and time.
test-arches:
	@failed=0; summary=""; for a in $(ARCHES); do echo "== $$a"; begin=$$(date +%s); \
	  if $(MAKE) --no-print-directory test-arch ARCH=$$a; then result=passed; else result=FAILED; failed=$$((failed + 1)); fi; \
	  summary="$$summary$$(printf '%-9s %s in %4d s' $$a $$result $$(($$(date +%s) - begin)))\n"; done; \
	  echo "== test-arches"; printf "$$summary"; [ $$failed -eq 0 ]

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(SOURCE_BUILD) \
	  $(addprefix build-,$(ARCHES)) $(addprefix $(PACKAGE_BUILD)-,$(PACKAGE_ARCHES))
