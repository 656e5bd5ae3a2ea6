# Front door of the project.
#   make test   installs what is missing (as root), builds the 32-bit Windows binaries and everything
#               with the sanitizers, runs every suite (the Windows one under wine), then replays the
#               fuzz corpora and runs each fuzz target for 20 seconds (crashing inputs are left in
#               build/fuzz/tests/fuzz/<target>/crashes/)
#   make run    builds the release tree and scans an example tag list against the embedded simulator
#   make bench  builds the release tree with the benchmarks and runs them: microbenchmarks, the
#               allocation count, and whole scans over loopback with their table

DEBIAN_PACKAGES := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang \
                   libclang-rt-14-dev
# The 32-bit Windows build and its tests under wine (of the i386 architecture).
WINDOWS_PACKAGES := g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386

.PHONY: test deps deps-windows run bench
test: deps-windows
	cmake --preset windows
	cmake --build --preset windows
	cmake --preset test
	cmake --build --preset test
	ctest --preset test
	@echo "Fault soak figures:"; grep -h '^soak:' build/test/Testing/Temporary/LastTest.log
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz

# CYCLES=0 scans until interrupted (Ctrl-C).
CYCLES ?= 10
run: deps
	cmake --preset release
	cmake --build --preset release --target velmo-host
	build/release/bin/velmo-host scan examples/plant.tags --cycles $(CYCLES)

BENCH_DIR := build/release/bench
bench: deps
	cmake --preset release -DVELMO_BENCH=ON
	cmake --build --preset release --target velmo_micro_bench velmo_allocation_count velmo_scan_bench
	$(BENCH_DIR)/velmo_micro_bench --benchmark_min_time=0.2
	$(BENCH_DIR)/velmo_allocation_count
	$(BENCH_DIR)/velmo_scan_bench

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

deps-windows: deps
	@missing=""; \
	for p in $(WINDOWS_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	i386=yes; dpkg --print-foreign-architectures | grep -qx i386 || i386=no; \
	if [ -n "$$missing" ] || [ $$i386 = no ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    if [ $$i386 = no ]; then dpkg --add-architecture i386 || exit 1; fi; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing the Windows cross build and wine. Install them with:"; \
	    if [ $$i386 = no ]; then echo "  sudo dpkg --add-architecture i386"; fi; \
	    echo "  sudo apt-get update"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
