# Each library exports an include folder of its own, holding one link named after its source
# folder: "conversion/ConversionRun.h" is then found only by what links the conversion library,
# and a lower layer that reaches for an upper one's header does not compile.
function(rasterwell_include_root target)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARGC GREATER 1)
        set(folder ${ARGV1})
    endif()
    get_filename_component(name ${folder} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    set(link ${root}/${name})
    # Made once; a link to a directory cannot be made again over itself.
    set(current "")
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} current)
    endif()
    if(NOT current STREQUAL folder)
        file(REMOVE ${link})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${folder} ${link} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
