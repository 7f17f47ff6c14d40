# Makes the Debian package from the build tree, as scripts/package does, and checks it with
# Debian's own tools: lintian, appstreamcli, desktop-file-validate, man, hardening-check and
# python3-debian's reader of the copyright file; then unpacks it and checks what lands where.
#   cmake -D BUILD_DIR=... -D WORK=... -D CPACK=... -D VERSION=... -D LICENSE=... -D CXX=...
#         -P CheckPackage.cmake

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/Layout.cmake)

# lintian's warnings that the package keeps, each for its reason (none yet).
set(kept_warnings "")
# One message of groff's is kept: lintian sets the pages on sheets of fixed length, where a table
# row whose text begins near the foot of a sheet is reported; man shows a page as one continuous
# sheet, and the check of every page below renders them without a warning.
set(kept_groff_message "table text block will not fit on one page")

function(make_package out)
    file(REMOVE_RECURSE ${WORK})
    execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(deb ${WORK}/veltrane_${VERSION}_${arch}.deb)
    if(NOT result EQUAL 0 OR NOT EXISTS ${deb})
        message(FATAL_ERROR "cpack made no ${deb}: exit ${result}\n${output}")
    endif()
    set(${out} ${deb} PARENT_SCOPE)
endfunction()

# No error, no warning but those kept, and no note of a program built without one of Debian's
# hardening features, whatever its level.
function(expect_lintian_clean deb)
    find_program(LINTIAN lintian REQUIRED)
    # CI runs as root, which lintian warns about unless told that it may.
    execute_process(COMMAND ${LINTIAN} --allow-root --info --display-info ${deb}
                    OUTPUT_VARIABLE output ERROR_VARIABLE output)
    message(STATUS "lintian ${deb}:\n${output}")
    string(REPLACE ";" "," output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    foreach(line ${lines})
        if(line MATCHES "^E: " OR line MATCHES "^[A-Z]: [^ ]+: hardening-")
            message(SEND_ERROR "lintian: ${line}")
        elseif(line MATCHES "^W: [^ ]+: groff-message " AND line MATCHES "${kept_groff_message}")
            message(STATUS "kept: ${line}")
        elseif(line MATCHES "^W: [^ ]+: ([^ ]+)" AND NOT CMAKE_MATCH_1 IN_LIST kept_warnings)
            message(SEND_ERROR "lintian: ${line}")
        endif()
    endforeach()
endfunction()

# Each program, and remote control's module, is built with every hardening feature
# hardening-check looks for. Two of them the tool cannot always see. Stack-clash protection shows
# only in functions with a large frame; the tool then calls it unknown, which it accepts. A
# program is marked for control-flow protection only when every object it is linked from is, the
# C library's start files included; where those carry no marking (Debian 12) no program linked
# here is marked, so the tool is told not to look for it, and every object of the build is
# checked for the marking instead. The tool knows the marking of x86 only.
function(expect_hardened root)
    find_program(HARDENING_CHECK hardening-check REQUIRED)
    find_program(READELF readelf REQUIRED)
    set(skip "")
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT arch MATCHES "^(amd64|i386)$")
        set(skip --nocfprotection)
    endif()
    execute_process(COMMAND ${CXX} -print-file-name=Scrt1.o OUTPUT_VARIABLE start_file
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${READELF} -n ${start_file} OUTPUT_VARIABLE notes)
    if(skip STREQUAL "" AND NOT notes MATCHES "x86 feature: IBT, SHSTK")
        message(STATUS "${start_file} is not marked for control-flow protection: the objects of "
                       "the build are checked for it in place of the programs")
        set(skip --nocfprotection)
        file(GLOB_RECURSE objects ${BUILD_DIR}/*.o)
        foreach(object ${objects})
            execute_process(COMMAND ${READELF} -n ${object} OUTPUT_VARIABLE notes)
            if(NOT notes MATCHES "x86 feature: IBT, SHSTK")
                message(SEND_ERROR "${object}: not compiled for control-flow protection")
            endif()
        endforeach()
    endif()
    # The tool sees fortified functions only where a call had a size the compiler knew; the
    # remote control module copies only buffers of sizes known when it runs, so the tool finds
    # nothing to tell. Every source of the build is checked for the flag in its place.
    file(READ ${BUILD_DIR}/compile_commands.json commands)
    string(REGEX MATCHALL "\"command\": \"[^\n]*" commands "${commands}")
    foreach(command ${commands})
        if(NOT command MATCHES "-D_FORTIFY_SOURCE=[1-3]")
            message(SEND_ERROR "compiled without fortified functions: ${command}")
        endif()
    endforeach()
    set(programs usr/bin/veltrane usr/bin/veltrane-ctl usr/bin/veltrane-sim)
    foreach(program ${programs} ${REMOTE_MODULE})
        set(checks ${skip})
        if(program STREQUAL REMOTE_MODULE)
            set(program usr/${program})
            list(APPEND checks --nofortify)
        endif()
        execute_process(COMMAND ${HARDENING_CHECK} ${checks} ${root}/${program}
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        message(STATUS "${output}")
        if(NOT result EQUAL 0)
            message(SEND_ERROR "hardening-check: ${program} lacks a hardening feature; the "
                               "package is made from a build with VELTRANE_HARDENING on, which "
                               "an optimised build without sanitizers has by default\n${output}")
        endif()
    endforeach()
endfunction()

# The copyright file, read by Debian's own reader, covers every file with the licence at the root.
# The reader belongs to the system's interpreter.
function(expect_copyright root)
    find_program(DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    execute_process(COMMAND ${DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_copyright.py
                            ${root}/usr/share/doc/veltrane/copyright ${LICENSE} ${root}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "check_copyright.py: exit ${result}\n${output}")
    endif()
endfunction()

# The programs need the Qt libraries they link; dpkg-shlibdeps finds them.
function(expect_computed_dependencies deb)
    execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
    foreach(library libc6 libqt6core6 libqt6widgets6 libqt6serialport6)
        if(NOT depends MATCHES "(^|[ ,])${library}( |,|$)")
            message(SEND_ERROR "Depends lacks ${library}: ${depends}")
        endif()
    endforeach()
endfunction()

# man renders each page as lintian has it rendered: any warning of groff's fails.
function(expect_pages_render root)
    find_program(MAN man REQUIRED)
    file(GLOB pages ${root}/usr/share/man/man1/*.1.gz)
    foreach(page ${pages})
        expect_accepted(${page} RENDERS
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
                    ${MAN} --warnings -E UTF-8 -Tutf8 -Z -l)
    endforeach()
endfunction()

# The changelog's latest entry is the package's version.
function(expect_changelog_entry root)
    execute_process(COMMAND gzip -dc ${root}/usr/share/doc/veltrane/changelog.gz
                    OUTPUT_VARIABLE changelog)
    if(NOT changelog MATCHES "^veltrane \\(${VERSION}\\) ")
        string(REGEX MATCH "^[^\n]*" first "${changelog}")
        message(SEND_ERROR "dist/debian/changelog: the latest entry is \"${first}\", "
                           "not version ${VERSION}")
    endif()
endfunction()

make_package(deb)
expect_lintian_clean(${deb})
expect_computed_dependencies(${deb})

set(root ${WORK}/root)
execute_process(COMMAND dpkg -x ${deb} ${root} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg -x ${deb}: exit ${result}")
endif()
expect_installed(${root}/usr)
expect_hardened(${root})
expect_copyright(${root})
# The service's settings are the administrator's: in /etc, kept by dpkg as a conffile.
foreach(path ${configuration_files})
    if(NOT EXISTS ${root}/${path})
        message(SEND_ERROR "not in the package: /${path}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb --ctrl-tarfile ${deb} COMMAND tar -xO ./conffiles
                OUTPUT_VARIABLE conffiles RESULT_VARIABLE result)
if(NOT conffiles STREQUAL "/etc/default/veltrane-serve\n")
    message(SEND_ERROR "conffiles of the package: \"${conffiles}\"")
endif()
# The unit as the package installs it, checked offline by systemd itself: for an instance, with
# the command line pointing at the unpacked program. Its exposure stays at "OK" or better.
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
    set(unit_dir ${WORK}/unit)
    file(REMOVE_RECURSE ${unit_dir})
    file(READ ${root}/usr/lib/systemd/system/veltrane-serve@.service unit)
    string(REPLACE "/usr/bin/veltrane-ctl" "${root}/usr/bin/veltrane-ctl" unit "${unit}")
    file(WRITE ${unit_dir}/veltrane-serve@ttyUSB0.service "${unit}")
    execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no
                            ${unit_dir}/veltrane-serve@ttyUSB0.service
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(SEND_ERROR "systemd-analyze verify: ${result}\n${output}")
    endif()
    execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --no-pager
                            ${unit_dir}/veltrane-serve@ttyUSB0.service
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT output MATCHES "Overall exposure level for [^:]*: ([0-9.]+) ")
        message(SEND_ERROR "systemd-analyze security: no exposure level\n${output}${errors}")
    elseif(CMAKE_MATCH_1 GREATER 2.0)
        message(SEND_ERROR "systemd-analyze security: exposure ${CMAKE_MATCH_1}\n${output}")
    else()
        message(STATUS "systemd-analyze security: exposure ${CMAKE_MATCH_1}")
    endif()
endif()
find_program(APPSTREAMCLI appstreamcli REQUIRED)
expect_accepted(${root}/usr/share/metainfo/io.github.veltrane.panel.metainfo.xml
                COMMAND ${APPSTREAMCLI} validate --no-net)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
expect_accepted(${root}/usr/share/applications/veltrane.desktop QUIET
                COMMAND ${DESKTOP_FILE_VALIDATE})
expect_pages_render(${root})
expect_changelog_entry(${root})
file(REMOVE_RECURSE ${WORK})
