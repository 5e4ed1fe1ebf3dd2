# Dialer tests: one line per extra library or dependency, so parallel work merges line by line.
if(TARGET dialer_tests)
    target_link_libraries(dialer_tests PRIVATE
        voxlin_app
        voxlin_service
    )
endif()
