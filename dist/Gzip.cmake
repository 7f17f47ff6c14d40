# cmake -D IN=FILE -D OUT=FILE.gz -P Gzip.cmake
# Compressed as Debian's tools do: best compression, without the file's name and time, so the
# same text gives the same bytes.

cmake_minimum_required(VERSION 3.25)
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "gzip ${IN}: ${result}")
endif()
