# The SIP tests talk to the service's framed SIP front over loopback.
if(TARGET sip_tests AND TARGET voxlin_service)
    target_link_libraries(sip_tests PRIVATE voxlin_service)
endif()
# The conference codec's own cases; the tone members and the sound card's cases drive mediastreamer2
# themselves, so this program links the media libraries that the stack only loads when needed.
if(TARGET sip_tests)
    target_link_libraries(sip_tests PRIVATE voxlin_confcodec PkgConfig::VOXLIN_MEDIA_DEPS)
endif()

# A libFuzzer target for the receiving side of the framing codec, built with clang when it is
# installed and run briefly by CTest.
find_program(VOXLIN_CLANGXX NAMES clang++ clang++-14)
if(VOXLIN_CLANGXX)
    set(fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/sock_frame_fuzzer)
    add_custom_command(OUTPUT ${fuzz_bin}
        COMMAND ${VOXLIN_CLANGXX} -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/sock_frame_fuzz.cc
                ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/sock_frame.cpp -lz -o ${fuzz_bin}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/sock_frame_fuzz.cc
                ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/sock_frame.cpp ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/sock_frame.h
        COMMENT "Building the framing fuzz target")
    add_custom_target(sock_frame_fuzz ALL DEPENDS ${fuzz_bin})
    add_test(NAME SockFrameFuzz COMMAND ${fuzz_bin} -runs=100000 -max_total_time=5 -max_len=20000 -seed=1)

    # The SIP message path above the framing: splitter, answer rules, parser, endpoint receive.
    set(sip_fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/sip_message_fuzzer)
    set(sip_fuzz_sources
        ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipEndpoint.cpp ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipMessageRules.cpp
        ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipStreamSplitter.cpp ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipMessageText.cpp
        ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/pj_log.cpp ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/pj_thread.cpp
        ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/StackClock.cpp ${CMAKE_SOURCE_DIR}/sip/stack/pjlib/StackTimerHeap.cpp)
    add_custom_command(OUTPUT ${sip_fuzz_bin}
        COMMAND ${VOXLIN_CLANGXX} -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/sip_message_fuzz.cc ${sip_fuzz_sources}
                -losip2 -losipparser2 -lpthread -o ${sip_fuzz_bin}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/sip_message_fuzz.cc ${sip_fuzz_sources}
                ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipEndpoint.h ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipMessageRules.h
                ${CMAKE_SOURCE_DIR}/sip/stack/pjsip/SipStreamSplitter.h
        COMMENT "Building the SIP message fuzz target")
    add_custom_target(sip_message_fuzz ALL DEPENDS ${sip_fuzz_bin})
    # New inputs go to the build folder's corpus; the seeds in the source tree are only read.
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sip_message_corpus)
    add_test(NAME SipMessageFuzz COMMAND ${sip_fuzz_bin} -runs=200000 -max_total_time=5 -max_len=20000 -seed=1
             ${CMAKE_CURRENT_BINARY_DIR}/sip_message_corpus ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/sip_message_seeds)
endif()

# A libFuzzer target for the receiving side of the conference codec, built with clang when it is
# installed and run briefly by CTest.
pkg_check_modules(VOXLIN_CONF_FUZZ_DEPS QUIET Qt6Core libcjson)
if(VOXLIN_CLANGXX AND VOXLIN_CONF_FUZZ_DEPS_FOUND)
    set(conf_fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/conf_codec_fuzzer)
    set(conf_fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/sip/fuzz/conf_codec_fuzz.cc
        ${CMAKE_SOURCE_DIR}/sip/confcodec/ConfCodec.cpp ${CMAKE_SOURCE_DIR}/sip/confcodec/UserStatus.cpp)
    list(TRANSFORM VOXLIN_CONF_FUZZ_DEPS_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE conf_fuzz_includes)
    add_custom_command(OUTPUT ${conf_fuzz_bin}
        COMMAND ${VOXLIN_CLANGXX} -std=c++20 -O1 -gline-tables-only -fPIC -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${conf_fuzz_includes} ${conf_fuzz_sources} ${VOXLIN_CONF_FUZZ_DEPS_LDFLAGS}
                -o ${conf_fuzz_bin}
        DEPENDS ${conf_fuzz_sources} ${CMAKE_SOURCE_DIR}/sip/confcodec/ConfCodec.h
                ${CMAKE_SOURCE_DIR}/sip/confcodec/UserStatus.h
        COMMENT "Building the conference codec fuzz target")
    add_custom_target(conf_codec_fuzz ALL DEPENDS ${conf_fuzz_bin})
    add_test(NAME ConfCodecFuzz COMMAND ${conf_fuzz_bin} -runs=100000 -max_total_time=5 -max_len=20000 -seed=1)
endif()

# One user agent per process, driven over stdin/stdout by the two-process call tests.
add_executable(voxlin-sip-peer ${CMAKE_CURRENT_SOURCE_DIR}/support/sip-peer/voxlin_sip_peer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/HangWatchdog.cpp)
target_link_libraries(voxlin-sip-peer PRIVATE voxlin_conference voxlin_sip voxlin_platform_base)
voxlin_warnings(voxlin-sip-peer)
voxlin_headless(voxlin-sip-peer)
if(TARGET sip_tests)
    add_dependencies(sip_tests voxlin-sip-peer)
    target_compile_definitions(sip_tests PRIVATE VOXLIN_SIP_PEER="$<TARGET_FILE:voxlin-sip-peer>")
endif()

# The service as a process, for the order of its start.
if(TARGET sip_tests AND TARGET voxlin-service)
    add_dependencies(sip_tests voxlin-service)
    target_compile_definitions(sip_tests PRIVATE VOXLIN_SERVICE="$<TARGET_FILE:voxlin-service>")
endif()
