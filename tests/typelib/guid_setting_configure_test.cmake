# Configuring the project with a malformed identifier setting stops with a text that names the
# setting, before anything is generated. Run as a script: cmake -DSOURCE_DIR=<project>
# -DWORK_DIR=<a folder of the test's own> -P <this file>.
string(RANDOM LENGTH 12 tag)
set(build "${WORK_DIR}/guid-setting-${tag}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DQUIROFONE_EVENTS_IID=6D3C9A42-2B7E
            -DBINA_BUILD_TESTS=OFF -DBINA_BUILD_BENCH=OFF
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
set(exists FALSE)
if(EXISTS ${build}/generated/quirofone_ids.h)
    set(exists TRUE)
endif()
file(REMOVE_RECURSE ${build})
if(result EQUAL 0)
    message(FATAL_ERROR "the configuration went through:\n${out}")
endif()
if(NOT err MATCHES "QUIROFONE_EVENTS_IID: '6D3C9A42-2B7E' is not an identifier")
    message(FATAL_ERROR "the configuration failed with another text:\n${err}")
endif()
if(exists)
    message(FATAL_ERROR "the identifiers' header was written")
endif()
