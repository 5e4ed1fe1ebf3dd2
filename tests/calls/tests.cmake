# These tests talk to the local service, run in-process.
if(TARGET calls_tests)
    target_link_libraries(calls_tests PRIVATE voxlin_service)
endif()
# The call tests place calls to a second user agent in a process of its own.
if(TARGET calls_tests)
    add_dependencies(calls_tests voxlin-sip-peer)
    target_compile_definitions(calls_tests PRIVATE VOXLIN_SIP_PEER="$<TARGET_FILE:voxlin-sip-peer>")
endif()
