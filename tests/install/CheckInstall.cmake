# Installs the build into PREFIX and checks what lands where.

function(expect path)
    if(NOT EXISTS ${PREFIX}/${path})
        message(SEND_ERROR "not installed: ${path}")
    endif()
endfunction()

function(validate_desktop_entry file)
    find_program(VALIDATE desktop-file-validate REQUIRED)
    execute_process(COMMAND ${VALIDATE} ${file} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
        message(SEND_ERROR "desktop-file-validate ${file}:\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

validate_desktop_entry(${DESKTOP_ENTRY})
expect(bin/veltrane-sim)
if(WITH_PANEL)
    expect(bin/veltrane)
    expect(bin/veltrane-ctl)
    expect(share/applications/veltrane.desktop)
    validate_desktop_entry(${PREFIX}/share/applications/veltrane.desktop)
    foreach(size 16 32 48 64 128 256)
        expect(share/icons/hicolor/${size}x${size}/apps/veltrane.png)
    endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
