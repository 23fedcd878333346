# Compiles two small probes with the exact command line of a source in each
# non-GUI folder (from compile_commands.json): one including a module it may
# use must compile, one including a GUI module must not.
#   cmake -DCOMPILE_COMMANDS=... -DSOURCE_DIR=... -DPROBE_DIR=... -P check_non_gui_folders.cmake

file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

file(WRITE ${PROBE_DIR}/allowed_probe.cpp "#include <juce_graphics/juce_graphics.h>\n#include <juce_dsp/juce_dsp.h>\n")
set(forbidden juce_gui_basics juce_gui_extra juce_audio_processors juce_audio_utils juce_opengl)

set(failures "")

foreach(folder world engine sequencer)
    # The first source of the folder in the compilation database.
    set(command "")
    foreach(i RANGE ${last})
        string(JSON file GET "${commands}" ${i} file)
        if(file MATCHES "^${SOURCE_DIR}/${folder}/[^/]+\\.cpp$")
            string(JSON command GET "${commands}" ${i} command)
            string(JSON directory GET "${commands}" ${i} directory)
            break()
        endif()
    endforeach()

    if(command STREQUAL "")
        list(APPEND failures "${folder}: no source of the folder in ${COMPILE_COMMANDS}")
        continue()
    endif()

    # The same compiler and flags, with the object, dependency and source
    # arguments taken out.
    list(LENGTH failures failuresBefore)
    separate_arguments(arguments UNIX_COMMAND "${command}")
    set(flags "")
    set(skip FALSE)
    foreach(argument IN LISTS arguments)
        if(skip)
            set(skip FALSE)
        elseif(argument MATCHES "^-(o|c|MF|MT|MQ)$")
            set(skip TRUE)
        elseif(NOT argument MATCHES "^-(MD|MMD)$")
            list(APPEND flags "${argument}")
        endif()
    endforeach()

    execute_process(COMMAND ${flags} -fsyntax-only ${PROBE_DIR}/allowed_probe.cpp
        WORKING_DIRECTORY ${directory} RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        list(APPEND failures "${folder}: a non-GUI module does not compile:\n${errors}")
    endif()

    foreach(module IN LISTS forbidden)
        file(WRITE ${PROBE_DIR}/${module}_probe.cpp "#include <${module}/${module}.h>\n")
        execute_process(COMMAND ${flags} -fsyntax-only ${PROBE_DIR}/${module}_probe.cpp
            WORKING_DIRECTORY ${directory} RESULT_VARIABLE result ERROR_VARIABLE errors)
        if(result EQUAL 0)
            list(APPEND failures "${folder}: ${module} compiles there")
        # What gcc and clang say of a header that is not there.
        elseif(NOT errors MATCHES "${module}/${module}.h: No such file|'${module}/${module}.h' file not found")
            list(APPEND failures "${folder}: ${module} fails for another reason:\n${errors}")
        endif()
    endforeach()

    list(LENGTH failures failuresAfter)
    if(failuresAfter EQUAL failuresBefore)
        message(STATUS "${folder}: non-GUI modules compile, GUI modules do not")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
