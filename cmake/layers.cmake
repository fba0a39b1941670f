# Layers as build targets. Each layer's headers are found as "<folder>/x.h" through an include
# directory of its own that holds only that folder (a link to it), so a target sees the headers of
# the layers it links and no others: an include that reaches up a layer fails to compile.
function(topdata_layer_headers target folder)
    set(scope ${CMAKE_BINARY_DIR}/include-scope/${folder})
    file(MAKE_DIRECTORY ${scope})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${scope}/${folder} RESULT failed SYMBOLIC)
    if(failed)
        # Without symbolic links (some Windows accounts) the build works but does not check the layers.
        message(WARNING "${folder}: no symbolic link (${failed}); the layers are not checked in this build")
        set(scope ${PROJECT_SOURCE_DIR})
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${scope})
    else()
        target_include_directories(${target} PUBLIC ${scope})
    endif()
endfunction()

# One header of a layer for a target that sees no layer (the emulator): the target finds "<folder>/<header>" and
# nothing else of that folder.
function(topdata_shared_header target folder header)
    set(scope ${CMAKE_BINARY_DIR}/include-scope/${target}-shared)
    get_filename_component(subdir ${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${scope}/${subdir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${scope}/${folder}/${header} RESULT failed SYMBOLIC)
    if(failed)
        message(WARNING "${folder}/${header}: no symbolic link (${failed}); the layers are not checked in this build")
        set(scope ${PROJECT_SOURCE_DIR})
    endif()
    target_include_directories(${target} PUBLIC ${scope})
endfunction()

# The core layers link Qt Core, Sql and Network only, but Qt's include root is on their path; headers
# named <QtWidgets/...> or <QtGui/...> found here first stop the compilation instead.
set(TOPDATA_NO_WIDGETS_DIR ${CMAKE_BINARY_DIR}/include-no-widgets)
get_target_property(topdata_qt_core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir IN LISTS topdata_qt_core_dirs)
    if(dir MATCHES "/QtCore$")
        get_filename_component(topdata_qt_root ${dir} DIRECTORY)
    endif()
endforeach()
foreach(module Gui Widgets)
    set(dir ${topdata_qt_root}/Qt${module})
    if(topdata_qt_root AND IS_DIRECTORY ${dir} AND NOT EXISTS ${TOPDATA_NO_WIDGETS_DIR}/Qt${module})
        file(GLOB headers RELATIVE ${dir} ${dir}/*)
        foreach(header IN LISTS headers)
            file(WRITE ${TOPDATA_NO_WIDGETS_DIR}/Qt${module}/${header}
                "#error \"Qt${module}/${header}: the core layers do not use Qt ${module} (see ARCHITECTURE.md)\"\n")
        endforeach()
    endif()
endforeach()
file(MAKE_DIRECTORY ${TOPDATA_NO_WIDGETS_DIR})

function(topdata_core_layer target)
    target_include_directories(${target} BEFORE PRIVATE ${TOPDATA_NO_WIDGETS_DIR})
endfunction()
