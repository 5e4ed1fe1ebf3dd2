# The settings screens talk to the local service, run in-process; their pages run on the recording web view.
# The general settings page is tried with the matching screen it opens.
if(TARGET settings_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(settings_tests PRIVATE voxlin_service voxlin_shell voxlin_friend_screens Qt6::Test)
endif()
# The one test of the help page on the real engine joins the executable that already links Qt WebEngine,
# so the engine's costly link is not made once more.
if(TARGET account_tests AND TARGET voxlin_settings)
    target_sources(account_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine/HelpPageEngineTest.cpp)
    target_link_libraries(account_tests PRIVATE voxlin_settings)
endif()
