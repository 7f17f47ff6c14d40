# What an installation holds below its prefix on Linux, file by file: the install test checks a
# `cmake --install`, the package test the package's /usr.

set(installed_files
    bin/veltrane
    bin/veltrane-ctl
    bin/veltrane-sim
    share/man/man1/veltrane.1.gz
    share/man/man1/veltrane-ctl.1.gz
    share/man/man1/veltrane-sim.1.gz
    share/applications/veltrane.desktop
    share/metainfo/io.github.veltrane.panel.metainfo.xml
    lib/udev/rules.d/99-veltrane-latency.rules
    lib/systemd/system/veltrane-serve@.service
    share/doc/veltrane/copyright
    share/doc/veltrane/changelog.gz
    share/doc/veltrane/README.Debian)
# Remote control's module, where the build makes one (REMOTE_MODULE: its path below the prefix).
if(REMOTE_MODULE)
    list(APPEND installed_files ${REMOTE_MODULE})
endif()
foreach(size 16 32 48 64 128 256)
    list(APPEND installed_files share/icons/hicolor/${size}x${size}/apps/veltrane.png)
endforeach()

# Below an installation's own prefix, what the package keeps in the system's /etc.
set(configuration_files etc/default/veltrane-serve)

# Every file of the list (and the further files named) below PREFIX, and no other.
function(expect_installed prefix)
    set(installed_files ${installed_files} ${ARGN})
    foreach(path ${installed_files})
        if(NOT EXISTS ${prefix}/${path})
            message(SEND_ERROR "not installed: ${path}")
        endif()
    endforeach()
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
    list(REMOVE_ITEM found ${installed_files})
    foreach(path ${found})
        message(SEND_ERROR "installed, but not where an installation has its files: ${path}")
    endforeach()
endfunction()

# Runs a checker that must accept the file: exit status 0 and, with QUIET, not a word (with
# RENDERS, not a word to standard error, where the checker's rendering of the file goes elsewhere).
function(expect_accepted file)
    cmake_parse_arguments(ARG "QUIET;RENDERS" "" "COMMAND" ${ARGN})
    if(ARG_RENDERS)
        execute_process(COMMAND ${ARG_COMMAND} ${file} RESULT_VARIABLE result OUTPUT_QUIET
                        ERROR_VARIABLE output)
    else()
        execute_process(COMMAND ${ARG_COMMAND} ${file} RESULT_VARIABLE result
                        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(NOT result EQUAL 0 OR ((ARG_QUIET OR ARG_RENDERS) AND NOT output STREQUAL ""))
        list(JOIN ARG_COMMAND " " command)
        message(SEND_ERROR "${command} ${file}:\n${output}")
    endif()
endfunction()
