# A program's --help and its manual page name the same options: those --help lists at the start
# of a line, and those the page's OPTIONS section describes.
#   cmake -D PROGRAM=... -D PAGE=page.1.md -D PYTHON=... -D CONVERTER=... -P CheckManualPage.cmake

cmake_minimum_required(VERSION 3.25)

# Without a display, as on a machine reached over ssh: --help must not need one.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM ${PROGRAM} --help
    RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help: exit ${result}\n${errors}")
endif()

set(option "-?-[A-Za-z][-A-Za-z0-9]*")
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" help_lines "${help}")
set(help_options "")
foreach(line ${help_lines})
    if(line MATCHES "^ +(${option}(, ${option})*)")
        string(REGEX MATCHALL "${option}" named "${CMAKE_MATCH_1}")
        list(APPEND help_options ${named})
    endif()
endforeach()

execute_process(COMMAND ${PYTHON} ${CONVERTER} options ${PAGE}
                RESULT_VARIABLE result OUTPUT_VARIABLE page_options)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CONVERTER} options ${PAGE}: exit ${result}")
endif()
string(REPLACE "\n" ";" page_options "${page_options}")

set(only_help ${help_options})
set(only_page ${page_options})
list(REMOVE_ITEM only_help ${page_options} "")
list(REMOVE_ITEM only_page ${help_options} "")
if(NOT help_options)
    message(SEND_ERROR "${PROGRAM} --help names no option")
endif()
if(only_help)
    message(SEND_ERROR "${PROGRAM} --help names options that ${PAGE} lacks: ${only_help}")
endif()
if(only_page)
    message(SEND_ERROR "${PAGE} describes options that ${PROGRAM} --help lacks: ${only_page}")
endif()
