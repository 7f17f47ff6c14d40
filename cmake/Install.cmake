# The programs as users get them: each with its version resource on Windows, and the places
# `cmake --install` puts them. Included after every folder, so that it sees all the programs.
# An installed program keeps its INI file in the user's configuration folder (platform/IniPath).

include(GNUInstallDirs)

veltrane_version_resource(veltrane-sim "Veltrane virtual generator")
install(TARGETS veltrane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Beside the panel, whose INI file it reads from there.
if(TARGET veltrane-ctl)
    veltrane_version_resource(veltrane-ctl "Veltrane generator from the command line")
    install(TARGETS veltrane-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET veltrane)
    veltrane_version_resource(veltrane "Veltrane front panel")
    install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The desktop's menu entry and the icon it shows, where the desktop looks for them.
    if(UNIX AND NOT APPLE)
        install(FILES ${PROJECT_SOURCE_DIR}/dist/veltrane.desktop
                DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/icons/
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    endif()
endif()
