# make demo: set up, build the plug-in, open the sample pictures through it in a host.
# make test: set up, build, run every test.
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32_BUILD := build/windows32
DEMO_OUT := demo-output

.PHONY: all setup native windows32 build test demo clean

all: build

setup:
	@./scripts/setup

native: setup
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

windows32: setup
	cmake --preset windows32
	cmake --build --preset windows32 -j $(JOBS)

build: native windows32

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset windows32 -j $(JOBS)

demo: build
	@mkdir -p $(DEMO_OUT)
	$(WIN32_BUILD)/wine-prefix-setup
	$(WIN32_BUILD)/wine-run $(WIN32_BUILD)/tools/cuthost/cuthost.exe --out $(DEMO_OUT) dist/cutload.spi samples/*.cut

clean:
	rm -rf build dist $(DEMO_OUT)
