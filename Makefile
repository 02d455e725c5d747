# Front door. The real build is CMake with presets; see README.md.
#   make run [IMAGE=disk.d88] [OUT=out]   cut an image (or the demo disk) into OUT
#   make test                             build and run every test: natively
#                                         (with valgrind), under the sanitizers,
#                                         then the Windows build under wine
#   make fuzz [FUZZ_SECONDS=60] [FUZZ_JOBS=1]   run each fuzz target for a while
#   make dist                             the release archives, in build/dist
#   make web                              the web page, in build/web/site
IMAGE ?=
OUT ?= out
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_DIR = $(CURDIR)/build/fuzz
export CTEST_PARALLEL_LEVEL ?= $(shell nproc)
TOOLS := $(shell grep -v '^\#' cmake/tools.txt)

WINE_ENV = WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all
HAVE_WINDOWS := $(shell command -v i686-w64-mingw32-g++-posix >/dev/null && \
                  command -v wine >/dev/null && echo yes)
HAVE_WEB := $(shell command -v emcmake >/dev/null && command -v chromium >/dev/null && \
              command -v npm >/dev/null && echo yes)
# Debian's emscripten finds its node-acorn there, whichever Node.js runs it.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all run test test-native test-asan test-windows test-dist dist web test-web fuzz clean

all:
	cmake --preset dev
	cmake --build --preset dev -j

run:
	cmake --preset release
	cmake --build --preset release -j --target d88cut make_demo_disk
	mkdir -p $(OUT)
ifeq ($(IMAGE),)
	build/release/make_demo_disk $(OUT)/demo.d88
	cd $(OUT) && $(CURDIR)/build/release/d88cut demo.d88
else
	cd $(OUT) && $(CURDIR)/build/release/d88cut "$(abspath $(IMAGE))"
endif

test: test-native test-asan
ifeq ($(HAVE_WINDOWS),yes)
	$(MAKE) test-windows
	$(MAKE) test-dist
else
	@echo "note: no i686-w64-mingw32-g++-posix or wine: the Windows build and the release archives were not tested"
endif
ifeq ($(HAVE_WEB),yes)
	$(MAKE) test-web
else
	@echo "note: no emcmake, chromium or npm: the web page was not tested"
endif

test-native:
	cmake --workflow --preset dev

test-asan:
	cmake --workflow --preset asan

# The end-to-end cases come from the native build (built here first, so that
# the target works on a fresh clone), pointed at d88cut.exe.
# One wine prefix and one wine server for the whole run. wineboot starts
# wine's background services here, away from ctest's output pipes, which
# they would otherwise hold open.
test-windows:
	cmake --preset dev
	cmake --build --preset dev -j --target $(addsuffix _test,$(TOOLS)) d88fs_put_test
	cmake --preset mingw32
	cmake --build --preset mingw32 -j
	mkdir -p build/wine
	$(WINE_ENV) wineserver -k 2>/dev/null || true
	$(WINE_ENV) wineserver -p
	$(WINE_ENV) wineboot -i </dev/null >/dev/null 2>&1
	$(WINE_ENV) ctest --preset mingw32; status=$$?; \
	  $(WINE_ENV) wineserver -k; exit $$status

# Both release archives, then a check of what they hold and that the tools
# in them run (the Windows ones under wine).
dist:
	cmake/make-dist.sh

test-dist: dist
	tests/dist_test.sh

# The page: the same library and tools' code built with Debian's emscripten
# into one JavaScript file, and the site around it (the CMake target site),
# with fflate, the zip writer, from npm (the page's only package; the browser
# tests' driver is installed by test-web alone).
web:
	cd web && npm ci --omit=dev --no-audit --no-fund --loglevel=error
	$(WEB_ENV) emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(WEB_ENV) cmake --build build/web --target site -j

# The page in headless Chromium, then in Firefox ESR (over WebDriver BiDi),
# against the console tools' results.
HAVE_FIREFOX := $(shell command -v firefox-esr >/dev/null && echo yes)
test-web: web
	cd web && npm ci --no-audit --no-fund --loglevel=error
	cmake --preset dev
	cmake --build --preset dev -j --target d88cut d88conv d88fs make_demo_disk
	node --test web/test/*.test.mjs
ifeq ($(HAVE_FIREFOX),yes)
	BROWSER=firefox node --test web/test/*.test.mjs
else
	@echo "note: no firefox-esr: the web page was tested in Chromium alone"
endif

# Each target in turn; a crash, a sanitizer report, a leak or an input slower
# than a second stops it and leaves the input in build/fuzz/artifacts. With
# FUZZ_JOBS above 1 each target runs that many jobs at once.
FUZZ_FORK = $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS) \
  -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j
	rm -rf $(FUZZ_DIR)/artifacts
	mkdir -p $(FUZZ_DIR)/seeds $(FUZZ_DIR)/artifacts
	$(FUZZ_DIR)/fuzz/make_seeds $(FUZZ_DIR)/seeds
	for target in reader cutplan info conv fix hfe fs formats basic open fswrite; do \
	  mkdir -p $(FUZZ_DIR)/corpus-$$target && \
	  $(FUZZ_DIR)/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) \
	    $(FUZZ_FORK) -timeout=1 -max_len=65536 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$target- \
	    $(FUZZ_DIR)/corpus-$$target $(FUZZ_DIR)/seeds $(CURDIR)/fuzz/crashers \
	    || exit 1; \
	done
	@if [ -n "$$(ls -A $(FUZZ_DIR)/artifacts)" ]; then \
	  echo "fuzzing found inputs that fail:"; ls $(FUZZ_DIR)/artifacts; exit 1; fi

clean:
	rm -rf build $(OUT)
