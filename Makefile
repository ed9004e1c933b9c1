# The two commands of the README. Everything else is CMake under build/.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test test-unit test-asan test-gui test-fuzz bench clean windows test-windows

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The station a user starts reads none of the environment variables by which the tests steer it.
run: CMAKE_FLAGS += -DKYB_TEST_SEAMS=OFF
run: build
	$(BUILD)/kyb-wom

# Unit and peer tests, the unit tests again under the sanitizers, the GUI tests under Xvfb, the fuzzers.
test: CMAKE_FLAGS += -DKYB_TEST_SEAMS=ON
test: build
	scripts/run-tests $(BUILD)

# The Windows program, cross-built with MinGW-w64 into build-win/ (its libraries into build-win/deps/). The
# about window's banner and the manual come from the native build, whose helper draws them.
WIN_BUILD ?= build-win
WIN_CCACHE := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
windows: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target kyb_generated_assets
	JOBS=$(JOBS) scripts/build-win-deps $(WIN_BUILD)/deps
	KYB_WIN_DEPS=$(abspath $(WIN_BUILD))/deps/prefix cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKYB_BENCH=OFF -DKYB_HOST_GENERATED=$(abspath $(BUILD))/generated \
	    $(WIN_CCACHE)
	KYB_WIN_DEPS=$(abspath $(WIN_BUILD))/deps/prefix cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows unit tests under Wine and the Windows program's screenshots under Xvfb.
test-windows: windows
	scripts/run-win-tests $(WIN_BUILD)

bench: build
	scripts/run-bench $(BUILD)

clean:
	rm -rf build build-asan build-fuzz build-win
