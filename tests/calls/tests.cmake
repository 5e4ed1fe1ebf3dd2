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

# The call screen's tests click its buttons and measure the tones of a call.
if(TARGET calls_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(calls_tests PRIVATE Qt6::Test)
    target_sources(calls_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sip/AudioSignals.cpp)
endif()
# The call screens come over the app's window, hosted as the app hosts it (HostedScreen.h).
if(TARGET calls_tests)
    target_link_libraries(calls_tests PRIVATE voxlin_shell voxlin_widget_audit)
endif()
