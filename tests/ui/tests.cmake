# The widget tests click and type through QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET ui_tests)
    target_link_libraries(ui_tests PRIVATE Qt6::Test)
endif()
