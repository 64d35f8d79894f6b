# Set-up and everyday commands. Everything missing is installed with apt-get.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build, run every test

BUILD      ?= build
SANBUILD   ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30
# Warnings are errors in the project's own builds (make run, make test).
WERROR     ?= ON

DEPS = cmake make g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev qt6-base-dev qt6-translations-l10n \
       fonts-dejavu-core xvfb xauth xdotool imagemagick util-linux time \
       desktop-file-utils appstream dpkg-dev file
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test test-main test-sanitize screenshots bench clean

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
	  -DQUORVANT_SANITIZE=ON -DQUORVANT_FUZZ=ON -DQUORVANT_WERROR=$(WERROR) \
	  -DQUORVANT_FUZZ_SECONDS=$(FUZZ_SECONDS)

test-sanitize: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j$(JOBS)

test: build test-sanitize
	@echo "== tests (release build) =="
	cd $(BUILD) && ctest --output-on-failure
	@echo "== tests under ASan+UBSan, and the fuzz target =="
	cd $(SANBUILD) && ctest --output-on-failure -E '^package$$'

screenshots: build
	bash tools/screenshots.sh

bench: build
	$(BUILD)/bench/core_bench
	bash bench/compare.sh $(BUILD)/cli/quorvant-gen
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/gui_bench 3

# The Debian package, in $(BUILD)/: quorvant_VERSION_ARCH.deb.
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANBUILD)
