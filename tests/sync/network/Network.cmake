# The network transport's tests live in a folder of their own: they run only inside a
# private network namespace, which the test runner makes for each test.
add_subdirectory(transport)
