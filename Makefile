# make demo: set up, build the plug-in, open the sample pictures through it in a host.
# make test: set up, build, run every test.
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32_BUILD := build/windows32
WIN64_BUILD := build/windows64
DEMO_OUT := demo-output
# A folder name outside the ANSI code page: only the Unicode exports reach it.
DEMO_WIDE_DIR := $(DEMO_OUT)/写真 Фото

.PHONY: all setup native windows32 windows64 build test demo fuzz bench dist clean

all: build

setup:
	@./scripts/setup

native: setup
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

windows32: setup
	cmake --preset windows32
	cmake --build --preset windows32 -j $(JOBS)

windows64: setup
	cmake --preset windows64
	cmake --build --preset windows64 -j $(JOBS)

build: native windows32 windows64

test: build
	ctest --preset native -j $(JOBS)
	ctest --preset windows32 -j $(JOBS)
	ctest --preset windows64 -j $(JOBS)
	cmake --preset native-tsan
	cmake --build --preset native-tsan -j $(JOBS) --target concurrency_tests
	ctest --preset native-tsan -L concurrency

# The 32-bit plug-in by its ANSI exports, then the 64-bit one by its Unicode
# exports on copies of the samples in a folder with a non-ANSI name; last,
# the samples as PNG through the converter, without any host.
demo: build
	@mkdir -p "$(DEMO_OUT)" "$(DEMO_WIDE_DIR)"
	$(WIN32_BUILD)/wine-prefix-setup
	$(WIN32_BUILD)/wine-run $(WIN32_BUILD)/tools/cuthost/cuthost.exe --out $(DEMO_OUT) dist/cutload.spi samples/*.cut
	cp samples/*.cut "$(DEMO_WIDE_DIR)/"
	$(WIN64_BUILD)/wine-prefix-setup
	LC_ALL=C.UTF-8 $(WIN64_BUILD)/wine-run $(WIN64_BUILD)/tools/cuthost/cuthost.exe --wide --out "$(DEMO_WIDE_DIR)" dist/cutload.sph "$(DEMO_WIDE_DIR)"/*.cut
	$(NATIVE)/tools/cutconv/cutconv --force -d $(DEMO_OUT) samples/*.cut

FUZZ_SECONDS ?= 60
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/run-fuzzers $(FUZZ_SECONDS)

bench: setup
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./scripts/run-benchmarks

dist: windows32 windows64
	./scripts/make-dist

clean:
	rm -rf build dist $(DEMO_OUT)
