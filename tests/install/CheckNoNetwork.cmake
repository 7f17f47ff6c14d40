# The panel program loads no network library of its own: remote control, which needs them, is
# a module loaded when it is first needed. PROGRAM: the program; MODULE: the module, which does.

cmake_minimum_required(VERSION 3.25)

find_program(READELF readelf REQUIRED)

function(needed_libraries file out)
    execute_process(COMMAND ${READELF} -d ${file} RESULT_VARIABLE result OUTPUT_VARIABLE dynamic)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "readelf -d ${file}: exit ${result}")
    endif()
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    set(${out} "${needed}" PARENT_SCOPE)
endfunction()

set(network_libraries "libQt6Network" "libavahi-client" "libavahi-common")

needed_libraries(${PROGRAM} program_needs)
needed_libraries(${MODULE} module_needs)
foreach(library ${network_libraries})
    if(program_needs MATCHES "${library}")
        message(SEND_ERROR "${PROGRAM} loads ${library} at its start")
    endif()
endforeach()
if(NOT module_needs MATCHES "libQt6Network")
    message(SEND_ERROR "${MODULE} does not load libQt6Network: is remote control in it?")
endif()
