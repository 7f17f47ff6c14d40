# The programs built as Debian builds the programs it ships: functions with a fortified form
# checked, the stack protector, stack-clash and control-flow protection, position-independent
# executables, and relocations read-only and bound when the program starts. The flags are Debian's
# own (dpkg-buildflags with every hardening feature on); the build type keeps its optimisation and
# debugging information. Every target takes them, as the libraries end up inside the programs.
#
# Off where they do not belong: sanitized builds (the sanitizers and libFuzzer bring their own
# instrumentation, which the fortified functions would hide) and unoptimised builds (fortified
# functions need an optimising compiler). The Debian package is made from a hardened build; its
# test checks the programs with hardening-check.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)

set(hardening_default OFF)
if(DPKG_BUILDFLAGS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize"
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(hardening_default ON)
endif()
option(VELTRANE_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)"
       ${hardening_default})

# veltrane_debian_flags(out name): dpkg-buildflags' value of name with every hardening feature on,
# as a list, without what the build type decides (optimisation, debugging information) and
# without the path mapping, which names the folder of each tree and would keep one tree's objects
# from the compiler cache of another.
function(veltrane_debian_flags out name)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        RESULT_VARIABLE result OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name}: exit ${result}")
    endif()
    separate_arguments(value UNIX_COMMAND "${value}")
    list(FILTER value EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

if(VELTRANE_HARDENING)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "VELTRANE_HARDENING needs dpkg-buildflags (package dpkg-dev)")
    endif()
    veltrane_debian_flags(cppflags CPPFLAGS)
    veltrane_debian_flags(cxxflags CXXFLAGS)
    veltrane_debian_flags(ldflags LDFLAGS)

    # Debian releases before dpkg 1.22 leave stack-clash and control-flow protection to the
    # compiler's defaults, which have them off; asked for here where dpkg-buildflags did not.
    set(protections -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
        list(APPEND protections -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        list(APPEND protections -mbranch-protection=standard)
    endif()
    foreach(flag ${protections})
        if(NOT flag IN_LIST cxxflags)
            string(MAKE_C_IDENTIFIER "veltrane_has${flag}" known)
            check_cxx_compiler_flag(${flag} ${known})
            if(${known})
                list(APPEND cxxflags ${flag})
            endif()
        endif()
    endforeach()

    add_compile_options(${cppflags} ${cxxflags})
    add_link_options(${ldflags})

    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)

    list(JOIN cppflags " " shown_cpp)
    list(JOIN cxxflags " " shown_cxx)
    list(JOIN ldflags " " shown_ld)
    message(STATUS "Hardened: ${shown_cpp} ${shown_cxx}; linked with ${shown_ld} -pie")
endif()
