# Headers are included from the root ("core/SQL.h"), yet a target sees only its own folder and
# the folders of the libraries it links, so that an include against the layer order fails to
# build. Each target gets a directory of its own in the build tree holding one link to its folder.
set(VELMORANT_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# velmorant_folder_headers(target folder): the target and whatever links it see folder/.
function(velmorant_folder_headers target folder)
    set(directory ${VELMORANT_INCLUDE_ROOT}/${target})
    file(MAKE_DIRECTORY ${directory})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${directory}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${directory}>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${directory}>)
    endif()
endfunction()
