# cmake -DBUILD_DIR=dir -DPROBES=probes.cmake -P CheckLayers.cmake
# Builds each probe of probes.cmake ("target|header|builds" or "target|header|refused") and fails
# when one that should build does not, or one that should be refused builds or fails otherwise,
# or when probes.cmake names a link that a library must not have.
include(${PROBES})
# Links found at configure time that a library must not have.
set(wrong "${link_faults}")
foreach(probe ${probes})
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expect)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REPLACE "." "\\." pattern "${header}")
    if(expect STREQUAL "builds")
        if(NOT result EQUAL 0)
            list(APPEND wrong "${target}: does not build:\n${output}")
        endif()
    elseif(result EQUAL 0)
        list(APPEND wrong "${target}: builds, yet its library must not see ${header}")
    elseif(NOT output MATCHES "${pattern}: No such file or directory|'${pattern}' file not found")
        list(APPEND wrong "${target}: fails for another reason than a missing ${header}:\n${output}")
    endif()
endforeach()
list(LENGTH probes count)
if(wrong)
    string(JOIN "\n" report ${wrong})
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "${count} layer probes as expected")
