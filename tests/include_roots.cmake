# Each library finds only the headers of what it links: a file compiled with a library's own
# flags (taken from compile_commands.json) cannot include a header of a layer above it or
# beside it, while it can include its own and those below.
#   cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<tree>
#         -DWORK_DIR=<scratch folder> -P include_roots.cmake

# source file whose flags are used|header it must not find|header it must find
set(cases
    "platform/FileSystem.cpp|base/Settings.h|platform/Clock.h"
    "render/OutputFile.cpp|conversion/ConversionRun.h|render/RenderProtocol.h"
    "render/OutputFile.cpp|platform/FileSystem.h|render/RenderOptions.h"
    "render/OutputFile.cpp|platform/Result.h|platform/plain/Result.h"
    "base/Settings.cpp|joblist/JobList.h|platform/FileSystem.h"
    "joblist/JobList.cpp|conversion/ConversionRun.h|base/Settings.h"
    "joblist/JobListView.cpp|app/MainWindow.h|joblist/JobList.h"
    "conversion/OutputPath.cpp|joblist/JobList.h|render/RenderProtocol.h"
    "conversion/OutputPath.cpp|app/MainWindow.h|base/BuildSettings.h"
    "cli/CommandLine.cpp|app/MainWindow.h|conversion/ConversionRun.h"
    "app/SampleFiles.cpp|cli/CommandLine.h|joblist/JobListView.h"
)

file(READ ${COMPILE_COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON "command_${file}" GET "${json}" ${i} command)
    string(JSON "directory_${file}" GET "${json}" ${i} directory)
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The compiler and its flags for <source>, preprocessing an include of <header> alone.
function(compile source header result output)
    set(command "${command_${SOURCE_DIR}/${source}}")
    if(command STREQUAL "")
        message(FATAL_ERROR "${source}: not in ${COMPILE_COMMANDS}")
    endif()
    separate_arguments(arguments UNIX_COMMAND "${command}")
    set(kept)
    set(skip OFF)
    foreach(argument IN LISTS arguments)
        if(skip)
            set(skip OFF)
        elseif(argument MATCHES "^-(o|c|MT|MF)$")
            set(skip ON) # the object, the source and the dependency file
        elseif(NOT argument STREQUAL "-MD")
            list(APPEND kept "${argument}")
        endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${source}_${header}" name)
    set(probe ${WORK_DIR}/${name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${kept} -E ${probe}
        WORKING_DIRECTORY "${directory_${SOURCE_DIR}/${source}}"
        RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    set(${result} ${status} PARENT_SCOPE)
    set(${output} "${errors}" PARENT_SCOPE)
endfunction()

foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 source)
    list(GET case 1 forbidden)
    list(GET case 2 allowed)
    compile(${source} ${allowed} status errors)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${source} cannot include ${allowed}:\n${errors}")
    endif()
    compile(${source} ${forbidden} status errors)
    if(status EQUAL 0)
        message(SEND_ERROR "${source} can include ${forbidden}")
    elseif(NOT errors MATCHES "${forbidden}: No such file or directory")
        message(SEND_ERROR "${source} fails on ${forbidden} for another reason:\n${errors}")
    else()
        message(STATUS "${source}: ${forbidden} is out of reach")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
