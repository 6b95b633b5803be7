# The wipe check replaces the program's global allocation functions to look at a buffer as it
# is freed, so it runs in a program of its own, apart from the database drivers and the
# sanitizers.
zok_add_test(sync_register_wipe_tests
    LABELS sync
    SOURCES ConfigWipeCheck.cpp RegisterTestSupport.cpp RecordingDorvLibrary.cpp
    DEPENDS sync_register)
