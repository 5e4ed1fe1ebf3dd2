# Dialer tests: one line per extra library or dependency, so parallel work merges line by line.
if(TARGET dialer_tests)
    target_link_libraries(dialer_tests PRIVATE
        voxlin_app
        voxlin_service
        Qt6::Test
    )
    # The call start places a free call to a second user agent in a process of its own.
    add_dependencies(dialer_tests voxlin-sip-peer)
    target_compile_definitions(dialer_tests PRIVATE VOXLIN_SIP_PEER="$<TARGET_FILE:voxlin-sip-peer>")
endif()

# The pinyin engine's cases once more under AddressSanitizer and UndefinedBehaviorSanitizer: the engine
# is plain C++ over shared buffers, where an overrun would otherwise pass unseen.
if(TARGET voxlin_dialer)
    add_executable(pinyin_engine_sanitized_tests
        ${CMAKE_CURRENT_SOURCE_DIR}/dialer/PinyinEngineTest.cpp
        ${CMAKE_SOURCE_DIR}/dialer/PinyinEngine.cpp
        ${CMAKE_BINARY_DIR}/generated/dialer/PinyinTables.cpp)
    target_include_directories(pinyin_engine_sanitized_tests PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(pinyin_engine_sanitized_tests PRIVATE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(pinyin_engine_sanitized_tests PRIVATE -fsanitize=address,undefined)
    target_link_libraries(pinyin_engine_sanitized_tests PRIVATE GTest::gtest GTest::gtest_main)
    add_dependencies(pinyin_engine_sanitized_tests voxlin_dialer)
    voxlin_warnings(pinyin_engine_sanitized_tests)
    gtest_discover_tests(pinyin_engine_sanitized_tests
        TEST_PREFIX "sanitized."
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1" TIMEOUT 120)
endif()
