# The uploads and the roster talk to the local service, run in-process; taps go through QTest.
if(TARGET contacts_tests)
    target_link_libraries(contacts_tests PRIVATE voxlin_service Qt6::Test)
endif()
