# The build with CMake's default generator on Linux, Unix Makefiles, in a tree of its own: it is
# configured afresh and makes the manual pages, the part of the build whose output folder no
# compiler step makes. The programs are not built.
#
#   cmake -D SOURCE_DIR=... -D WORK=... -D CXX_COMPILER=... -P CheckDefaultGenerator.cmake

file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK} -G "Unix Makefiles"
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DVELTRANE_BENCH=OFF -DVELTRANE_TOOLS=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with Unix Makefiles failed:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target veltrane_man_pages
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the manual pages did not build with Unix Makefiles:\n${output}")
endif()

foreach(program veltrane veltrane-ctl veltrane-sim)
    set(page ${WORK}/dist/man/${program}.1.gz)
    if(EXISTS ${page})
        file(SIZE ${page} size)
    endif()
    if(NOT EXISTS ${page} OR size EQUAL 0)
        message(FATAL_ERROR "${page} was not made")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
