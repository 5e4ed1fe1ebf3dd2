# Shared build conventions: warnings, one static library per subsystem folder, and test targets.

# The sounds generated at build time, beside the programs ("sounds" in the build folder).
set(VOXLIN_SOUNDS_DIR ${CMAKE_BINARY_DIR}/sounds)

# Build cost. Line tables and function names are enough for backtraces and stepping by line; full
# variable info made every object four times larger and each compile a quarter slower, and the linker
# then copied it into every test program. Code generation is the same at any -g level.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
# lld links the large test programs several times faster than ld.bfd; used when installed.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VOXLIN_HAVE_LLD)
if(VOXLIN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# ccache, when installed, lets a rebuild after a branch switch or in a second checkout reuse objects.
find_program(VOXLIN_CCACHE ccache)
if(VOXLIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${VOXLIN_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VOXLIN_CCACHE})
endif()

# An AddressSanitizer build: -DVOXLIN_ASAN=ON in a build folder of its own (the CI build has one
# configuration and never turns it on). The media libraries keep a few allocations for the life of the
# process, which LeakSanitizer reports at exit and which would fail every run; cmake/lsan.supp names
# them by the library's frame. Test runs read it through LSAN_OPTIONS (the peer programs they start
# inherit it), and the app and the service carry it compiled in, so that running them by hand is
# clean as well.
option(VOXLIN_ASAN "Build everything with AddressSanitizer" OFF)
set(VOXLIN_TEST_ENVIRONMENT_SUFFIX "")
if(VOXLIN_ASAN)
    add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address)
    set(VOXLIN_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
    set(VOXLIN_TEST_ENVIRONMENT_SUFFIX ";LSAN_OPTIONS=suppressions=${VOXLIN_LSAN_SUPPRESSIONS}")
    file(READ ${VOXLIN_LSAN_SUPPRESSIONS} VOXLIN_LSAN_TEXT)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/LsanSuppressions.cpp.in
                   ${CMAKE_BINARY_DIR}/generated/LsanSuppressions.cpp @ONLY)
endif()

# The leak suppressions compiled into a program of the AddressSanitizer build.
function(voxlin_lsan_suppressions target)
    if(VOXLIN_ASAN)
        target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/LsanSuppressions.cpp)
    endif()
endfunction()

# In a batch every file is an included one, so g++ would warn of each class that holds a type of a
# file's own unnamed namespace (harmless within one file).
function(voxlin_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>>
        $<$<COMPILE_LANGUAGE:C>:-Wall -Wno-unused-parameter>)
endfunction()

# Source lists, one rule for every CMakeLists: a library is a folder, and its sources are every file
# below that folder, globbed with CONFIGURE_DEPENDS by voxlin_subsystem(); no library lists its files.
# A subfolder that is a library of its own (a different layer) has its own CMakeLists and is excluded by
# its parent's EXCLUDE. Adding, moving or removing a file then needs no CMake edit, and parallel work on
# one folder never fights over a list. Only targets made of a few files picked out of a folder (a
# program's main, a test peer, a fuzzer, a sanitized copy of one engine, the test control channel) name
# them.
#
# voxlin_subsystem(<name> [EXCLUDE <regex>...]) builds every source below the calling folder into the
# static library voxlin_<name>.
function(voxlin_subsystem name)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(voxlin_${name} STATIC ${sources})
    target_include_directories(voxlin_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    voxlin_warnings(voxlin_${name})
    set_property(GLOBAL APPEND PROPERTY VOXLIN_LIBRARIES_IN_ORDER voxlin_${name})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY VOXLIN_LIBRARY_FOLDERS_IN_ORDER "voxlin_${name}\t${folder}")
endfunction()

# voxlin_test_suite(<folder> [NO_WHOLE_RUN] LIBS <libs...>) makes one test executable from
# tests/<folder>/*.cpp, each test run as its own process by CTest so that process-wide singletons start
# fresh, and the whole executable once more in one process, in a shuffled order (WholeRun.<folder>): a test
# that leans on what an earlier one left in the process fails there. The seed is fixed, and printed, so a
# failure repeats with --gtest_shuffle --gtest_random_seed=<seed>. NO_WHOLE_RUN leaves the whole run out.
set(VOXLIN_WHOLE_RUN_SEED 4711 CACHE STRING "The order seed of the whole-executable test runs")
function(voxlin_test_suite folder)
    cmake_parse_arguments(ARG "NO_WHOLE_RUN" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE voxlin_test_main ${ARG_LIBS})
    voxlin_warnings(${target})
    set(environment "QT_QPA_PLATFORM=offscreen;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}${VOXLIN_TEST_ENVIRONMENT_SUFFIX}")
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${environment}"
                   TIMEOUT 120)
    if(NOT ARG_NO_WHOLE_RUN)
        add_test(NAME WholeRun.${folder}
                 COMMAND ${target} --gtest_shuffle --gtest_random_seed=${VOXLIN_WHOLE_RUN_SEED})
        # Each test still has the hang watchdog's bound; the whole run's is their sum on a loaded machine.
        set_tests_properties(WholeRun.${folder} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 1500)
    endif()
endfunction()

# The layers, checked when configuring: the libraries are added in the order of the top-level list, and
# each may link only libraries added before it. A link to a later one (a feature reaching up instead of
# through a hook table) fails the configuration and names the edge.
function(voxlin_check_layers)
    get_property(libraries GLOBAL PROPERTY VOXLIN_LIBRARIES_IN_ORDER)
    set(earlier "")
    set(breaks "")
    foreach(library IN LISTS libraries)
        get_target_property(links ${library} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link IN_LIST libraries AND NOT link IN_LIST earlier)
                list(APPEND breaks "${library} -> ${link}")
            endif()
        endforeach()
        list(APPEND earlier ${library})
    endforeach()
    if(breaks)
        list(JOIN breaks "\n  " text)
        message(FATAL_ERROR "Libraries that link a library of a later layer:\n  ${text}")
    endif()
    # The same order for the include check that CTest runs (scripts/check-include-layers).
    get_property(folders GLOBAL PROPERTY VOXLIN_LIBRARY_FOLDERS_IN_ORDER)
    list(JOIN folders "\n" text)
    file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}\n")
endfunction()

# Headless programs (the service, the SIP stack, the call peer of the tests) load no GUI library: a
# server process should not map Qt's GUI and widget code and their font, image and display libraries.
# voxlin_headless(<target>...) marks targets; voxlin_check_headless(), run once every target exists,
# walks each marked target's link closure (its own and its libraries' link interfaces) and stops the
# configuration when a GUI module is reached, naming the chain of links that pulls it in. CTest checks
# the built programs once more by what they load (Headless.NoGuiLibraryLoaded).
set(VOXLIN_GUI_MODULES "^Qt6?::(Gui|Widgets|Svg|SvgWidgets|DBus|OpenGL|OpenGLWidgets|PrintSupport|Quick.*|Qml.*|WebEngine.*)$")

function(voxlin_headless)
    set_property(GLOBAL APPEND PROPERTY VOXLIN_HEADLESS_TARGETS ${ARGN})
endfunction()

# The first chain of links from <target> to a GUI module, or "" when none is reached. <seen> names the
# variable holding the targets already walked (shared across calls, so that a diamond is walked once).
function(_voxlin_gui_chain target seen_var out_var)
    set(seen ${${seen_var}})
    list(APPEND seen ${target})
    set(${seen_var} ${seen} PARENT_SCOPE)
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(values ${target} ${property})
        if(values)
            list(APPEND links ${values})
        endif()
    endforeach()
    foreach(link IN LISTS links)
        # A static library's private links reach its users as $<LINK_ONLY:...>; other generator
        # expressions (configuration switches) are taken at their value for any configuration.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        string(REGEX REPLACE "^\\$<\\$<[^>]*>:(.*)>$" "\\1" link "${link}")
        if(link MATCHES "${VOXLIN_GUI_MODULES}")
            set(${out_var} "${target} -> ${link}" PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${link} OR link IN_LIST seen)
            continue()
        endif()
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
            set(link ${aliased})
        endif()
        _voxlin_gui_chain(${link} seen chain)
        set(${seen_var} ${seen} PARENT_SCOPE)
        if(chain)
            set(${out_var} "${target} -> ${chain}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out_var} "" PARENT_SCOPE)
endfunction()

function(voxlin_check_headless)
    get_property(targets GLOBAL PROPERTY VOXLIN_HEADLESS_TARGETS)
    set(breaks "")
    foreach(target IN LISTS targets)
        set(seen "")
        _voxlin_gui_chain(${target} seen chain)
        if(chain)
            list(APPEND breaks "${chain}")
        endif()
    endforeach()
    if(breaks)
        list(JOIN breaks "\n  " text)
        message(FATAL_ERROR "Headless targets that link a GUI module:\n  ${text}\n"
                "Link the headless base libraries (voxlin_platform_base, voxlin_core) instead.")
    endif()
    set(programs "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND programs $<TARGET_FILE:${target}>)
        endif()
    endforeach()
    if(programs)
        add_test(NAME Headless.NoGuiLibraryLoaded COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-headless ${programs})
    endif()
endfunction()
