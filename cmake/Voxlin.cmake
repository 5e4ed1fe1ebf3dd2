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
    target_link_libraries(${target} PRIVATE voxlin_test_support ${ARG_LIBS})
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
