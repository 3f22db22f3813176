# The engine library, target kinetra (kinetra::kinetra for consumers).

file(GLOB_RECURSE engine_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/kinetra/*.cpp)
add_library(kinetra STATIC ${engine_sources})
add_library(kinetra::kinetra ALIAS kinetra)
target_compile_features(kinetra PUBLIC cxx_std_20)

# Includes are written from the repository root ("kinetra/..."), but the root also holds the game,
# the tests and the benchmarks. The build tree gets an include directory whose only entry is a link
# to kinetra/, so the engine and its consumers can reach nothing else.
set(kinetra_include_dir ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${kinetra_include_dir})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/kinetra ${kinetra_include_dir}/kinetra SYMBOLIC RESULT link_result)
if(NOT link_result EQUAL 0)
    message(FATAL_ERROR "kinetra: cannot link ${kinetra_include_dir}/kinetra to the engine's headers: ${link_result}")
endif()
include(GNUInstallDirs)
target_include_directories(kinetra PUBLIC $<BUILD_INTERFACE:${kinetra_include_dir}>
                                          $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Float results must not depend on the compiler or its flags: no fused multiply-adds, in the
# library or in the inline math its headers give the code that uses it.
set(kinetra_float_flags $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>)
target_compile_options(kinetra PUBLIC ${kinetra_float_flags})

# The fast solver's wide kernels: compiled for AVX2, called only where the processor has it.
set_source_files_properties(${PROJECT_SOURCE_DIR}/kinetra/dynamics/solver/ktBatchKernelsAvx2.cpp
                            PROPERTIES COMPILE_OPTIONS "-mavx2")
# GCC 12 (at least) at -O1 and -O2 miscompiles the kernels' write-backs: induction-variable
# optimisation addresses b.body1[lane + l] as MEM[0B + offset + iv * 4], the late pure/const
# discovery takes that for a null dereference, ignores the rest of the block (the stores into the
# slots), finds the function pure and its callers drop the calls. Without null-dereference reasoning
# it sees the stores.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/kinetra/dynamics/solver/ktBatchKernelsAvx2.cpp
                        ${PROJECT_SOURCE_DIR}/kinetra/dynamics/solver/ktBatchKernelsSse2.cpp
                 APPEND PROPERTY COMPILE_OPTIONS "-fno-delete-null-pointer-checks")
endif()
# Its thread pool.
find_package(Threads REQUIRED)
target_link_libraries(kinetra PUBLIC Threads::Threads)
