# These tests talk to the local service, run in-process.
if(TARGET calls_tests)
    target_link_libraries(calls_tests PRIVATE voxlin_service)
endif()
# The ended calls are read back from the real history store.
if(TARGET calls_tests)
    target_link_libraries(calls_tests PRIVATE voxlin_dialer)
endif()
# The call tests place calls to a second user agent in a process of its own.
if(TARGET calls_tests)
    add_dependencies(calls_tests voxlin-sip-peer)
    target_compile_definitions(calls_tests PRIVATE VOXLIN_SIP_PEER="$<TARGET_FILE:voxlin-sip-peer>")
endif()

# A libFuzzer target for the receiving side of the conference codec, built with clang when it is
# installed and run briefly by CTest.
find_program(VOXLIN_CLANGXX NAMES clang++ clang++-14)
pkg_check_modules(VOXLIN_CONF_FUZZ_DEPS QUIET Qt6Core libcjson)
if(VOXLIN_CLANGXX AND VOXLIN_CONF_FUZZ_DEPS_FOUND)
    set(conf_fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/conf_codec_fuzzer)
    set(conf_fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/calls/fuzz/conf_codec_fuzz.cc
        ${CMAKE_SOURCE_DIR}/calls/confcodec/ConfCodec.cpp ${CMAKE_SOURCE_DIR}/calls/confcodec/UserStatus.cpp)
    list(TRANSFORM VOXLIN_CONF_FUZZ_DEPS_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE conf_fuzz_includes)
    add_custom_command(OUTPUT ${conf_fuzz_bin}
        COMMAND ${VOXLIN_CLANGXX} -std=c++20 -O1 -gline-tables-only -fPIC -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${conf_fuzz_includes} ${conf_fuzz_sources} ${VOXLIN_CONF_FUZZ_DEPS_LDFLAGS}
                -o ${conf_fuzz_bin}
        DEPENDS ${conf_fuzz_sources} ${CMAKE_SOURCE_DIR}/calls/confcodec/ConfCodec.h
                ${CMAKE_SOURCE_DIR}/calls/confcodec/UserStatus.h
        COMMENT "Building the conference codec fuzz target")
    add_custom_target(conf_codec_fuzz ALL DEPENDS ${conf_fuzz_bin})
    add_test(NAME ConfCodecFuzz COMMAND ${conf_fuzz_bin} -runs=100000 -max_total_time=5 -max_len=20000 -seed=1)
endif()
# The call screen's tests click its buttons and measure the tones of a call.
if(TARGET calls_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(calls_tests PRIVATE Qt6::Test)
    target_sources(calls_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sip/AudioSignals.cpp)
endif()
