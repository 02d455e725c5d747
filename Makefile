# Front door. The real build is CMake with presets; see README.md.
#   make run [IMAGE=disk.d88] [OUT=out]   cut an image (or the demo disk) into OUT
#   make test                             build and run every test
IMAGE ?=
OUT ?= out

.PHONY: all run test clean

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

test:
	cmake --workflow --preset dev

clean:
	rm -rf build $(OUT)
