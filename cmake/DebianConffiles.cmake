# Run by CPack on the staged package: the files an installation keeps below its prefix's etc/
# belong below the system's /etc in the package, where dpkg keeps them as conffiles.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*usr/etc/*")
foreach(path ${staged})
    string(REGEX REPLACE "^(.*)/usr/etc/" "\\1/etc/" target "${path}")
    get_filename_component(folder "${target}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(RENAME "${path}" "${target}")
endforeach()
file(GLOB_RECURSE left LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*usr/etc")
file(REMOVE_RECURSE ${left})
