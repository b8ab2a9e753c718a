# make demo: set up, build the plug-in, open the sample pictures through it in a host.
# make test: set up, build, run every test.
# make web: libcutload in WebAssembly, the npm package and the viewer page, in dist/.
# make install: the library, cutconv, the desktop loaders (and the Windows
#   plug-ins, when make dist has built them), under PREFIX (default
#   /usr/local), below DESTDIR when it is set; as root to the default prefix it
#   also registers them with the desktop (make integrate does that for any
#   other prefix). make uninstall takes it all away again.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
NATIVE := build/native
RELEASE := build/release
PLAIN := build/plain
WIN32_BUILD := build/windows32
WIN64_BUILD := build/windows64
DEMO_OUT := demo-output
# A folder name outside the ANSI code page: only the Unicode exports reach it.
DEMO_WIDE_DIR := $(DEMO_OUT)/写真 Фото

.PHONY: all setup setup-build native release plain windows32 windows64 wic-msi web build test demo fuzz \
	bench dist install integrate uninstall clean

all: build

setup:
	@./scripts/setup

# Only what the plain build and the install need (no test packages, no Windows tools).
setup-build:
	@./scripts/setup build

native: setup
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

plain: setup-build
	cmake --preset plain
	cmake --build --preset plain -j $(JOBS)

windows32: setup
	cmake --preset windows32
	cmake --build --preset windows32 -j $(JOBS)

windows64: setup
	cmake --preset windows64
	cmake --build --preset windows64 -j $(JOBS)

# The WIC decoder's MSI carries both DLLs: made once both builds are done.
wic-msi: windows32 windows64
	cmake --build --preset windows64 --target cutload_wic_msi

web: setup
	./web/build $(JOBS)

build: native release windows32 windows64 wic-msi

test: build web
	ctest --preset native -j $(JOBS)
	ctest --preset release -j $(JOBS)
	ctest --preset windows32 -j $(JOBS)
	ctest --preset windows64 -j $(JOBS)
	cmake --preset native-tsan
	cmake --build --preset native-tsan -j $(JOBS) --target concurrency_tests
	ctest --preset native-tsan -L concurrency
	./python/run-tests
	./web/install-test-tools
	node --test web/test/*.test.mjs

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
	$(RELEASE)/tools/cutconv/cutconv --force -d $(DEMO_OUT) samples/*.cut

FUZZ_SECONDS ?= 60
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/run-fuzzers $(FUZZ_SECONDS)

bench: setup web
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./scripts/run-benchmarks

dist: windows32 windows64 wic-msi
	./scripts/make-dist

# cmake --install of the plain build (the one a packager runs), configured
# for PREFIX so that the paths written into the installed files are the real
# ones. The Windows plug-ins are installed when dist/ holds them.
install: setup-build
	cmake --preset plain -DCMAKE_INSTALL_PREFIX="$(PREFIX)" > /dev/null
	cmake --build --preset plain -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(PLAIN)

# The desktop's own registration of what is installed under PREFIX: as root
# for the machine, as another user for that user (it prints the lines for
# ~/.profile). `sudo make install` does it by itself for the default prefix.
integrate:
	"$(DESTDIR)$(PREFIX)/libexec/cutload/desktop-integration" add

# Removes what the install put under PREFIX (below DESTDIR), by the manifest
# it keeps there: no build tree is needed.
uninstall:
	@test -x "$(DESTDIR)$(PREFIX)/libexec/cutload/uninstall" || \
	    { echo "uninstall: cutload is not installed under $(DESTDIR)$(PREFIX)"; exit 1; }
	"$(DESTDIR)$(PREFIX)/libexec/cutload/uninstall"

clean:
	rm -rf build dist $(DEMO_OUT)
