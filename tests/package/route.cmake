# Builds the consumer project beside this script against the engine checkout SOURCE by one ROUTE
# (subdirectory, install or fetch) in WORK, runs its scene, and checks what a consumer must not
# get: kinetra's tests in its CTest, lookups of the game's or the suite's dependencies, and any
# installed header outside kinetra/.
cmake_minimum_required(VERSION 3.25)

set(jobs 2)
set(configure ${CMAKE_COMMAND} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER})

# Runs a command; on failure the test fails with its output. The output is left in `output`.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

# Every lookup leaves entries in the cache; a configure that looked for nothing holds only CMake's
# own, the engine's and the consumer's, and the toolchain's thread library the engine links.
function(expect_no_lookups build_dir)
    file(READ ${build_dir}/CMakeCache.txt cache)
    string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_.+-]*:" entries "${cache}")
    list(TRANSFORM entries REPLACE "[\n:]" "")
    list(FILTER entries EXCLUDE REGEX "^(_?CMAKE_|_GNUInstallDirs_|KINETRA_|kinetra_|FETCHCONTENT_|FIND_PACKAGE_MESSAGE_DETAILS_Threads$)")
    if(entries)
        message(FATAL_ERROR "${build_dir} looked for what the engine does not need: ${entries}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(consumer ${WORK}/consumer)
set(consumer_args -DKINETRA_ROUTE=${ROUTE} -DKINETRA_EXPECTED_VERSION=${VERSION})
string(REGEX MATCH "^[0-9]+" major ${VERSION})

if(ROUTE STREQUAL "subdirectory")
    list(APPEND consumer_args -DKINETRA_SOURCE=${SOURCE})
elseif(ROUTE STREQUAL "install")
    run(${configure} -S ${SOURCE} -B ${WORK}/engine -DKINETRA_BUILD_GAME=OFF)
    expect_no_lookups(${WORK}/engine)
    run(${CMAKE_COMMAND} --build ${WORK}/engine -j ${jobs})
    run(${CMAKE_COMMAND} --install ${WORK}/engine --prefix ${WORK}/prefix)

    file(GLOB_RECURSE headers RELATIVE ${WORK}/prefix/include ${WORK}/prefix/include/*)
    list(FILTER headers EXCLUDE REGEX "^kinetra/.*\\.h$")
    if(headers)
        message(FATAL_ERROR "installed beside the engine's headers: ${headers}")
    endif()

    # The same prefix through pkg-config.
    find_program(pkg_config pkg-config REQUIRED)
    file(GLOB_RECURSE pc_file ${WORK}/prefix/*/kinetra.pc)
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    run(${pkg_config} --cflags --libs kinetra)
    string(STRIP "${output}" pc_flags)
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    run(${COMPILER} -std=c++20 -DEXPECTED_VERSION="${VERSION}" ${CMAKE_CURRENT_LIST_DIR}/consumer/scene.cpp
        ${pc_flags} -o ${WORK}/pkg-config-scene)
    run(${WORK}/pkg-config-scene)

    # SameMajorVersion: the next major release is not this one.
    math(EXPR next_major "${major} + 1")
    execute_process(COMMAND ${configure} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${WORK}/next-major
                            ${consumer_args} -DCMAKE_PREFIX_PATH=${WORK}/prefix
                            -DKINETRA_WANTED_VERSION=${next_major}
                    RESULT_VARIABLE result OUTPUT_VARIABLE refusal ERROR_VARIABLE refusal)
    if(result EQUAL 0 OR NOT refusal MATCHES "compatible with requested version \"${next_major}\"")
        message(FATAL_ERROR "find_package(kinetra ${next_major}) did not refuse version ${VERSION}:\n${refusal}")
    endif()

    list(APPEND consumer_args -DCMAKE_PREFIX_PATH=${WORK}/prefix -DKINETRA_WANTED_VERSION=${major})
elseif(ROUTE STREQUAL "fetch")
    # The checkout's files as they are now, tracked or new, without what git ignores (the builds).
    run(git -C ${SOURCE} ls-files --cached --others --exclude-standard)
    string(REPLACE "\n" ";" files "${output}")
    set(present "")
    foreach(file IN LISTS files)
        if(EXISTS ${SOURCE}/${file})
            string(APPEND present "${file}\n")
        endif()
    endforeach()
    file(WRITE ${WORK}/files.txt "${present}")
    run(${CMAKE_COMMAND} -E chdir ${SOURCE} ${CMAKE_COMMAND} -E tar czf ${WORK}/kinetra.tar.gz
        --files-from=${WORK}/files.txt)
    list(APPEND consumer_args -DKINETRA_ARCHIVE=${WORK}/kinetra.tar.gz)
else()
    message(FATAL_ERROR "ROUTE is subdirectory, install or fetch, not '${ROUTE}'")
endif()

run(${configure} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${consumer} ${consumer_args})
expect_no_lookups(${consumer})
run(${CMAKE_COMMAND} --build ${consumer} -j ${jobs})

run(${CTEST} --test-dir ${consumer} -N)
if(NOT output MATCHES "Test +#1: scene\n" OR NOT output MATCHES "Total Tests: 1\n")
    message(FATAL_ERROR "the consumer's CTest holds more than its own test:\n${output}")
endif()

run(${consumer}/scene)
message("${output}")
