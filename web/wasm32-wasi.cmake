# Debian's clang and wasi-libc for WebAssembly: libcutload's own sources
# compiled for wasm32-wasi and linked as a reactor module (no main, no
# emscripten). CUTLOAD_WASM_SIMD=ON builds for WebAssembly SIMD (-msimd128).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CUTLOAD_WASM ON)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# The compiler checks compile only: a link needs the exports the module names.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# WebAssembly as clang 14 builds it has no exceptions, and the C++ library
# for wasm32-wasi is built without them.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
if(CUTLOAD_WASM_SIMD)
    set(CMAKE_C_FLAGS_INIT "-msimd128")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -msimd128")
endif()

# The link gets no compile flags: given -O, clang runs any wasm-opt it finds
# on the PATH, without the feature flags our code needs (bulk memory), and
# that fails. The objects are optimised already.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
