# make demo: set up, build the plug-in, open the sample pictures through it in a host.
# make test: set up, build, run every test.
# make web: libcutload in WebAssembly, the npm package and the viewer page, in dist/.
# make install: the library, cutconv, the desktop loaders and the plug-ins,
#   under PREFIX (default /usr/local), below DESTDIR when it is set.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
NATIVE := build/native
RELEASE := build/release
WIN32_BUILD := build/windows32
WIN64_BUILD := build/windows64
DEMO_OUT := demo-output
# A folder name outside the ANSI code page: only the Unicode exports reach it.
DEMO_WIDE_DIR := $(DEMO_OUT)/写真 Фото

.PHONY: all setup native release windows32 windows64 wic-msi web build test demo fuzz bench dist install uninstall clean

all: build

setup:
	@./scripts/setup

native: setup
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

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
	./tests/install/check-install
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

# cmake --install underneath; the plug-ins come from the Windows builds.
# The release build is configured for PREFIX, so that the paths written into
# the installed files (pkg-config, the loaders' folders) are the real ones.
install: release windows32 windows64
	cmake --preset release -DCMAKE_INSTALL_PREFIX="$(PREFIX)" > /dev/null
	cmake --build --preset release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE)
	@# A real install: the dynamic linker learns of the new libcutload.so.0.
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" = 0 ] && command -v ldconfig > /dev/null; then ldconfig; fi

# Removes what the last install put down: CMake's list of the files it wrote,
# below the same DESTDIR. Without DESTDIR, the gdk-pixbuf loaders cache and
# the file-type database are then updated again, as the install did.
uninstall:
	@test -f $(RELEASE)/install_manifest.txt || { echo "uninstall: nothing was installed from this tree"; exit 1; }
	@while read -r file || [ -n "$$file" ]; do \
	    if [ -e "$(DESTDIR)$$file" ] || [ -L "$(DESTDIR)$$file" ]; then \
	        rm -f "$(DESTDIR)$$file" && echo "removed $(DESTDIR)$$file"; fi; \
	done < $(RELEASE)/install_manifest.txt
	@rmdir "$(DESTDIR)$(PREFIX)/share/cutload" "$(DESTDIR)$(PREFIX)/share/doc/cutload" \
	    "$(DESTDIR)$(PREFIX)/lib/cmake/cutload" 2>/dev/null || true
	@if [ -z "$(DESTDIR)" ] && [ -x $(RELEASE)/loaders/gdk-pixbuf/update-desktop-caches ]; then \
	    $(RELEASE)/loaders/gdk-pixbuf/update-desktop-caches "$(PREFIX)" || \
	    echo "uninstall: the files are gone, but the desktop caches were not all updated (see above)"; fi
	@rm -f $(RELEASE)/install_manifest.txt

clean:
	rm -rf build dist $(DEMO_OUT)
