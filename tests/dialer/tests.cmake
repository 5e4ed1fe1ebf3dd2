# Dialer tests: one line per extra library or dependency, so parallel work merges line by line.
if(TARGET dialer_tests)
    target_link_libraries(dialer_tests PRIVATE
        voxlin_app
        voxlin_service
    )
    # The call start places a free call to a second user agent in a process of its own.
    add_dependencies(dialer_tests voxlin-sip-peer)
    target_compile_definitions(dialer_tests PRIVATE VOXLIN_SIP_PEER="$<TARGET_FILE:voxlin-sip-peer>")
endif()
