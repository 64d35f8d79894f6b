# Set-up and everyday commands. Everything missing is installed with apt-get.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build, run every test (the Windows programs' too, under Wine)
#   make windows          cross-build quorvant.exe and quorvant-gen.exe into build-windows/
#   make package-windows  their ZIP, with the README and the licence, and their installer (MSI)

BUILD      ?= build
SANBUILD   ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30
# Warnings are errors in the project's own builds (make run, make test).
WERROR     ?= ON
WINBUILD   ?= build-windows
# The static Qt kit for Windows: its unpacked folder or its archive. Without
# it the kit cached in KIT_CACHE is used, or made once from Debian's source.
QT_WIN_KIT ?=
KIT_CACHE  ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/quorvant

DEPS = cmake make g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev qt6-base-dev qt6-base-private-dev libxcb1-dev qt6-translations-l10n \
       fonts-dejavu-core xvfb xauth xdotool xclip imagemagick util-linux procps time curl aria2 python3 \
       dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 \
       desktop-file-utils appstream dpkg-dev file lintian binutils \
       g++-mingw-w64-x86-64-posix mingw-w64-tools ninja-build qt6-base-dev-tools googletest wine64 fonts-wine xz-utils unzip \
       wixl msitools
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# New build folders are made for Ninja, which keeps every core busy across
# targets; folders made before keep the generator they were made with.
export CMAKE_GENERATOR ?= Ninja

.PHONY: all deps build run test test-sanitize test-windows windows package-windows \
        screenshots screenshots-windows bench clean

all: build

deps:
	@missing=""; for p in $(DEPS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANT_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -x $(BUILD)/ui/quorvant ]; then $(BUILD)/ui/quorvant; \
	else $(BUILD)/cli/quorvant-gen; fi

# The programs and their tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, with clang, plus the fuzz target comparing the
# fast generator with the reference.
$(SANBUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVANT_SANITIZE=ON -DQUORVANT_FUZZ=ON -DQUORVANT_BENCH=OFF -DQUORVANT_WERROR=$(WERROR) \
	  -DQUORVANT_FUZZ_SECONDS=$(FUZZ_SECONDS)

test-sanitize: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j$(JOBS)

# The tests of each build run side by side, JOBS at a time: most of them wait
# for windows, processes and Wine; those that must not overlap say so (their
# RUN_SERIAL and RESOURCE_LOCK).
test: build test-sanitize test-windows
	@echo "== tests (release build) =="
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@echo "== tests under ASan+UBSan, and the fuzz target =="
	cd $(SANBUILD) && ctest --output-on-failure -j$(JOBS) -E '^package$$'
	@echo "== the Windows programs and the core's tests, under Wine =="
	cd $(WINBUILD) && ctest --output-on-failure -j$(JOBS)

# The Windows programs, cross-built with MinGW-w64 against the static Qt kit.
$(WINBUILD)/build.ninja:
	kit=$$(bash tools/qt-kit.sh "$(QT_WIN_KIT)" "$(KIT_CACHE)") && \
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANT_WERROR=$(WERROR) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake -DQT_KIT="$$kit"

windows: deps $(WINBUILD)/build.ninja
	cmake --build $(WINBUILD) -j$(JOBS) --target quorvant quorvant-gen

test-windows: windows
	cmake --build $(WINBUILD) -j$(JOBS)

# The windows of quorvant.exe under Wine: docs/screenshots/windows-*.png.
screenshots-windows: windows
	SHOT_PREFIX=windows- RUN_WITH="bash $(CURDIR)/tools/wine-run.sh" \
	  bash tools/screenshots.sh $(abspath $(WINBUILD))/ui/quorvant.exe

package-windows: windows
	cd $(WINBUILD) && cpack -G ZIP
	cmake --build $(WINBUILD) --target msi

screenshots: build
	bash tools/screenshots.sh

bench: build
	$(BUILD)/bench/core_bench
	bash bench/compare.sh $(BUILD)/cli/quorvant-gen
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/gui_bench 3
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/cancel_bench 5

# The Debian package, in $(BUILD)/: quorvant_VERSION_ARCH.deb.
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANBUILD) $(WINBUILD)
