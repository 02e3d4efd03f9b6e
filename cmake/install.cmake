# What `cmake --install` puts under the prefix: the libraries and their public headers, a
# pkg-config file and a CMake package for each, the library's man page, the tools and theirs.
include(CMakePackageConfigHelpers)

# The static engine is C++ inside: a program that a C compiler links needs the C++ runtime and the
# maths library named, and the exported target carries them (Threads::Threads it has already).
target_link_libraries(reel_static INTERFACE stdc++ m)

install(TARGETS reel reel_static reel_classic reel_classic_static reel_sdl reel_sdl_static EXPORT reelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/reel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/reel/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/reel)

# Relative to the file itself, so that the tree can be installed under any prefix.
file(RELATIVE_PATH PKGCONFIG_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PKGCONFIG_TO_PREFIX "${PKGCONFIG_TO_PREFIX}")
foreach(package reel reel-classic reel-sdl)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in ${PROJECT_BINARY_DIR}/${package}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${package}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/reel)
install(EXPORT reelTargets NAMESPACE reel:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/reelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/reelConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/reelConfigVersion.cmake VERSION ${REEL_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/reelConfig.cmake ${PROJECT_BINARY_DIR}/reelConfigVersion.cmake
  DESTINATION ${package_dir})

# The library's page is written by hand: the headers' comments are its source, and
# tests/install/man_page_test.sh keeps it up with them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/reel.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# The tools, each with a man page made by help2man from its --help and --version (and an
# examples section of its own) when help2man is there.
if(INTRO_TOOLS)
  set(installed_tools xmrender xmlive xminfo intro-capture)
  install(TARGETS ${installed_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  find_program(HELP2MAN help2man)
  if(HELP2MAN)
    foreach(tool ${installed_tools})
      set(page ${PROJECT_BINARY_DIR}/man/${tool}.1)
      set(extra ${PROJECT_SOURCE_DIR}/docs/man/${tool}.h2m)
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --include ${extra} --output ${page} $<TARGET_FILE:${tool}>
        DEPENDS ${tool} ${extra} VERBATIM)
      list(APPEND pages ${page})
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man not found: the tools are installed without man pages")
  endif()
endif()
