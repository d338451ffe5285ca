# Release builds take Debian's hardening flags from dpkg-buildflags (stack
# protector, fortified functions, read-only relocations, immediate binding),
# so the programs in the package are built the way Debian builds its own.
# Sanitizer and fuzzer builds keep their own flags; -DVELQ_DPKG_BUILDFLAGS=OFF
# turns it off.
set(VELQ_DPKG_BUILDFLAGS_DEFAULT OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT VELQ_SANITIZE
   AND NOT VELQ_FUZZ)
  set(VELQ_DPKG_BUILDFLAGS_DEFAULT ON)
endif()
option(VELQ_DPKG_BUILDFLAGS "Build with the hardening flags of dpkg-buildflags"
       ${VELQ_DPKG_BUILDFLAGS_DEFAULT})

if(VELQ_DPKG_BUILDFLAGS)
  find_program(VELQ_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(NOT VELQ_DPKG_BUILDFLAGS_PROGRAM)
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): built without hardening flags")
  else()
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
      # Run in the source folder: its -ffile-prefix-map then maps our paths.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${VELQ_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE VELQ_DEB_${kind}
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    endforeach()
    # The build type's own optimisation level comes later on the command line and wins.
    set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${VELQ_DEB_CPPFLAGS} ${VELQ_DEB_CFLAGS}")
    set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${VELQ_DEB_CPPFLAGS} ${VELQ_DEB_CXXFLAGS}")
    set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} ${VELQ_DEB_LDFLAGS}")
    set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} ${VELQ_DEB_LDFLAGS}")
    message(STATUS "Hardening flags of dpkg-buildflags: ${VELQ_DEB_CPPFLAGS} ${VELQ_DEB_CXXFLAGS} ${VELQ_DEB_LDFLAGS}")
  endif()
endif()
