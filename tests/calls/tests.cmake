# These tests talk to the local service, run in-process.
if(TARGET calls_tests)
    target_link_libraries(calls_tests PRIVATE voxlin_service)
endif()
