# Helpers shared by the folder CMakeLists.

# The framework modules that hold no GUI code: what world/, engine/ and
# sequencer/ may include (images and their codecs from juce_graphics, but no
# components, windows or plug-in classes). Such a library sees them through a
# folder of its own that links to these modules alone, so that including any
# other module there fails to compile.
set(MERIDANE_NON_GUI_MODULES
    juce_core juce_events juce_data_structures juce_graphics
    juce_audio_basics juce_audio_formats juce_audio_devices juce_dsp)
set(MERIDANE_NON_GUI_MODULES_DIR ${PROJECT_BINARY_DIR}/non-gui-modules)
file(MAKE_DIRECTORY ${MERIDANE_NON_GUI_MODULES_DIR})
foreach(_module IN LISTS MERIDANE_NON_GUI_MODULES)
    file(CREATE_LINK ${JUCE_MODULES_DIR}/${_module} ${MERIDANE_NON_GUI_MODULES_DIR}/${_module} SYMBOLIC)
endforeach()
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" MERIDANE_MODULES_DIR_PATTERN "${JUCE_MODULES_DIR}")

# The framework headers with exactly the plug-in's definitions, for code that
# is compiled outside the shared-code library (folder libraries, test and
# benchmark programs). NON_GUI gives the target the non-GUI modules only.
#   meridane_use_plugin_flags(meridane_engine NON_GUI)
function(meridane_use_plugin_flags target)
    cmake_parse_arguments(ARG "NON_GUI" "" "" ${ARGN})
    set(_framework $<TARGET_PROPERTY:Meridane,INCLUDE_DIRECTORIES>)
    if(ARG_NON_GUI)
        set(_framework
            ${MERIDANE_NON_GUI_MODULES_DIR}
            $<FILTER:${_framework},EXCLUDE,^${MERIDANE_MODULES_DIR_PATTERN}>)
    endif()
    target_include_directories(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}
        ${PROJECT_BINARY_DIR}/generated
        ${_framework})
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Meridane,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:Meridane,COMPILE_OPTIONS>)
    set_target_properties(${target} PROPERTIES
        MERIDANE_PLUGIN_FLAGS TRUE
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Every subsystem folder is one static library of its own sources, compiled
# once. The framework modules live in the plug-in's shared-code library
# (target Meridane), which every folder library links; the deliverables and the
# test programs link the folder libraries they need.
# NON_GUI keeps the library to the framework's non-GUI modules.
#   meridane_add_folder_library(meridane_world NON_GUI DEPENDS meridane_core ...)
function(meridane_add_folder_library name)
    cmake_parse_arguments(ARG "NON_GUI" "" "DEPENDS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT _sources)
        # A folder with no code yet only passes its dependencies on.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} Meridane)
        return()
    endif()
    add_library(${name} STATIC ${_sources})
    if(ARG_NON_GUI)
        meridane_use_plugin_flags(${name} NON_GUI)
    else()
        meridane_use_plugin_flags(${name})
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} Meridane)
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endfunction()

# Every test has a CTest time-out of its own, so that a plain `ctest` ends a
# test that hangs as tools/run-tests.sh does: MERIDANE_TEST_TIMEOUT seconds
# unless its definition asks for more. The figures hold for the Debug suite
# on a machine busy with other work as well; the sanitized builds run the
# same tests several times slower and scale them.
set(MERIDANE_TEST_TIMEOUT 300 CACHE STRING "CTest time-out of a test, in seconds, before the sanitizers' scale")
if(MERIDANE_TSAN OR MERIDANE_ASAN)
    set(MERIDANE_TEST_TIMEOUT_SCALE 3)
else()
    set(MERIDANE_TEST_TIMEOUT_SCALE 1)
endif()

# The time-out of a test that takes about `seconds` at most, for this build.
#   meridane_test_timeout(_timeout 120)
function(meridane_test_timeout out seconds)
    math(EXPR _scaled "${seconds} * ${MERIDANE_TEST_TIMEOUT_SCALE}")
    set(${out} ${_scaled} PARENT_SCOPE)
endfunction()

# A test program: every .cpp in a tests/ subfolder, GoogleTest, linked with
# the named folder libraries; TIMEOUT gives its tests a longer time-out than
# MERIDANE_TEST_TIMEOUT.
#   meridane_add_test_program(world_tests LIBRARIES meridane_world)
function(meridane_add_test_program name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBRARIES;SOURCES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${MERIDANE_TEST_TIMEOUT})
    endif()
    meridane_test_timeout(_timeout ${ARG_TIMEOUT})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_executable(${name} ${_sources} ${ARG_SOURCES})
    meridane_use_plugin_flags(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} Meridane meridane_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        MERIDANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        MERIDANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Value-parameterised tests keep the names their generators give: the
    # framework's printout of a case struct is its raw bytes, padding and
    # pointers included, which gives names that change from run to run.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "MERIDANE_TEST_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts" TIMEOUT ${_timeout})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, in name order.
function(meridane_add_subfolders)
    file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _children)
    foreach(_child ${_children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()

# Debian's framework package leaves out its bundled codec, image and zlib
# code; every target that compiles the framework modules uses the system
# libraries instead.
set(MERIDANE_SYSTEM_LIBRARY_DEFINITIONS
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0)

# Precompiled headers for the programs of a folder tree (the test or the
# benchmark programs): each of their sources starts from the framework's
# module headers (and the given others) compiled once. Programs whose own
# definitions, options and include folders are the same share one compiled
# header, which the first of them builds; a program that differs builds its
# own, when it has sources enough to pay for it. Only programs that take the
# plug-in's flags (meridane_use_plugin_flags) take part: the host-side
# programs compile framework modules of their own with other settings.
#   meridane_precompile_headers(${CMAKE_CURRENT_SOURCE_DIR} HEADERS <gtest/gtest.h>)
set(MERIDANE_PRECOMPILED_FRAMEWORK_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>)

function(meridane_collect_programs directory out)
    get_property(_targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    set(_programs)
    foreach(_target IN LISTS _targets)
        get_target_property(_type ${_target} TYPE)
        get_target_property(_flags ${_target} MERIDANE_PLUGIN_FLAGS)
        if(_type STREQUAL "EXECUTABLE" AND _flags)
            list(APPEND _programs ${_target})
        endif()
    endforeach()
    get_property(_children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(_child IN LISTS _children)
        meridane_collect_programs(${_child} _more)
        list(APPEND _programs ${_more})
    endforeach()
    set(${out} ${_programs} PARENT_SCOPE)
endfunction()

function(meridane_precompile_headers directory)
    cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
    option(MERIDANE_PRECOMPILED_HEADERS "Compile the test and benchmark programs against precompiled framework headers" ON)
    if(NOT MERIDANE_PRECOMPILED_HEADERS)
        return()
    endif()
    meridane_collect_programs(${directory} _programs)

    # The programs grouped by everything that shapes a compiled header.
    set(_keys)
    foreach(_target IN LISTS _programs)
        set(_key)
        foreach(_property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FEATURES CXX_STANDARD)
            get_target_property(_value ${_target} ${_property})
            string(APPEND _key "${_property}=${_value};")
        endforeach()
        string(MD5 _key "${_key}")
        if(NOT _key IN_LIST _keys)
            list(APPEND _keys ${_key})
            set(_members_${_key})
            set(_sources_${_key} 0)
        endif()
        list(APPEND _members_${_key} ${_target})
        get_target_property(_sources ${_target} SOURCES)
        list(FILTER _sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH _sources _count)
        math(EXPR _sources_${_key} "${_sources_${_key}} + ${_count}")
    endforeach()

    foreach(_key IN LISTS _keys)
        # A header compiled for one or two sources costs about what it saves.
        if(_sources_${_key} LESS 3)
            continue()
        endif()
        list(POP_FRONT _members_${_key} _host)
        target_precompile_headers(${_host} PRIVATE ${MERIDANE_PRECOMPILED_FRAMEWORK_HEADERS} ${ARG_HEADERS})
        foreach(_target IN LISTS _members_${_key})
            target_precompile_headers(${_target} REUSE_FROM ${_host})
        endforeach()
    endforeach()
endfunction()
