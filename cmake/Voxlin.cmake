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

function(voxlin_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
        $<$<COMPILE_LANGUAGE:C>:-Wall -Wno-unused-parameter>)
endfunction()

# voxlin_subsystem(<name> [EXCLUDE <regex>...]) builds every source below the calling folder into the
# static library voxlin_<name>. Sources are globbed so that parallel work on one subsystem never
# fights over a file list.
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
endfunction()

# voxlin_test_suite(<folder> LIBS <libs...>) makes one test executable from tests/<folder>/*.cpp,
# each test run as its own process by CTest so that process-wide singletons start fresh.
function(voxlin_test_suite folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE voxlin_test_support ${ARG_LIBS})
    voxlin_warnings(${target})
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 120)
endfunction()
