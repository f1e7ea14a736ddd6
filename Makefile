# The two everyday commands: `make demo` and `make test`. Both set up the
# machine (missing Debian packages only), configure and build into build/.
BUILD := build
JOBS ?= $(shell nproc)
DEMO := $(BUILD)/demo

.PHONY: all setup configure build demo test soak package asan bench fuzz format format-check clean

all: build

setup:
	scripts/setup

configure: setup
	cmake --preset default

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# `make soak N` (10 by default): the whole suite N times in a row, then N more
# under stress-ng on every processor; says which tests failed and how often.
ifeq (soak,$(firstword $(MAKECMDGOALS)))
  SOAK_RUNS := $(or $(word 2,$(MAKECMDGOALS)),10)
  $(eval $(SOAK_RUNS):;@:)
endif
soak: build
	scripts/setup --bench
	scripts/soak $(BUILD) $(SOAK_RUNS)

# The Debian package, build/corvane_VERSION_ARCH.deb (CPack, Depends from dpkg-shlibdeps).
package: build
	cmake --build $(BUILD) --target package

# The demo runs on a store of its own under build/demo, never the user's. It
# builds only its programs (and the tools Lumetra starts), not the tests.
DEMO_PROGRAMS := corvane-reg lumetra sorvik kestrin

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS)
	scripts/demo $(BUILD)

# The whole suite under ASan and UBSan, in a build of its own (build/asan).
asan: setup
	cmake --preset asan
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

bench:
	scripts/setup --bench
	cmake --preset bench
	cmake --build $(BUILD)/bench -j $(JOBS)
	scripts/bench $(BUILD)/bench

fuzz:
	scripts/setup --bench
	cmake --preset fuzz
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/fuzz $(BUILD)/fuzz

# Rewrites the tracked C++ sources in place in the style of .clang-format.
format:
	scripts/setup
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# Fails, naming each file and line, where a tracked C++ source differs from that style.
format-check:
	scripts/setup
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD)
