# The legend's server usage on the database layer's engines: the MariaDB server of the test
# script and SQL Server through the layer's recording backend. Outside the network namespace,
# so that the MariaDB server on 127.0.0.1 is reachable.
zok_add_test(sync_ui_server_usage_tests
    LABELS sync
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/form/usage/SyncServerUsageTest.cpp"
        "${CMAKE_SOURCE_DIR}/tests/db/DbTestSupport.cpp"
    DEPENDS sync_ui db)
target_include_directories(sync_ui_server_usage_tests PRIVATE
    "${CMAKE_SOURCE_DIR}/tests/db")
