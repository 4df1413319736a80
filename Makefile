# Thin wrapper over CMake + Ninja. `make demo` and `make test` install what is
# missing first (scripts/bootstrap.sh).
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build build-asan test demo library install deb bench fuzz lint clean

all: build

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPEMTIC_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

build-asan: bootstrap
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMTIC_SANITIZE=address,undefined -DPEMTIC_WERROR=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)

# Every test under ASan + UBSan, then the tests of the code with threads of
# its own (the probe runner, the fleet, the MCP stdio child handling) under
# TSan, built as one binary; a warning fails the test build. CI allows 90
# minutes; the budget on 2 cores is 25 from a fresh clone with an empty
# compiler cache and 5 after a one-file change (CONTRIBUTING.md).
test: build-asan
	@ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMTIC_SANITIZE=thread -DPEMTIC_WERROR=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target test_threads
	@ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh build/pemtic

# Identification fingerprints of the ten corpus models in build/library/, for
# -identify (README, "Which model answered"); not part of make test.
library: build
	@scripts/library.sh build/pemtic build/library

install: build
	@cmake --install build --prefix $(PREFIX)

# build-deb/pemtic_<version>_<arch>.deb: a release build with Debian's
# hardening flags, the manual page and bash completion made from the option
# table, the README, the copyright file and the systemd example.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: bootstrap
	@CXXFLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" LDFLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
		cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DPEMTIC_TESTS=OFF >/dev/null
	@cmake --build build-deb -j $(JOBS) --target deb

bench: bootstrap
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPEMTIC_TESTS=OFF -DPEMTIC_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/process_bench.sh build-bench

# clang 16 implements everything libstdc++ 12's <expected> needs but still
# reports an older concepts level, which hides the header; tell it the truth.
CLANG_EXPECTED_FLAGS = -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined

# libFuzzer targets; run one with e.g. build-fuzz/tests/fuzz/interactions_fuzz -max_total_time=300
fuzz:
	@PEMTIC_WITH_FUZZ=1 scripts/bootstrap.sh
	@CXX=clang++-16 CXXFLAGS="$(CLANG_EXPECTED_FLAGS)" cmake -S . -B build-fuzz -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMTIC_TESTS=OFF -DPEMTIC_FUZZ=ON \
		-DPEMTIC_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
	@cmake --build build-fuzz -j $(JOBS) $(if $(FUZZ_TARGETS),--target $(FUZZ_TARGETS))

# The type naming rule (.clang-tidy) over every source file of the test build,
# with Debian's clang-tidy 16 (14 cannot read libstdc++ 12's <expected>). Its
# compile commands are the test build's, with g++'s -std=c++23 spelled as
# clang 16 knows it.
lint:
	@PEMTIC_WITH_LINT=1 scripts/bootstrap.sh
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMTIC_SANITIZE=address,undefined -DPEMTIC_WERROR=ON >/dev/null
	@mkdir -p build-lint
	@sed 's/-std=c++23/-std=c++2b/g' build-asan/compile_commands.json >build-lint/compile_commands.json
	@run-clang-tidy-16 -quiet -p build-lint -j $(JOBS) \
		$(foreach f,$(CLANG_EXPECTED_FLAGS),-extra-arg=$(f)) '/(src|tests|bench|tools)/' >build-lint/lint.log 2>&1 \
		|| { grep -E 'error:|warning:' build-lint/lint.log | sort -u; exit 1; }

clean:
	rm -rf build build-asan build-bench build-deb build-fuzz build-lint build-tsan
