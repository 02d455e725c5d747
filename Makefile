# Front door. The real build is CMake with presets; see README.md.
#   make run [IMAGE=disk.d88] [OUT=out]   cut an image (or the demo disk) into OUT
#   make test                             build and run every test: natively,
#                                         then the Windows build under wine
IMAGE ?=
OUT ?= out

WINE_ENV = WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all
HAVE_WINDOWS := $(shell command -v i686-w64-mingw32-g++-posix >/dev/null && \
                  command -v wine >/dev/null && echo yes)

.PHONY: all run test test-native test-windows clean

all:
	cmake --preset dev
	cmake --build --preset dev -j

run: all
	mkdir -p $(OUT)
ifeq ($(IMAGE),)
	build/dev/tests/make_demo_disk $(OUT)/demo.d88
	cd $(OUT) && $(CURDIR)/build/dev/d88cut demo.d88
else
	cd $(OUT) && $(CURDIR)/build/dev/d88cut "$(abspath $(IMAGE))"
endif

test: test-native
ifeq ($(HAVE_WINDOWS),yes)
	$(MAKE) test-windows
else
	@echo "note: no i686-w64-mingw32-g++-posix or wine: the Windows build was not tested"
endif

test-native:
	cmake --workflow --preset dev

# The end-to-end cases come from the native build, pointed at d88cut.exe.
# One wine prefix and one wine server for the whole run. wineboot starts
# wine's background services here, away from ctest's output pipes, which
# they would otherwise hold open.
test-windows:
	cmake --preset mingw32
	cmake --build --preset mingw32 -j
	mkdir -p build/wine
	$(WINE_ENV) wineserver -k 2>/dev/null || true
	$(WINE_ENV) wineserver -p
	$(WINE_ENV) wineboot -i </dev/null >/dev/null 2>&1
	$(WINE_ENV) ctest --preset mingw32; status=$$?; \
	  $(WINE_ENV) wineserver -k; exit $$status

clean:
	rm -rf build $(OUT)
