# Install rules: the library, the headers of kinetra/ only, the CMake package (find_package(kinetra))
# and a pkg-config file.

include(CMakePackageConfigHelpers)

set(kinetra_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kinetra)

install(TARGETS kinetra EXPORT kinetraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/kinetra/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kinetra
        FILES_MATCHING PATTERN "*.h")
install(EXPORT kinetraTargets NAMESPACE kinetra:: DESTINATION ${kinetra_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kinetraConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/kinetraConfig.cmake
                              INSTALL_DESTINATION ${kinetra_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kinetraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kinetraConfig.cmake ${PROJECT_BINARY_DIR}/kinetraConfigVersion.cmake
        DESTINATION ${kinetra_package_dir})

# pkg-config has no way to ask for a language standard: its users compile with C++20 themselves.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(kinetra_pc_cflags " -ffp-contract=off")
endif()
# Relative to the file's own place, so a prefix chosen at install time (cmake --install --prefix)
# is still right.
file(RELATIVE_PATH kinetra_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" kinetra_pc_to_prefix ${kinetra_pc_to_prefix})
configure_file(${CMAKE_CURRENT_LIST_DIR}/kinetra.pc.in ${PROJECT_BINARY_DIR}/kinetra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kinetra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
