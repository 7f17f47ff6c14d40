# The program's version is set once, by project(): major.minor.release.build. The numbers go
# into the executables' version information: compiled into platform/VersionInfo.cpp, and on
# Windows also a version resource that the system reads.

foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
        set(number 0)
    endif()
    # The version information keeps each number in 16 bits.
    if(number GREATER 65535)
        message(FATAL_ERROR "Version number ${number} in ${PROJECT_VERSION} is over 65535")
    endif()
    list(APPEND veltrane_version_numbers ${number})
endforeach()
list(GET veltrane_version_numbers 0 VELTRANE_VERSION_MAJOR)
list(GET veltrane_version_numbers 1 VELTRANE_VERSION_MINOR)
list(GET veltrane_version_numbers 2 VELTRANE_VERSION_RELEASE)
list(GET veltrane_version_numbers 3 VELTRANE_VERSION_BUILD)
set(VELTRANE_VERSION_TEXT
    "${VELTRANE_VERSION_MAJOR}.${VELTRANE_VERSION_MINOR}.${VELTRANE_VERSION_RELEASE}.${VELTRANE_VERSION_BUILD}")

# veltrane_version_resource(target description)
# On Windows, writes the target's version resource with the program's numbers and builds it
# into the executable.
function(veltrane_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    set(VELTRANE_RC_NAME ${target})
    set(VELTRANE_RC_DESCRIPTION "${description}")
    set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/platform/VersionResource.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
